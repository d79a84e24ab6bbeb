// The sales screen on a copy of the demo shop whose item file holds 1,000
// items (20 pages of 50), headless.
//   BM_ProcessStartToFirstFrame: the whole tillora process, from exec to
//     the first painted frame of the sales screen (the frame saved by
//     --shot as its input ends) and its exit. Goal: under 150 ms more than
//     BM_ProcessRuntimeOnly.
//   BM_ProcessRuntimeOnly: the baseline, a process that only starts and
//     stops the runtime on the same installation (tlx eval).
//   BM_ScreenshotSave: the PNG save included in the first (in-process), to
//     be subtracted.
//   BM_TouchToPaintedLine: a touch on an item button (the click message
//     through the window system to PosItemButton) until the desktop showing
//     the new line and total is composed. Goal: under 5 ms.
//   BM_TouchWithoutPaint: the same touch's event without the composition.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/msgbox.h"
#include "app/startup.h"
#include "core/strarea.h"
#include "core/tables.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/grid.h"
#include "platform/fs.h"
#include "platform/ws.h"
#include "pos/config.h"
#include "pos/sales.h"
#include "pos/sales_internal.h"
#include "screens/capture.h"
#include "screens/document.h"
#include "ui/font.h"
#include "ui/loop.h"
#include "ui/window.h"

namespace {

using namespace tl;

const std::string kBin = TL_BINARY_DIR;
std::string g_shop;

// The demo shop with 1,000 items: 20 pages of 50.
const std::string& ShopFolder() {
  if (!g_shop.empty()) return g_shop;
  char tmpl[] = "/tmp/tl_bench_sales_XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  std::string src = std::string(TL_SOURCE_DIR) + "/demo/shop";
  if (std::system(("cp -r '" + src + "/.' '" + dir + "'").c_str()) != 0) std::abort();
  {
    std::ofstream items(dir + "/articulos.txt", std::ios::binary);
    for (int p = 1; p <= 20; p++) {
      char line[96];
      std::snprintf(line, sizeof line, "%02d\tPage %d/#%d\t\t10\t\n", p, p, 5 + p % 5);
      items << line;
      for (int i = 1; i <= 50; i++) {
        std::snprintf(line, sizeof line, "%02d%03d\tItem %d-%d\t%d.%02d\t10\t100\n", p, i, p, i,
                      1 + i % 9, i % 100);
        items << line;
      }
    }
  }
  std::string load = kBin + "/tools/tlx -C '" + dir + "' load articulos < '" + dir +
                     "/articulos.txt' >/dev/null";
  if (std::system(load.c_str()) != 0) std::abort();
  g_shop = dir;
  // The copy goes when the bench ends.
  std::atexit([] { std::system(("rm -rf '" + g_shop + "'").c_str()); });
  return g_shop;
}

void BM_ProcessStartToFirstFrame(benchmark::State& state) {
  const std::string& shop = ShopFolder();
  // One expectation: the sales screen is there (an empty script is refused).
  std::ofstream(shop + "/first.txt") << "expect 2000 \"      0.00\"\n";
  const std::string cmd = kBin + "/tools/tillora -C '" + shop +
                          "' --backend headless --script '" + shop + "/first.txt' --shot '" +
                          shop + "/first.png' >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("tillora failed");
      break;
    }
}
BENCHMARK(BM_ProcessStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ProcessRuntimeOnly(benchmark::State& state) {
  const std::string& shop = ShopFolder();
  const std::string cmd = kBin + "/tools/tlx -C '" + shop + "' eval 1 >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("tlx failed");
      break;
    }
}
BENCHMARK(BM_ProcessRuntimeOnly)->Unit(benchmark::kMillisecond)->Iterations(20);

int AnswerYes(std::string_view, std::string_view, int, bool) { return IDYES; }

// The runtime started in the shop as tillora starts it, the sales window
// built (without its loop).
struct Sales {
  Hwnd window = 0;
  bool ok = false;
  Sales() {
    FsChangeFolder(FsFromHost(ShopFolder()));
    MsgBoxSetProvider(AnswerYes);
    std::string err;
    WsConfig cfg;
    cfg.backend = "headless";
    if (!WsInit(cfg, &err)) return;
    UiReset();
    DataInstall();
    MemSetSizes(512, 0xFFFF);
    // Built by appending (GCC 12 warns falsely on "\"" + string at -O2).
    std::string line = "\"";
    line += FsCurrentFolder();
    line += "\\tillora\"";
    if (RuntimeStart(nullptr, StrMake(line.data(), uint16_t(line.size())),
                     StrFromZ("TL0011"), StrFromZ("Tillora Standard for Windows"),
                     kStartLoadDictionary, PosAppCallback) != 0)
      return;
    ScreensInstall();
    DocumentsInstall();
    UiPushConsoleFont();
    if (PosMainBuild(StrFromZ(kPosMainScreen), &window) != 0) return;
    WsSetFocus(window);
    MessagePump();
    WsRender();
    ok = true;
  }
};

Sales& TheSales() {
  static Sales s;
  return s;
}

void BM_ScreenshotSave(benchmark::State& state) {
  if (!TheSales().ok) return state.SkipWithError("the sales window could not be built");
  const std::string path = ShopFolder() + "/bench.png";
  std::string err;
  for (auto _ : state)
    if (!WsSaveScreenshot(path, &err)) state.SkipWithError(err.c_str());
}
BENCHMARK(BM_ScreenshotSave)->Unit(benchmark::kMillisecond);

void BM_TouchToPaintedLine(benchmark::State& state) {
  Sales& s = TheSales();
  if (!s.ok) return state.SkipWithError("the sales window could not be built");
  Hwnd button = WsFindControl(s.window, kPosIdItem);
  Grid* g = PosDocument(0);
  if (!button || !g) return state.SkipWithError("no item button");
  for (auto _ : state) {
    if (g->rows_used + 1 >= g->capacity) {
      state.PauseTiming();
      GridClear(g);
      state.ResumeTiming();
    }
    // The click as the window system delivers it, then what is waiting.
    WsSendMessage(s.window, WM_COMMAND, MakeWParam(uint16_t(kPosIdItem), 0),
                  intptr_t(button));
    MessagePump();
    WsRender();
  }
  state.counters["lines"] = g->rows_used;
}
BENCHMARK(BM_TouchToPaintedLine)->Unit(benchmark::kMillisecond);

// The same without the composition of the desktop: the share of the touch
// that is the point of sale's (item read, line computed and stored, total).
void BM_TouchWithoutPaint(benchmark::State& state) {
  Sales& s = TheSales();
  if (!s.ok) return state.SkipWithError("the sales window could not be built");
  Grid* g = PosDocument(0);
  for (auto _ : state) {
    if (g->rows_used + 1 >= g->capacity) {
      state.PauseTiming();
      GridClear(g);
      state.ResumeTiming();
    }
    PosScreenEvent(s.window, uint16_t(44), nullptr);
  }
}
BENCHMARK(BM_TouchWithoutPaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
