// Saving and loading a document of 20 lines in a ticket file holding 10,000
// documents (a header and 20 lines each: 210,000 records of 41 bytes, key 1
// NUMBER + N_LINE). The save replaces the document in the middle of the file
// (its 21 records deleted, written again through the document journal, the
// file flushed twice); the load selects its lines and fills a grid of three
// bound columns from them, as loading a ticket does.
//
// The folder is TL_BENCH_DIR (default /tmp): on a disk the two syncs of the
// intent file (the file and its folder) are part of a save; on a memory file
// system (/dev/shm) they cost nothing, which gives the save without them.
// BM_JournalOnly times the intent file alone (written, synced, removed).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "core/strarea.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/docjournal.h"
#include "data/document.h"
#include "data/grid.h"
#include "data/selection.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace {

constexpr int kDocuments = 10000;
constexpr int kLines = 20;
constexpr uint16_t kFile = 1;
constexpr uint16_t kRecord = 41;

const char kDictionary[] =
    "01*    *01tickets\r\n"
    "01       008 NNUMBER\r\n"
    "01       004 NN_LINE\r\n"
    "01       010 ACODE\r\n"
    "01       009 3QTY\r\n"
    "01       010 2AMOUNT\r\n"
    "31<0001012>\r\n";

std::string g_dir;  // host form
tl::Grid g_grid;

void SetImage(const char* rec) {
  tl::DynString img = tl::RecordImage(kFile, tl::kImageWork);
  std::memset(img.data, ' ', img.length);
  std::memcpy(img.data, rec, std::strlen(rec) < img.length ? std::strlen(rec) : img.length);
}

bool MakeFile() {
  if (tl::DataFileOpen(kFile, tl::kModeCurrent) >= tl::kFirstError) return false;
  char rec[kRecord + 1];
  for (int d = 1; d <= kDocuments; ++d) {
    std::snprintf(rec, sizeof rec, "%8d    %-10s%9s%10s", d, "", "", "");
    SetImage(rec);
    if (tl::DataFileAdd(kFile) != 0) return false;
    for (int l = 1; l <= kLines; ++l) {
      std::snprintf(rec, sizeof rec, "%8d%4dITEM%06d%9.3f%10.2f", d, l, (d * 31 + l) % 1000000,
                    double(l), double(l) * 1.25);
      SetImage(rec);
      if (tl::DataFileAdd(kFile) != 0) return false;
    }
  }
  if (tl::DataFileFlush(kFile, 0) != 0) return false;
  // The grid of a ticket: CODE, QTY and AMOUNT, bound to the file.
  const struct {
    uint16_t field, width;
    char type;
  } cols[] = {{3, 10, 'A'}, {4, 9, '3'}, {5, 10, '2'}};
  for (const auto& c : cols) {
    tl::GridColumn gc;
    gc.width = c.width;
    gc.type = c.type;
    gc.file = kFile;
    gc.field = c.field;
    gc.kind = tl::kColumnAssign;
    if (tl::GridColumnAdd(&g_grid, gc) != 0) return false;
  }
  return tl::GridAllocate(&g_grid, 100) == 0;
}

bool StartRuntime() {
  const char* base = std::getenv("TL_BENCH_DIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tl_bench_doc_XXXXXX";
  if (!::mkdtemp(tmpl.data())) return false;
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

// The 20 lines of the ticket being saved, in the grid.
void FillGrid(int round) {
  tl::GridClear(&g_grid);
  char cell[16];
  for (uint16_t r = 1; r <= kLines; ++r) {
    std::snprintf(cell, sizeof cell, "NEW%07d", round * 100 + r);
    tl::GridCellSet(&g_grid, r, 1, tl::StrFromZ(cell));
    std::snprintf(cell, sizeof cell, "%d.5", r);
    tl::GridCellSet(&g_grid, r, 2, tl::StrFromZ(cell));
    std::snprintf(cell, sizeof cell, "%d.25", r * 3);
    tl::GridCellSet(&g_grid, r, 3, tl::StrFromZ(cell));
  }
}

constexpr const char* kTicket = "    5000";

void BM_DocumentSave(benchmark::State& state) {
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FillGrid(++round);
    SetImage(kTicket);
    state.ResumeTiming();
    uint16_t m = tl::StrMark();
    tl::DocumentSaveSpec spec;
    spec.file = kFile;
    spec.key = tl::StrFromZ(kTicket);
    spec.writecab0 = tl::StrFromZ("1");
    tl::Status s = tl::DocumentSaveRecords(&g_grid, spec);
    tl::StrRelease(m);
    if (s != 0) {
      state.SkipWithError("save failed");
      break;
    }
  }
  if (tl::DataFileCount(kFile) != uint32_t(kDocuments * (kLines + 1)))
    state.SkipWithError("wrong record count after the saves");
}
BENCHMARK(BM_DocumentSave)->Unit(benchmark::kMillisecond);

void BM_DocumentLoad(benchmark::State& state) {
  uint32_t loaded = 0;
  for (auto _ : state) {
    tl::GridClear(&g_grid);
    SetImage(kTicket);
    uint16_t m = tl::StrMark();
    tl::Status s = tl::SelectionBuild(kFile, 1, tl::StrFromZ("    5000   1"), tl::StrFromZ(kTicket),
                                      100, 3, tl::StrMake("", 0));
    for (uint32_t i = 1; s == 0 && i <= tl::SelectionCount(kFile); ++i) {
      s = tl::SelectionRead(kFile, tl::kImageBoth, i);
      for (uint16_t c = 1; s == 0 && c <= g_grid.column_count; ++c)
        s = tl::GridCellSet(&g_grid, uint16_t(i), c,
                            tl::FieldGet(kFile, g_grid.columns[c - 1].field, tl::kImageWork));
    }
    tl::SelectionRelease(kFile);
    tl::StrRelease(m);
    if (s != 0 || g_grid.rows_used != kLines) {
      state.SkipWithError("load failed");
      break;
    }
    loaded += g_grid.rows_used;
  }
  benchmark::DoNotOptimize(loaded);
}
BENCHMARK(BM_DocumentLoad)->Unit(benchmark::kMicrosecond);

void BM_JournalOnly(benchmark::State& state) {
  for (auto _ : state) {
    tl::DocJournal j;
    if (tl::DocJournalBegin(kFile, tl::StrFromZ(kTicket), &j) != 0 ||
        tl::DocJournalCommit(&j) != 0) {
      state.SkipWithError("journal failed");
      break;
    }
  }
}
BENCHMARK(BM_JournalOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!StartRuntime()) {
    std::fprintf(stderr, "bench_data_document: setup failed\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tl::GridFree(&g_grid);
  tl::DataFileCloseAll();
  std::system(("rm -rf '" + g_dir + "'").c_str());
  return 0;
}
