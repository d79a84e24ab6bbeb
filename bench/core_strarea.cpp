// Making and releasing strings in the string area against malloc/free of the
// same sizes, run side by side; prints the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/strarea.h"

namespace {

// The idiom of every runtime operation: mark, make a handful of temporaries,
// keep nothing, release. Sizes cycle through typical text lengths. Both sides
// write each block's first byte and fold the addresses into one value that
// the optimiser must keep (a barrier after every allocation would measure
// the barrier, not the allocator).
constexpr int kBatch = 16;
const uint16_t kSizes[kBatch] = {8, 3, 40, 12, 80, 1, 24, 200, 16, 6, 64, 30, 10, 120, 2, 48};

void BM_StrArea(benchmark::State& state) {
  tl::MemSetSizes(512, 0xFFFF);
  tl::MemInit();
  for (auto _ : state) {
    uint16_t m = tl::StrMark();
    uintptr_t sum = 0;
    for (int i = 0; i < kBatch; ++i) {
      tl::DynString s = tl::StrAlloc(kSizes[i]);
      s.data[0] = char(i);
      sum += reinterpret_cast<uintptr_t>(s.data);
    }
    benchmark::DoNotOptimize(sum);
    tl::StrRelease(m);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  tl::MemFinish(true);
}
// Nine repetitions each, interleaved at random with the other side's (see
// main); the ratio uses the fastest of each, since a shared machine only ever
// adds time.
BENCHMARK(BM_StrArea)->Repetitions(9)->MinTime(0.2);

void BM_MallocFree(benchmark::State& state) {
  char* p[kBatch];
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (int i = 0; i < kBatch; ++i) {
      p[i] = static_cast<char*>(std::malloc(kSizes[i]));
      p[i][0] = char(i);
      sum += reinterpret_cast<uintptr_t>(p[i]);
    }
    benchmark::DoNotOptimize(sum);
    for (int i = kBatch - 1; i >= 0; --i) std::free(p[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MallocFree)->Repetitions(9)->MinTime(0.2);

void BM_StrKeepConcat(benchmark::State& state) {
  tl::MemSetSizes(512, 0xFFFF);
  tl::MemInit();
  tl::DynString a = tl::StrFromZ("customer name ");
  tl::DynString b = tl::StrFromZ("and the rest of a line of text");
  for (auto _ : state) {
    uint16_t m = tl::StrMark();
    tl::DynString t = tl::StrConcat(a, b);
    tl::DynString r = tl::StrKeep(m, t);
    benchmark::DoNotOptimize(r.data);
    tl::StrRelease(m);
  }
  tl::MemFinish(true);
}
BENCHMARK(BM_StrKeepConcat);

// Keeps the lowest per-iteration CPU time of each benchmark's repetitions
// (CPU time is steadier than wall time on a shared machine) so the ratio can
// be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.run_name.function_name;
      const double t = r.GetAdjustedCPUTime();
      if (!ns.count(name) || t < ns[name]) ns[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Interleaving puts both sides under the same load when the machine is shared.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int n = int(args.size());
  benchmark::Initialize(&n, args.data());
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  if (rep.ns.count("BM_StrArea") && rep.ns.count("BM_MallocFree")) {
    double ratio = rep.ns["BM_MallocFree"] / rep.ns["BM_StrArea"];
    std::printf(
        "string area vs malloc/free (fastest of each): %.1f ns vs %.1f ns, %.1fx faster (goal: at "
        "least 5x)\n",
        rep.ns["BM_StrArea"], rep.ns["BM_MallocFree"], ratio);
  }
  benchmark::Shutdown();
  return 0;
}
