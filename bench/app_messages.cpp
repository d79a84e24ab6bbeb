// MsgText with the built-in catalogue alone and with a language module loaded.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/messages.h"
#include "core/strarea.h"
#include "lang/env.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace {

// Starts the runtime in a fresh temporary folder; with a module, writes a
// VM_LANG_XX.MSJ of 200 codes there first.
struct Runtime {
  std::string dir;
  explicit Runtime(bool with_module) {
    // mkdtemp overwrites the trailing X characters in place, so this must be a writable array, not
    // a pointer to a literal.
    char tmpl[] = "/tmp/tl_bench_msg_XXXXXX";
    dir = ::mkdtemp(tmpl);
    if (with_module) {
      std::FILE* f = std::fopen((dir + "/VM_LANG_XX.MSJ").c_str(), "wb");
      // Codes are zero-padded to four digits, so 9 is written as "0009", the form kCodes uses. Of
      // those six codes only "1005" lies beyond 200 and has no line here.
      for (int code = 1; code <= 200; ++code)
        std::fprintf(f, "%04d Texto del mensaje numero %d\r\n", code, code);
      std::fclose(f);
    }
    tl::FsChangeFolder(tl::FsFromHost(dir));
    tl::MemSetSizes(512, 0xFFFF);
    tl::MemInit();
    tl::VarsInit();
    tl::MsgModuleReset();
  }
  ~Runtime() {
    tl::VarsDone();
    tl::MemFinish(true);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
};

const char* const kCodes[] = {"0009", "0023", "0039", "0076", "0117", "1005"};

void Lookups(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    // Releasing to this mark on each pass keeps the string area from growing with the iteration
    // count.
    uint16_t m = tl::StrMark();
    // The 6 must match the number of entries in kCodes.
    tl::DynString t = tl::MsgText(kCodes[i++ % 6]);
    benchmark::DoNotOptimize(t.data);
    tl::StrRelease(m);
  }
}

void BM_MsgTextBuiltin(benchmark::State& state) {
  Runtime rt(false);
  Lookups(state);
}
BENCHMARK(BM_MsgTextBuiltin);

void BM_MsgTextModule(benchmark::State& state) {
  Runtime rt(true);
  // Looked up before the timed loop, so any first-use loading is not measured.
  tl::MsgText("0001");
  // After SkipWithError the loop in Lookups runs no iterations.
  if (tl::MsgModuleState() != tl::kMsgModuleLoaded) state.SkipWithError("module not loaded");
  Lookups(state);
}
BENCHMARK(BM_MsgTextModule);

}  // namespace

BENCHMARK_MAIN();
