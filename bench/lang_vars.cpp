// The environment store and variables: the cost of an EnvSet that moves the
// texts of every later section (a store of 1,500 items), and VarGet / VarSet of
// a system integer, a user number and a user string variable among a hundred
// user variables of each kind (names are found by a search of their list).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "core/num.h"
#include "core/strarea.h"
#include "lang/env.h"
#include "lang/var.h"

namespace {

void Start() {
  tl::MemSetSizes(512, 0xFFFF);
  tl::MemInit();
  tl::VarsInit();
}

void Stop() {
  tl::VarsDone();
  tl::MemFinish(true);
}

// 1,500 items of 20 bytes spread over sections 1..38 (30,000 bytes of text).
void FillStore() {
  static const char text[] = "twenty bytes of text";
  for (int n = 0; n < 1500; ++n) {
    uint16_t section = uint16_t(1 + n % 38);
    tl::EnvPush(section, tl::StrMake(text, 20));
  }
}

void BM_EnvSetMovesLaterSections(benchmark::State& state) {
  Start();
  FillStore();
  static const char a[] = "short", b[] = "a somewhat longer item text";
  bool flip = false;
  for (auto _ : state) {
    // Item 0 of section 1 changes length, so every later text moves.
    flip = !flip;
    tl::Status c = tl::EnvSet(1, 0, flip ? tl::StrMake(a, 5) : tl::StrMake(b, 27));
    benchmark::DoNotOptimize(c);
  }
  state.counters["items"] = tl::EnvTotalItems();
  state.counters["bytes"] = tl::EnvUsedBytes();
  Stop();
}
BENCHMARK(BM_EnvSetMovesLaterSections);

void BM_EnvSetLastSection(benchmark::State& state) {
  Start();
  FillStore();
  static const char a[] = "short", b[] = "a somewhat longer item text";
  bool flip = false;
  uint16_t last = uint16_t(tl::EnvCount(38) - 1);
  for (auto _ : state) {
    flip = !flip;
    tl::Status c = tl::EnvSet(38, last, flip ? tl::StrMake(a, 5) : tl::StrMake(b, 27));
    benchmark::DoNotOptimize(c);
  }
  Stop();
}
BENCHMARK(BM_EnvSetLastSection);

// A hundred user variables of each kind before the measured ones.
void MakeUserVariables() {
  char name[16];
  for (int i = 0; i < 100; ++i) {
    std::snprintf(name, sizeof name, "I%d", i);
    tl::VarSetInteger(tl::StrFromZ(name), i);
    std::snprintf(name, sizeof name, "N%d#", i);
    tl::VarSetInteger(tl::StrFromZ(name), i);
    std::snprintf(name, sizeof name, "S%d$", i);
    tl::VarSetInteger(tl::StrFromZ(name), i);
  }
  tl::VarSetInteger(tl::StrFromZ("PRICE#"), 12);
  tl::VarSet(tl::StrFromZ("NAME$"), tl::StrFromZ("a customer name"));
}

void BM_VarGet(benchmark::State& state, const char* name) {
  Start();
  MakeUserVariables();
  tl::DynString n = tl::StrFromZ(name);
  uint16_t m = tl::StrMark();
  for (auto _ : state) {
    tl::Status c = tl::VarGet(n);
    benchmark::DoNotOptimize(c);
    tl::StrRelease(m);
  }
  Stop();
}
BENCHMARK_CAPTURE(BM_VarGet, system_integer, "_PRECIS");
BENCHMARK_CAPTURE(BM_VarGet, user_number, "PRICE#");
BENCHMARK_CAPTURE(BM_VarGet, user_string, "NAME$");

void BM_VarSet(benchmark::State& state, const char* name) {
  Start();
  MakeUserVariables();
  tl::DynString n = tl::StrFromZ(name);
  tl::DynString value =
      n.data[n.length - 1] == '$' ? tl::StrFromZ("another customer") : tl::NumString(4200);
  uint16_t m = tl::StrMark();
  for (auto _ : state) {
    tl::Status c = tl::VarSet(n, value);
    benchmark::DoNotOptimize(c);
    tl::StrRelease(m);
  }
  Stop();
}
BENCHMARK_CAPTURE(BM_VarSet, system_integer, "_USER01");
BENCHMARK_CAPTURE(BM_VarSet, user_number, "PRICE#");
BENCHMARK_CAPTURE(BM_VarSet, user_string, "NAME$");

}  // namespace

BENCHMARK_MAIN();
