// The record engine side by side with SQLite, in one run, on the same
// records: an item file of 64-byte records (CODE A10, NAME A30, PRICE N12,
// STOCK N12) with key 1 = CODE and key 2 = NAME; for SQLite a table of the
// same four columns with an index on each key. Both work on files in one
// temporary folder (the operating system's cache for both; SQLite without
// fsync, as the engine never syncs). For 10,000 and 100,000 records:
//   add    every record added in random key order, file opened and closed
//          (SQLite: one transaction, committed)
//   find   100,000 searches of key 1 by random existing codes, each record
//          read (SQLite: a prepared SELECT by code, columns copied, each
//          statement on its own; find-tx: all in one read transaction)
//   walk1  every record in key 1 order (SQLite: SELECT ... ORDER BY code)
//   walk2  every record in key 2 order
// Prints the time of each and the ratio ours / SQLite (below 1: faster).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/strarea.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace {

constexpr int kFinds = 100000;
constexpr uint16_t kRecord = 64;
const int kSizes[] = {10000, 100000};

// File 1 holds 10,000 records, file 2 100,000: the same layout.
const char kDictionary[] =
    "01*    *01small\r\n"
    "01       010 ACODE\r\n"
    "01       030 ANAME\r\n"
    "01       012 NPRICE\r\n"
    "01       012 NSTOCK\r\n"
    "31<0001010>\r\n"
    "31<0011030>\r\n"
    "02*    *02large\r\n"
    "02       010 ACODE\r\n"
    "02       030 ANAME\r\n"
    "02       012 NPRICE\r\n"
    "02       012 NSTOCK\r\n"
    "32<0001010>\r\n"
    "32<0011030>\r\n";

std::string g_dir;                                  // host form
std::map<int, std::vector<std::string>> g_records;  // per size, in addition order
std::map<int, std::vector<std::string>> g_probes;   // codes to find

uint16_t FileFor(int n) { return n == kSizes[0] ? 1 : 2; }
std::string DbFor(int n) { return g_dir + "/items" + std::to_string(n) + ".db"; }

// n records with distinct codes and names, in random order.
std::vector<std::string> MakeRecords(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    char rec[kRecord + 1];
    char name[31];
    for (int j = 0; j < 12; ++j) name[j] = char('A' + rng() % 26);
    std::snprintf(name + 12, sizeof name - 12, " %08d", i);
    std::snprintf(rec, sizeof rec, "%010u%-30s%12u%12u", unsigned(i) * 7919u % 1000003u, name,
                  unsigned(rng() % 100000), unsigned(rng() % 1000));
    out.emplace_back(rec, kRecord);
  }
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

bool StartRuntime() {
  char tmpl[] = "/tmp/tl_bench_data_XXXXXX";
  if (!::mkdtemp(tmpl)) return false;
  g_dir = tmpl;
  std::ofstream(g_dir + "/TLDICC.DAT", std::ios::binary) << kDictionary;
  tl::MemSetSizes(512, 0xFFFF);
  if (tl::MemInit() != 0 || tl::VarsInit() != 0) return false;
  tl::DataInstall();
  std::string root = tl::FsFromHost(g_dir);
  if (tl::FsChangeFolder(root) != 0) return false;
  tl::DynString r = tl::StrMake(root.data(), uint16_t(root.size()));
  if (tl::DictionaryLoad(r, tl::StrFromZ("TL"), r) != 0) return false;
  for (int n : kSizes) {
    g_records[n] = MakeRecords(n, uint32_t(n));
    std::mt19937 rng(42);
    for (int i = 0; i < kFinds; ++i) g_probes[n].push_back(g_records[n][rng() % n].substr(0, 10));
  }
  return true;
}

void RemoveOurs(uint16_t f) {
  for (const char* ext : {".FD", ".DIR"})
    std::remove((g_dir + "/" + (f == 1 ? "small" : "large") + ext).c_str());
}

// ---- Ours ------------------------------------------------------------------------

// Makes the file of n records; false when an addition or the close fails.
bool OursMake(int n) {
  const uint16_t f = FileFor(n);
  bool ok = tl::DataFileOpen(f, tl::kModeCurrent | tl::kModeExclusive) < tl::kFirstError;
  tl::DynString img = tl::RecordImage(f, tl::kImageWork);
  for (const std::string& rec : g_records[n]) {
    std::memcpy(img.data, rec.data(), kRecord);
    ok = tl::DataFileAdd(f) == 0 && ok;
  }
  return tl::DataFileClose(f) == 0 && ok;
}

// Opens the file of n records read-only, making it first when a filtered
// run skipped the additions.
void OursReady(int n) {
  const uint16_t f = FileFor(n);
  tl::DataFileOpen(f, tl::kModeReadOnly | tl::kModeCurrent);
  if (tl::DataFileCount(f) == uint32_t(n)) return;
  tl::DataFileClose(f);
  RemoveOurs(f);
  OursMake(n);
  tl::DataFileOpen(f, tl::kModeReadOnly | tl::kModeCurrent);
}

void BM_OursAdd(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    RemoveOurs(FileFor(n));
    state.ResumeTiming();
    if (!OursMake(n)) state.SkipWithError("addition failed");
  }
}

void BM_OursFind(benchmark::State& state) {
  const int n = int(state.range(0));
  const uint16_t f = FileFor(n);
  OursReady(n);
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& code : g_probes[n]) {
      if (tl::DataFileFind(f, 1, tl::StrMake(code.data(), 10), 0) != 0) {
        state.SkipWithError("not found");
        break;
      }
      bytes += uint8_t(tl::RecordImage(f, tl::kImageWork).data[40]);
    }
  }
  benchmark::DoNotOptimize(bytes);
  tl::DataFileClose(f);
}

void OursWalk(benchmark::State& state, uint16_t key) {
  const int n = int(state.range(0));
  const uint16_t f = FileFor(n);
  OursReady(n);
  tl::DataFileSetKey(f, key);
  for (auto _ : state) {
    int count = 0;
    for (tl::Status s = tl::DataFileMove(f, tl::kMoveFirst); s == 0;
         s = tl::DataFileMove(f, tl::kMoveNext))
      ++count;
    if (count != n) state.SkipWithError("walk incomplete");
  }
  tl::DataFileClose(f);
}
void BM_OursWalk1(benchmark::State& state) { OursWalk(state, 1); }
void BM_OursWalk2(benchmark::State& state) { OursWalk(state, 2); }

// ---- SQLite ----------------------------------------------------------------------

sqlite3* OpenDb(int n) {
  sqlite3* db = nullptr;
  if (sqlite3_open(DbFor(n).c_str(), &db) != SQLITE_OK) return nullptr;
  sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  return db;
}

// Makes the database of n records; false when a step fails.
bool SqliteMake(int n) {
  std::remove(DbFor(n).c_str());
  sqlite3* db = OpenDb(n);
  if (!db) return false;
  bool ok = sqlite3_exec(db,
                         "CREATE TABLE items(code TEXT, name TEXT, price TEXT, stock TEXT);"
                         "CREATE INDEX items_code ON items(code);"
                         "CREATE INDEX items_name ON items(name);"
                         "BEGIN",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO items VALUES(?,?,?,?)", -1, &st, nullptr);
  for (const std::string& rec : g_records[n]) {
    sqlite3_bind_text(st, 1, rec.data(), 10, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, rec.data() + 10, 30, SQLITE_STATIC);
    sqlite3_bind_text(st, 3, rec.data() + 40, 12, SQLITE_STATIC);
    sqlite3_bind_text(st, 4, rec.data() + 52, 12, SQLITE_STATIC);
    ok = sqlite3_step(st) == SQLITE_DONE && ok;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
  sqlite3_close(db);
  return ok;
}

// The database of n records, made first when a filtered run skipped it.
sqlite3* SqliteReady(int n) {
  sqlite3* db = OpenDb(n);
  sqlite3_stmt* st = nullptr;
  int rows = -1;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM items", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    rows = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  if (rows == n) return db;
  sqlite3_close(db);
  SqliteMake(n);
  return OpenDb(n);
}

void BM_SqliteAdd(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state)
    if (!SqliteMake(n)) state.SkipWithError("insert failed");
}

// Copies a row's four columns into one record buffer, as a read does.
void CopyRow(sqlite3_stmt* st, char* rec) {
  static const int widths[] = {10, 30, 12, 12};
  char* at = rec;
  for (int c = 0; c < 4; ++c) {
    const void* v = sqlite3_column_text(st, c);
    int len = sqlite3_column_bytes(st, c);
    std::memcpy(at, v, size_t(std::min(len, widths[c])));
    at += widths[c];
  }
}

// Each SELECT on its own (autocommit: SQLite takes and drops its file lock
// and checks its cache every time), or all of them in one read transaction.
void SqliteFind(benchmark::State& state, bool one_transaction) {
  const int n = int(state.range(0));
  sqlite3* db = SqliteReady(n);
  if (one_transaction) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT code,name,price,stock FROM items WHERE code=?", -1, &st, nullptr);
  char rec[kRecord];
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& code : g_probes[n]) {
      sqlite3_bind_text(st, 1, code.data(), 10, SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_ROW) {
        state.SkipWithError("not found");
        break;
      }
      CopyRow(st, rec);
      bytes += uint8_t(rec[40]);
      sqlite3_reset(st);
    }
  }
  benchmark::DoNotOptimize(bytes);
  sqlite3_finalize(st);
  if (one_transaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}
void BM_SqliteFind(benchmark::State& state) { SqliteFind(state, false); }
void BM_SqliteFindTx(benchmark::State& state) { SqliteFind(state, true); }

void SqliteWalk(benchmark::State& state, const char* column) {
  const int n = int(state.range(0));
  sqlite3* db = SqliteReady(n);
  std::string sql = std::string("SELECT code,name,price,stock FROM items ORDER BY ") + column;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  char rec[kRecord];
  for (auto _ : state) {
    int count = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      CopyRow(st, rec);
      ++count;
    }
    sqlite3_reset(st);
    if (count != n) state.SkipWithError("walk incomplete");
  }
  benchmark::DoNotOptimize(rec);
  sqlite3_finalize(st);
  sqlite3_close(db);
}
void BM_SqliteWalk1(benchmark::State& state) { SqliteWalk(state, "code"); }
void BM_SqliteWalk2(benchmark::State& state) { SqliteWalk(state, "name"); }

// Keeps the best (least) time of each benchmark, in seconds.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      double s = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      std::string name = r.run_name.function_name + "/" + r.run_name.args;
      auto it = seconds.find(name);
      if (it == seconds.end() || s < it->second) seconds[name] = s;
    }
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  if (!StartRuntime()) {
    std::fprintf(stderr, "cannot start the runtime\n");
    return 1;
  }
  const struct {
    const char* op;
    void (*ours)(benchmark::State&);
    void (*sqlite)(benchmark::State&);
  } ops[] = {{"add", BM_OursAdd, BM_SqliteAdd},
             {"find", BM_OursFind, BM_SqliteFind},
             {"find-tx", BM_OursFind, BM_SqliteFindTx},
             {"walk1", BM_OursWalk1, BM_SqliteWalk1},
             {"walk2", BM_OursWalk2, BM_SqliteWalk2}};
  // Additions first: they make the files the other operations read.
  for (int n : kSizes)
    for (const auto& op : ops) {
      int reps = op.ours == BM_OursAdd ? 1 : 3;
      if (op.ours != BM_OursFind || std::string(op.op) == "find")
        benchmark::RegisterBenchmark((std::string("ours/") + op.op).c_str(), op.ours)
            ->Arg(n)
            ->Iterations(1)
            ->Repetitions(reps)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      benchmark::RegisterBenchmark((std::string("sqlite/") + op.op).c_str(), op.sqlite)
          ->Arg(n)
          ->Iterations(1)
          ->Repetitions(reps)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-8s %8s %12s %12s %8s\n", "op", "records", "ours ms", "sqlite ms", "ratio");
  for (int n : kSizes)
    for (const auto& op : ops) {
      char ours[64], theirs[64];
      std::snprintf(ours, sizeof ours, "ours/%s/%d", op.ours == BM_OursFind ? "find" : op.op, n);
      std::snprintf(theirs, sizeof theirs, "sqlite/%s/%d", op.op, n);
      double o = reporter.seconds[ours];
      double s = reporter.seconds[theirs];
      if (o <= 0 || s <= 0) continue;
      std::printf("%-8s %8d %12.2f %12.2f %8.2f\n", op.op, n, o * 1e3, s * 1e3, o / s);
    }
  tl::DataFileCloseAll();
  std::system(("rm -rf '" + g_dir + "'").c_str());
  benchmark::Shutdown();
  return 0;
}
