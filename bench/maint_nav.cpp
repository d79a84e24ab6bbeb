// The maintenance window over an item file, headless.
//   BM_NxtWithPaint: the Next command through 10,000 records as a click
//     raises it (dispatch, store step, flush, move, the fields refreshed,
//     the bar updated) with the desktop composed after each; items/s are
//     records shown per second.
//   BM_NxtNoPaint: the same without composing the desktop.
//   BM_FindScan: the search of the "Fields Selection" screen over 100,000
//     records by a field that is no key (the condition it builds, a match
//     only in the last record); items/s are records scanned per second.
//   BM_PlainWalk: the same file walked by Next moves alone, for comparison.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/strarea.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "format/locale.h"
#include "lang/env.h"
#include "lang/var.h"
#include "maint/mant.h"
#include "platform/fs.h"
#include "platform/ws.h"
#include "screens/capture.h"
#include "screens/screen.h"
#include "screens/scrwin.h"
#include "ui/controls.h"
#include "ui/font.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace tl {
namespace {

std::string g_folder;
uint32_t g_records = 0;

void WriteFiles() {
  char tmpl[] = "/tmp/tl_bench_maint_XXXXXX";
  if (!::mkdtemp(tmpl)) std::abort();
  g_folder = tmpl;
  std::ofstream(g_folder + "/TLDICC.DAT", std::ios::binary)
      << "01*    *01items\r\n01       006 ACODE\r\n01       020 ADESC\r\n"
         "01       010 2PRICE\r\n01       004 AFAM\r\n31<0001006>\r\n31<0007020>\r\n";
  std::ofstream(g_folder + "/ITEMS.PAN", std::ios::binary)
      << "* 100101<?>Items|\n* 100303Code:|\n* 110315010106A|\n* 100403Description:|\n"
         "* 110415010220A|\n* 100503Price:|\n* 1105150103102|\n* 100603Family:|\n"
         "* 110615010404A|\n";
  std::ofstream(g_folder + "/ITEMS.PPN", std::ios::binary)
      << " 1 FD$=\"_CODE$,_DESC$,_PRICE#,_FAM$\"\n";
}

bool Start() {
  MemSetSizes(512, 64);
  if (MemInit() != 0 || VarsInit() != 0) return false;
  std::string item = std::string(kBuiltinNumberParams) + '\0' + kBuiltinDateParams + '\0' + ' ';
  EnvSet(kEnvSecSystem, kEnvItemLocale, StrMake(item.data(), uint16_t(item.size())));
  WriteFiles();
  std::string dir = FsFromHost(g_folder);
  EnvSet(kEnvSecSystem, kEnvItemDocPath, StrMake(dir.data(), uint16_t(dir.size())));
  DynString d = StrMake(dir.data(), uint16_t(dir.size()));
  if (DictionaryLoad(d, StrFromZ("TL"), d) != 0) return false;
  DataInstall();
  WsConfig cfg;
  cfg.backend = "headless";
  cfg.width = 1024;
  cfg.height = 768;
  std::string err;
  if (!WsInit(cfg, &err)) return false;
  UiReset();
  ScreensInstall();
  FontPush(16, 8, 0, StrFromZ("Courier New"));
  g_records = 0;
  return true;
}

void Stop() {
  DataFileCloseAll();
  ScreensShutdown();
  FontPop();
  WsShutdown();
  UiReset();
  DictionaryRelease();
  VarsDone();
  MemFinish(true);
  std::string rm = "rm -rf '";
  rm.append(g_folder).append("'");
  std::system(rm.c_str());
}

// n records: codes 000000.., descriptions "Item n", one family.
void Fill(uint32_t n) {
  if (DataFileOpen(1, kModeCurrent) >= kFirstError) std::abort();
  for (uint32_t i = 0; i < n; i++) {
    uint16_t mark = StrMark();
    char code[16], desc[24];
    std::snprintf(code, sizeof code, "%06u", i);
    std::snprintf(desc, sizeof desc, "Item %06u", i);
    RecordClear(1);
    FieldSet(1, 1, StrFromZ(code));
    FieldSet(1, 2, StrFromZ(desc));
    FieldSet(1, 3, StrFromZ("1.25"));
    FieldSet(1, 4, StrFromZ("FR"));
    if (DataFileAdd(1) >= kFirstError) std::abort();
    StrRelease(mark);
  }
  DataFileFlush(1, 0);
  DataFileMove(1, kMoveFirst);  // as a file set leaves it
  g_records = n;
}

void Pump() {
  Msg m;
  while (WsPeekMessage(&m, true)) {
    if (m.message == WM_QUIT) break;
    WsTranslateMessage(&m);
    WsDispatchMessage(&m);
  }
}

// paint: compose the desktop after each record (the cashier's view).
void NxtRun(benchmark::State& state, bool paint) {
  if (!Start()) {
    state.SkipWithError("no runtime or window system");
    return;
  }
  Fill(10000);
  // The window as MantWindow builds it, driven here instead of by its loop.
  SetPlacement(0, 1, 1, -1);
  MantRec* rec = nullptr;
  if (MantCreateWindow(StrFromZ("ITEMS,1,60,12,1"), 0x06, 0, ScreenWindowProc, &rec) != 0) {
    state.SkipWithError("the window did not open");
    Stop();
    return;
  }
  ScreenActionSet(MantActionWin, nullptr, rec);
  MantButtonBar(81, StrFromZ(""));
  WsShowWindow(rec->window, SW_SHOW);
  MantSetState(MantInitialState(0x06), rec);
  MantUpdateBar(kStKeep, StrFromZ(""), rec);
  Pump();
  uint32_t shown = 0, at = 0;
  for (auto _ : state) {
    if (++at == g_records) {
      state.PauseTiming();
      MantCommand(1, kCodeTop);
      RefreshFields(230, 1, -1);
      at = 0;
      state.ResumeTiming();
    }
    UiDispatch(rec->window, EventMake(kEvButton, kCmdNxt));
    if (paint) WsRender();
    shown++;
  }
  state.SetItemsProcessed(shown);
  ScreenLevelClose(true);
  WsDestroyWindow(rec->window);
  Stop();
}
void BM_NxtWithPaint(benchmark::State& state) { NxtRun(state, true); }
BENCHMARK(BM_NxtWithPaint)->Unit(benchmark::kMicrosecond)->Iterations(10000);
// The same without composing the desktop: the share of the window layer,
// the engine and the file (flush included).
void BM_NxtNoPaint(benchmark::State& state) { NxtRun(state, false); }
BENCHMARK(BM_NxtNoPaint)->Unit(benchmark::kMicrosecond)->Iterations(10000);

// The condition MantSearch builds for a description: the value at its width.
const char kCondition[] = "DESC{}=='Item 099999         '";

void BM_FindScan(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no runtime or window system");
    return;
  }
  Fill(100000);
  for (auto _ : state) {
    DataFileMove(1, kMoveFirst);
    uint8_t flags = kMoveNext;
    uint16_t mark = StrMark();
    Status r = DataFileScanNext(1, &flags, StrFromZ(kCondition), StrFromZ(""), nullptr);
    StrRelease(mark);
    if (r != 0) state.SkipWithError("the last record was not found");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * g_records);
  Stop();
}
BENCHMARK(BM_FindScan)->Unit(benchmark::kMillisecond);

void BM_PlainWalk(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no runtime or window system");
    return;
  }
  Fill(100000);
  for (auto _ : state) {
    uint32_t n = 0;
    for (Status s = DataFileMove(1, kMoveFirst); s == 0; s = DataFileMove(1, kMoveNext)) n++;
    if (n != g_records) state.SkipWithError("the walk missed records");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * g_records);
  Stop();
}
BENCHMARK(BM_PlainWalk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tl

BENCHMARK_MAIN();
