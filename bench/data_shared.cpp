// Additions to one data file of 40-byte records (CODE A10, NAME A30; key 1
// CODE, key 2 NAME), 2,000 per run, the file emptied before each run:
//   Exclusive     one process, the file open exclusively (index saved at
//                 growth and close): the single-process figure;
//   SharedAlone   one process sharing the file (change lock, index saved
//                 after every addition);
//   SharedFour    four processes sharing it at once, 500 additions each.
// The index saves flush to the disk unless TL_NO_SYNC is set; run it both
// ways to see what the flushes cost on the machine at hand.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "core/strarea.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace {

constexpr int kAdditions = 2000;
constexpr uint16_t kRecord = 40;
constexpr uint16_t kFile = 1;

const char kDictionary[] =
    "01*    *01items\r\n"
    "01       010 ACODE\r\n"
    "01       030 ANAME\r\n"
    "31<0001010>\r\n"
    "31<0011030>\r\n";

std::string g_dir;  // host form

void Empty() {
  for (const char* name : {"items.FD", "items.DIR"})
    std::ofstream(g_dir + "/" + name, std::ios::binary | std::ios::trunc);
}

// Adds count records numbered from first (codes spread over the key range);
// false when an addition or the close fails.
bool AddRecords(uint8_t mode, int first, int count) {
  if (tl::DataFileOpen(kFile, mode) >= tl::kFirstError) return false;
  tl::DynString img = tl::RecordImage(kFile, tl::kImageWork);
  bool ok = true;
  for (int i = first; i < first + count && ok; ++i) {
    char rec[kRecord + 1];
    std::snprintf(rec, sizeof rec, "%010u%-30s", unsigned(i) * 7919u % 1000003u,
                  ("name " + std::to_string(i)).c_str());
    std::memcpy(img.data, rec, kRecord);
    ok = tl::DataFileAdd(kFile) <= tl::kPosRepeated;
  }
  return tl::DataFileClose(kFile) == 0 && ok;
}

void Run(benchmark::State& state, uint8_t mode, int processes) {
  for (auto _ : state) {
    state.PauseTiming();
    Empty();
    state.ResumeTiming();
    bool ok = true;
    if (processes == 1) {
      ok = AddRecords(mode, 0, kAdditions);
    } else {
      const int per = kAdditions / processes;
      pid_t kids[8];
      std::fflush(nullptr);
      for (int p = 0; p < processes; ++p) {
        kids[p] = ::fork();
        if (kids[p] == 0) ::_exit(AddRecords(mode, p * per, per) ? 0 : 1);
      }
      for (int p = 0; p < processes; ++p) {
        int st = 0;
        ok = ::waitpid(kids[p], &st, 0) == kids[p] && WIFEXITED(st) && WEXITSTATUS(st) == 0 && ok;
      }
    }
    if (!ok) {
      state.SkipWithError("an addition failed");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kAdditions);
  state.SetLabel(tl::FsSyncing() ? "synced" : "TL_NO_SYNC");
}

void BM_Exclusive(benchmark::State& state) {
  Run(state, tl::kModeCurrent | tl::kModeExclusive, 1);
}
void BM_SharedAlone(benchmark::State& state) { Run(state, tl::kModeCurrent, 1); }
void BM_SharedFour(benchmark::State& state) { Run(state, tl::kModeCurrent, 4); }
BENCHMARK(BM_Exclusive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SharedAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SharedFour)->Unit(benchmark::kMillisecond)->UseRealTime();

bool StartRuntime() {
  char tmpl[] = "/tmp/tl_bench_shared_XXXXXX";
  if (!::mkdtemp(tmpl)) return false;
  g_dir = tmpl;
  std::ofstream(g_dir + "/TLDICC.DAT", std::ios::binary) << kDictionary;
  tl::MemSetSizes(512, 0xFFFF);
  if (tl::MemInit() != 0 || tl::VarsInit() != 0) return false;
  tl::DataInstall();
  std::string root = tl::FsFromHost(g_dir);
  if (tl::FsChangeFolder(root) != 0) return false;
  tl::DynString r = tl::StrMake(root.data(), uint16_t(root.size()));
  return tl::DictionaryLoad(r, tl::StrFromZ("TL"), r) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!StartRuntime()) {
    std::fprintf(stderr, "bench_data_shared: setup failed\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tl::DataFileCloseAll();
  std::system(("rm -rf '" + g_dir + "'").c_str());
  return 0;
}
