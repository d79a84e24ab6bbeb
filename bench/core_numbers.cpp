// Conversions per second between decimal text and scaled numbers on typical
// shop amounts, with P = 2 read from _PRECIS at each conversion as in the
// program, and the 128-bit product and quotient helpers.
#include <benchmark/benchmark.h>

#include "core/num.h"
#include "core/strarea.h"
#include "core/tables.h"

namespace {

const char* const kAmounts[] = {"1234.56", "-0.05", "99999999.999"};

void Start() {
  tl::MemSetSizes(512, 0xFFFF);
  tl::MemInit();
  tl::TablesInit();
  tl::SysIntSet(tl::kSysPrecis, 2);
}

void Stop() {
  tl::TablesDone();
  tl::MemFinish(true);
}

void BM_NumFromText(benchmark::State& state) {
  Start();
  const tl::DynString text = tl::StrFromZ(kAmounts[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(tl::NumFromText(text));
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kAmounts[state.range(0)]);
  Stop();
}
BENCHMARK(BM_NumFromText)->DenseRange(0, 2);

// Each text is made in the area and released, as a caller would.
void BM_NumToText(benchmark::State& state) {
  Start();
  const int64_t value = tl::NumFromText(tl::StrFromZ(kAmounts[state.range(0)]));
  for (auto _ : state) {
    const uint16_t m = tl::StrMark();
    tl::DynString s = tl::NumToText(value, tl::NumPrecision());
    benchmark::DoNotOptimize(s.data);
    tl::StrRelease(m);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kAmounts[state.range(0)]);
  Stop();
}
BENCHMARK(BM_NumToText)->DenseRange(0, 2);

void BM_NumMulDiv(benchmark::State& state) {
  Start();
  int64_t a = 123456, b = 1575;  // 1234.56 and 15.75
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(tl::NumDiv(tl::NumMul(a, b), b));
  }
  state.SetItemsProcessed(state.iterations() * 2);
  Stop();
}
BENCHMARK(BM_NumMulDiv);

}  // namespace

BENCHMARK_MAIN();
