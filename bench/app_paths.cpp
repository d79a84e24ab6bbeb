// ExpandName of the file names the point of sale opens at start-up and on
// every session mark ("%APNAME%CLCUSR.DAT", "%DOCPATH%\%APNAME%FSTAT.DAT"),
// of a folder placeholder that asks the operating system for the current
// folder, and of a name with no placeholder; plus PathJoin for scale.
#include <benchmark/benchmark.h>

#include <cstring>

#include "app/paths.h"
#include "core/strarea.h"
#include "lang/env.h"
#include "lang/var.h"

namespace {

void Start() {
  tl::MemSetSizes(512, 0xFFFF);
  tl::MemInit();
  tl::VarsInit();
  auto set = [](uint16_t item, const char* text) {
    tl::EnvSet(tl::kEnvSystem, item, tl::StrFromZ(text));
  };
  set(tl::kItemCommandLine, "\\opt\\tillora\\bin\\tillora /TRACE=1");
  set(tl::kItemAppName, "TL0011:");
  set(tl::kItemAppDescription, "Tillora Standard for Windows");
  set(tl::kItemLanguage, "EN");
  set(tl::kItemDefaultFolder, "\\srv\\shop\\APPS");
  set(tl::kItemHelpFolder, "\\srv\\shop\\APPS\\Help");
}

void Stop() {
  tl::VarsDone();
  tl::MemFinish(true);
}

void Expand(benchmark::State& state, const char* text) {
  Start();
  tl::DynString name = tl::StrFromZ(text);
  for (auto _ : state) {
    uint16_t m = tl::StrMark();
    tl::DynString r = tl::ExpandName(name);
    benchmark::DoNotOptimize(r.data);
    tl::StrRelease(m);
  }
  Stop();
}

void BM_ExpandApname(benchmark::State& state) { Expand(state, "%APNAME%CLCUSR.DAT"); }
void BM_ExpandDocpathApname(benchmark::State& state) {
  Expand(state, "%DOCPATH%\\%APNAME%FSTAT.DAT");
}
void BM_ExpandDataFolder(benchmark::State& state) {
  Expand(state, "%APPPATH_DATA%\\%APNAME%CLCUSR.DAT");
}
void BM_ExpandNoPlaceholder(benchmark::State& state) { Expand(state, "VMPRNP00.DAT"); }

void BM_PathJoin(benchmark::State& state) {
  Start();
  tl::DynString folder = tl::StrFromZ("\\srv\\shop\\APPS"), name = tl::StrFromZ("TLDICC.DAT");
  for (auto _ : state) {
    uint16_t m = tl::StrMark();
    tl::DynString r = tl::PathJoin(folder, name);
    benchmark::DoNotOptimize(r.data);
    tl::StrRelease(m);
  }
  Stop();
}

BENCHMARK(BM_ExpandApname);
BENCHMARK(BM_ExpandDocpathApname);
BENCHMARK(BM_ExpandDataFolder);
BENCHMARK(BM_ExpandNoPlaceholder);
BENCHMARK(BM_PathJoin);

}  // namespace

BENCHMARK_MAIN();
