// List and text operations at the sizes the runtime sees: a field deep in a
// 200-field list, replacement in a 10 KB document text, and option lookup in a
// command line. Every iteration follows the caller idiom (mark, work, release).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/list.h"
#include "core/strarea.h"
#include "core/text.h"

namespace {

using namespace tl;

DynString S(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }

struct Runtime {
  Runtime() {
    MemSetSizes(512, 0xFFFF);
    MemInit();
  }
  ~Runtime() { MemFinish(true); }
};

// 200 fields such as "item042", a few of them quoted with a comma inside.
std::string FieldList() {
  std::string l;
  char buf[32];
  for (int i = 1; i <= 200; ++i) {
    if (i % 25 == 0)
      std::snprintf(buf, sizeof buf, "'it,em%03d'", i);
    else
      std::snprintf(buf, sizeof buf, "item%03d", i);
    if (i > 1) l += ',';
    l += buf;
  }
  return l;
}

void BM_ListField(benchmark::State& state) {
  Runtime rt;
  const std::string list = FieldList();
  const uint16_t n = uint16_t(state.range(0));
  for (auto _ : state) {
    uint16_t m = StrMark();
    DynString f = ListField(S(list), ',', n);
    benchmark::DoNotOptimize(f);
    StrRelease(m);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(list.size()) * n / 200);
}
BENCHMARK(BM_ListField)->Arg(100)->Arg(200);

// A 10 KB print-document text: lines with a placeholder every other line and
// some quoted literals, the way templates look.
std::string DocumentText() {
  std::string t;
  char buf[128];
  for (int i = 0; t.size() < 10 * 1024; ++i) {
    if (i % 2 == 0)
      std::snprintf(buf, sizeof buf,
                    "Line %04d  'Qty' %%QTY%%  Price %%PRICE%%  Total %%TOTAL%%\r\n", i);
    else
      std::snprintf(buf, sizeof buf, "Line %04d  description of the article sold here ......\r\n",
                    i);
    t += buf;
  }
  t.resize(10 * 1024);
  return t;
}

void BM_StrReplace(benchmark::State& state) {
  Runtime rt;
  const std::string text = DocumentText();
  const bool plain = state.range(0) != 0;
  const uint16_t count = StrCountText(S(text), StrMake("%TOTAL%", 7), plain);
  for (auto _ : state) {
    uint16_t m = StrMark();
    DynString r = StrReplace(S(text), StrMake("%TOTAL%", 7), StrMake("1234.56", 7), plain);
    benchmark::DoNotOptimize(r);
    StrRelease(m);
  }
  state.counters["replacements"] = count;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_StrReplace)->ArgName("plain")->Arg(0)->Arg(1);

void BM_KeyValueGet(benchmark::State& state) {
  Runtime rt;
  const std::string cmd =
      "/APNAME=TL /DPATH=\\TILLORA\\DATA /SCRWID=80 /SCRHIG=25 /CONFIG='shop config.txt' "
      "/DEVICE=tlregistry.log /USER=admin /MODE=2 /TRACE=0";
  for (auto _ : state) {
    uint16_t m = StrMark();
    DynString v = KeyValueGet(S(cmd), StrMake("TRACE", 5), kKvUnquote | kKvClean);
    benchmark::DoNotOptimize(v);
    StrRelease(m);
  }
}
BENCHMARK(BM_KeyValueGet);

}  // namespace

BENCHMARK_MAIN();
