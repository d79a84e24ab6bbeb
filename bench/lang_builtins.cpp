// Built-in functions through the evaluator: SORT$ of a list of 1,000 items
// side by side with std::stable_sort of the same strings (the ratio printed is
// SORT$ time / std::stable_sort time, so below 1 means SORT$ is faster), and
// the date arithmetic of FN#VALN in evaluations per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/builtins_app.h"
#include "core/strarea.h"
#include "lang/expr.h"
#include "lang/var.h"

namespace {

constexpr int kItems = 1000;

std::vector<std::string> g_items;  // 1,000 codes of 4 to 12 characters
// At most 1,000 * 12 letters plus 999 commas, 12,999 bytes, so the length fits the uint16_t that
// StrMake takes.
std::string g_list;                // the same joined with ","

bool Start() {
  tl::MemSetSizes(512, 0xFFFF);
  if (tl::MemInit() != 0 || tl::VarsInit() != 0) return false;
  tl::BuiltinsAppInit();
  // The fixed seed repeats the same list from run to run, which keeps timings comparable.
  std::mt19937 rng(20240131);
  std::uniform_int_distribution<int> len(4, 12), ch('A', 'Z');
  for (int i = 0; i < kItems; ++i) {
    std::string s(len(rng), ' ');
    // Only the letters A to Z are drawn, so no item contains the comma that separates items, and
    // splitting the list gives back exactly kItems strings.
    for (char& c : s) c = char(ch(rng));
    g_items.push_back(s);
    if (i) g_list += ',';
    g_list += s;
  }
  const uint16_t m = tl::StrMark();
  const tl::Status s =
      tl::VarSet(tl::StrFromZ("L$"), tl::StrMake(g_list.data(), uint16_t(g_list.size())));
  tl::StrRelease(m);
  return s == 0;
}

// The list sorted and joined again, right-trimmed, as SORT$(L$;128) gives it.
void BM_SortDollar(benchmark::State& state) {
  const tl::DynString text = tl::StrFromZ("SORT$(L$;128)");
  const uint16_t m = tl::StrMark();
  for (auto _ : state) {
    tl::Status s = tl::Evaluate(text);
    // Success is status 1 here but 0 in BM_Evaluate, whose expressions are date arithmetic; the
    // two checks are not interchangeable.
    if (s != 1) state.SkipWithError("SORT$ failed");
    benchmark::DoNotOptimize(s);
    tl::StrRelease(m);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

// The same strings, already split, copied and stable-sorted.
void BM_StdStableSort(benchmark::State& state) {
  for (auto _ : state) {
    // The copy is inside the timed loop because sorting changes v: without a fresh one, later
    // passes would sort a list already in order. Its cost therefore counts in this time.
    std::vector<std::string> v = g_items;
    std::stable_sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

// The peer doing the whole job SORT$ does: split the text, sort, join.
void BM_StdSplitSortJoin(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::string> v;
    size_t at = 0;
    for (;;) {
      const size_t comma = g_list.find(',', at);
      // With "AB,CDE" the first pass finds the comma at 2 and takes 2 characters from 0; the next
      // starts at 3, finds none, and a count of npos takes the rest, "CDE". The item is added
      // before the break, so the last one is not lost.
      v.emplace_back(g_list, at, comma == std::string::npos ? std::string::npos : comma - at);
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    std::stable_sort(v.begin(), v.end());
    std::string out;
    // The joined text has the same items and commas as g_list, so this size is exact and the
    // appends never reallocate.
    out.reserve(g_list.size());
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      out += v[i];
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

// The text is the extra argument given at registration, so one body serves all the date
// expressions.
void BM_Evaluate(benchmark::State& state, const char* text) {
  const tl::DynString t = tl::StrFromZ(text);
  const uint16_t m = tl::StrMark();
  for (auto _ : state) {
    tl::Status s = tl::Evaluate(t);
    if (s != 0) state.SkipWithError("evaluation failed");
    benchmark::DoNotOptimize(s);
    tl::StrRelease(m);
  }
  state.SetItemsProcessed(state.iterations());
}

// Prints the usual console table and also keeps each run's time under its benchmark name, for main
// to compare once all runs are over. A repeated run of the same name overwrites the earlier time.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // Failed runs have no usable time, and aggregate rows such as means are not single runs.
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      // The adjusted time is per iteration in the run's own unit, and the multiplier is units per
      // second: 2,000,000 ns / 1e9 = 0.002 s.
      seconds[r.benchmark_name()] =
          r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
  }
  std::map<std::string, double> seconds;  // per iteration
};

}  // namespace

int main(int argc, char** argv) {
  if (!Start()) {
    std::fprintf(stderr, "cannot start the runtime\n");
    return 1;
  }
  // These names are also the keys used to look up the times below, so a rename must be made in
  // both places.
  benchmark::RegisterBenchmark("sort/SORT$_1000", BM_SortDollar);
  benchmark::RegisterBenchmark("sort/std_stable_sort_1000", BM_StdStableSort);
  benchmark::RegisterBenchmark("sort/std_split_sort_join_1000", BM_StdSplitSortJoin);
  // The dates cover uneven calendar steps: 31 January plus a month has no same day in February,
  // 400 days back crosses two year ends, and the difference spans 29 February 2024.
  benchmark::RegisterBenchmark("date/add_months", BM_Evaluate, "FN#VALN('20240131';'M';1)");
  benchmark::RegisterBenchmark("date/add_days", BM_Evaluate, "FN#VALN('20240131';'D';-400)");
  benchmark::RegisterBenchmark("date/difference_days", BM_Evaluate,
                               "FN#VALN('20250301';'D';20231201)");
  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // A benchmark left out by a command-line filter, or one that failed, has no entry; operator[]
  // then gives 0, and the checks below skip its line or print a ratio of 0 instead of dividing by
  // it.
  const double ours = reporter.seconds["sort/SORT$_1000"];
  const double peer = reporter.seconds["sort/std_stable_sort_1000"];
  const double whole = reporter.seconds["sort/std_split_sort_join_1000"];
  if (ours > 0 && peer > 0)
    std::printf(
        "\nSORT$ of %d items: %.1f us; std::stable_sort: %.1f us; ratio %.2f "
        "(split + sort + join: %.1f us, ratio %.2f)\n",
        kItems, ours * 1e6, peer * 1e6, ours / peer, whole * 1e6, whole > 0 ? ours / whole : 0);
  for (const char* name : {"date/add_months", "date/add_days", "date/difference_days"}) {
    const double t = reporter.seconds[name];
    // Adding 5 skips the "date/" prefix, and the inverse of the seconds gives the rate: 0.0000002
    // s becomes 5,000,000 evaluations/s.
    if (t > 0) std::printf("FN#VALN %-20s %12.0f evaluations/s\n", name + 5, 1.0 / t);
  }
  benchmark::Shutdown();
  return 0;
}
