// Speed of the formatting hot paths: a grouped number mask filled with a
// number (as print documents do for every amount), a plain two-decimal field
// shown on screen, and dates in the short and long styles.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/strarea.h"
#include "format/date.h"
#include "format/locale.h"
#include "format/mask.h"
#include "format/types.h"
#include "lang/env.h"
#include "lang/var.h"

namespace {

using namespace tl;

// Starts the runtime once, with item 0.0 as start-up fills it.
void StartOnce() {
  static bool started = false;
  // The library calls each benchmark function several times while it settles on an iteration
  // count, and each one here begins with StartOnce; this flag lets only the first call set up the
  // runtime.
  if (started) return;
  started = true;
  if (MemInit() != 0 || VarsInit() != 0) std::abort();
  char item[512];
  // The item holds two texts with zero bytes between them, so it is passed with an explicit length
  // of n + d + 3. With n = 10 and d = 20, the number part fills 0 to 9, a zero is at 10, the date
  // part fills 11 to 30, a zero is at 31 and a space at 32: 33 bytes.
  size_t n = std::strlen(kBuiltinNumberParams), d = std::strlen(kBuiltinDateParams);
  std::memcpy(item, kBuiltinNumberParams, n);
  item[n] = 0;
  std::memcpy(item + n + 1, kBuiltinDateParams, d);
  item[n + 1 + d] = 0;
  item[n + 2 + d] = ' ';
  EnvSet(kEnvSecSystem, kEnvItemLocale, StrMake(item, uint16_t(n + d + 3)));
}

void BM_ApplyMaskGrouped(benchmark::State& state) {
  StartOnce();
  uint16_t mark = StrMark();
  DynString mask = MaskFromSpec(StrFromZ("##########0,.2"));  // '#,###,###,##0.00'
  // Taken after the mask is built, so the release in the loop gives back each result while the
  // mask stays usable; the outer mark gives back the mask at the end.
  uint16_t base = StrMark();
  DynString value = StrFromZ("-1234567.891");
  for (auto _ : state) {
    DynString r = ApplyMask(mask, value, kMaskAuto);
    benchmark::DoNotOptimize(r.data);
    StrRelease(base);
  }
  StrRelease(mark);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyMaskGrouped);

void BM_FormatForDisplayAmount(benchmark::State& state) {
  StartOnce();
  uint16_t mark = StrMark();
  DynString value = StrFromZ("   1234.5");
  for (auto _ : state) {
    DynString r = FormatForDisplay('2', value, 10);
    benchmark::DoNotOptimize(r.data);
    StrRelease(mark);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatForDisplayAmount);

void BM_FormatDate(benchmark::State& state) {
  StartOnce();
  // The style comes from the Arg values at registration, so this one function yields a separate
  // result for the medium and the long date.
  const int style = int(state.range(0));
  uint16_t mark = StrMark();
  DynString value = StrFromZ("20240115");
  for (auto _ : state) {
    DynString r = FormatDate(value, style);
    benchmark::DoNotOptimize(r.data);
    StrRelease(mark);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatDate)->Arg(kDateMedium)->Arg(kDateLong);

void BM_ParseDate(benchmark::State& state) {
  StartOnce();
  uint16_t mark = StrMark();
  // The 15 cannot be a month, so this text reads month first, with a two-digit year.
  DynString value = StrFromZ("1/15/24");
  for (auto _ : state) {
    DynString r = ParseDate(value);
    benchmark::DoNotOptimize(r.data);
    StrRelease(mark);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseDate);

}  // namespace

BENCHMARK_MAIN();
