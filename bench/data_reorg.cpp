// Reorganisation of an item file of 100,000 records of 64 bytes (CODE A10,
// NAME A30, PRICE N12, STOCK N12; key 1 CODE, key 2 NAME), added in random
// key order, of which every fifth was then deleted: the 80,000 live records
// written again and both keys built afresh. The file is made once with the
// record engine and put back before each run (outside the timing). The
// progress callback is given, as the console gives one.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/strarea.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/reorg.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace {

constexpr int kRecords = 100000;
constexpr uint16_t kRecord = 64;
constexpr uint16_t kFile = 1;

const char kDictionary[] =
    "01*    *01items\r\n"
    "01       010 ACODE\r\n"
    "01       030 ANAME\r\n"
    "01       012 NPRICE\r\n"
    "01       012 NSTOCK\r\n"
    "31<0001010>\r\n"
    "31<0011030>\r\n";

std::string g_dir;  // host form

std::string Host(const char* name) { return g_dir + "/" + name; }

// Makes the file: every record added in random order, then every fifth of
// them (in the order added) deleted. Pristine copies are kept beside it.
bool MakeFile() {
  std::mt19937 rng(7);
  std::vector<std::string> recs;
  recs.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    char rec[kRecord + 1], name[31];
    for (int j = 0; j < 12; ++j) name[j] = char('A' + rng() % 26);
    std::snprintf(name + 12, sizeof name - 12, " %08d", i);
    std::snprintf(rec, sizeof rec, "%010u%-30s%12u%12u", unsigned(i) * 7919u % 1000003u, name,
                  unsigned(rng() % 100000), unsigned(rng() % 1000));
    recs.emplace_back(rec, kRecord);
  }
  std::shuffle(recs.begin(), recs.end(), rng);
  if (tl::DataFileOpen(kFile, tl::kModeCurrent | tl::kModeExclusive) >= tl::kFirstError) return false;
  tl::DynString img = tl::RecordImage(kFile, tl::kImageWork);
  for (const std::string& r : recs) {
    std::memcpy(img.data, r.data(), kRecord);
    if (tl::DataFileAdd(kFile) != 0) return false;
  }
  for (int i = 0; i < kRecords; i += 5) {
    uint16_t m = tl::StrMark();
    tl::Status s = tl::DataFileFind(kFile, 1, tl::StrMake(recs[i].data(), 10), 0);
    if (s == 0) s = tl::DataFileDelete(kFile, 0);
    tl::StrRelease(m);
    if (s != 0) return false;
  }
  if (tl::DataFileClose(kFile) != 0) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::copy_file(Host("items.FD"), Host("pristine.FD"), fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  fs::copy_file(Host("items.DIR"), Host("pristine.DIR"), fs::copy_options::overwrite_existing, ec);
  return !ec;
}

bool StartRuntime() {
  char tmpl[] = "/tmp/tl_bench_reorg_XXXXXX";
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
  return MakeFile();
}

void BM_Reorganise(benchmark::State& state) {
  namespace fs = std::filesystem;
  uint64_t calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    fs::copy_file(Host("pristine.FD"), Host("items.FD"), fs::copy_options::overwrite_existing, ec);
    fs::copy_file(Host("pristine.DIR"), Host("items.DIR"), fs::copy_options::overwrite_existing,
                  ec);
    state.ResumeTiming();
    tl::Status s = tl::FileReorganise(
        kFile, [](void* c, tl::DynString, uint32_t, uint32_t) { ++*static_cast<uint64_t*>(c); },
        &calls);
    if (s != 0) {
      state.SkipWithError("reorganisation failed");
      break;
    }
  }
  benchmark::DoNotOptimize(calls);
  state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
  if (std::filesystem::file_size(Host("items.FD")) != uint64_t(kRecords - kRecords / 5) * kRecord)
    state.SkipWithError("wrong size after the reorganisation");
}
BENCHMARK(BM_Reorganise)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!StartRuntime()) {
    std::fprintf(stderr, "bench_data_reorg: setup failed\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tl::DataFileCloseAll();
  std::system(("rm -rf '" + g_dir + "'").c_str());
  return 0;
}
