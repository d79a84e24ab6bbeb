// A 40-field screen of the screen files (two columns of 20 labelled fields,
// with expressions, validation and follow-ups in its parameters).
//   BM_CompileScreenFile: reading N.PPN and N.PAN and compiling the screen.
//   BM_OpenAndPaint: creating its window, its labels and field controls,
//     filling the fields and painting the desktop once (headless).
//   BM_KeyToPaint: a character typed into the focused field until the
//     desktop showing the new text is composed.
//   BM_KeyToText: the same without the composition: the key's way through
//     the queue, the field procedure and the edit control (the share of a
//     key that is not the window system's full-desktop composition).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/strarea.h"
#include "format/locale.h"
#include "lang/env.h"
#include "lang/var.h"
#include "platform/fs.h"
#include "platform/ws.h"
#include "screens/capture.h"
#include "screens/screen.h"
#include "screens/scrwin.h"
#include "ui/controls.h"
#include "ui/font.h"
#include "ui/window.h"

namespace tl {
namespace {

// Set anew by each Start and deleted by the matching Stop, so every benchmark works on its own
// pair of files.
std::string g_folder;

void WriteScreenFiles() {
  char tmpl[] = "/tmp/tl_bench_screens_XXXXXX";
  if (!::mkdtemp(tmpl)) std::abort();
  g_folder = tmpl;
  std::ofstream pan(g_folder + "/BIG.PAN", std::ios::binary);
  pan << "* 100101<?>Forty fields|\r\n";
  std::string fd, assign, alarm, upd;
  for (int i = 0; i < 40; i++) {
    // Fields 1 to 20 fill rows 2 to 21 from column 2, and fields 21 to 40 the same rows from
    // column 42. For i = 25 the label "Field 26:" is at row 7, column 42, and its field at column
    // 53.
    int row = 2 + i % 20, col = i < 20 ? 2 : 42;
    char line[64];
    std::snprintf(line, sizeof line, "* 10%02d%02dField %02d:|\r\n", row, col, i + 1);
    pan << line;
    // Every fourth field is of type 2 and is named with #; the other three are of type A and are
    // named with $.
    char type = i % 4 == 3 ? '2' : 'A';
    std::snprintf(line, sizeof line, "* 11%02d%02d000012%c|\r\n", row, col + 11, type);
    pan << line;
    char name[16];
    std::snprintf(name, sizeof name, "_F%d%c", i + 1, type == 'A' ? '$' : '#');
    fd.append(i ? "," : "").append(name);
    // The commas go in for every field, even when it has no entry, because the lists are matched
    // to FD$ by position. ASSIGN$ therefore starts with three commas and then _F3$+'0', the entry
    // of field 4.
    assign += i ? "," : "";
    alarm += i ? "," : "";
    upd += i ? "," : "";
    if (type == '2') {
      // Names count from 1, so i is the number of the field before this one: at i = 3, field 4 is
      // computed from _F3$.
      assign.append("_F").append(std::to_string(i)).append("$+'0'");
      alarm += std::string(name) + ">=0";
    }
    // The other half of the pair: at i = 2, field 3 lists _F4# as its follow-up, the very field
    // whose expression reads field 3.
    if (i % 4 == 2) upd.append("_F").append(std::to_string(i + 2)).append("#");
  }
  std::ofstream ppn(g_folder + "/BIG.PPN", std::ios::binary);
  ppn << " 1 FD$=\"" << fd << "\"\r\n";
  ppn << " 1 ASSIGN$=\"" << assign << "\"\r\n";
  ppn << " 1 ALARM$=\"" << alarm << "\"\r\n";
  ppn << " 1 UPDFIELDS$=\"" << upd << "\"\r\n";
}

bool Start() {
  MemSetSizes(512, 64);
  // Memory comes first, since the strings made for EnvSet below need it.
  if (MemInit() != 0 || VarsInit() != 0) return false;
  // The parts are divided by zero bytes, so the length is passed explicitly; a zero-terminated
  // copy would end after the number parameters.
  std::string item = std::string(kBuiltinNumberParams) + '\0' + kBuiltinDateParams + '\0' + ' ';
  EnvSet(kEnvSecSystem, kEnvItemLocale, StrMake(item.data(), uint16_t(item.size())));
  WriteScreenFiles();
  std::string dir = FsFromHost(g_folder);
  EnvSet(kEnvSecSystem, kEnvItemDocPath, StrMake(dir.data(), uint16_t(dir.size())));
  WsConfig cfg;
  cfg.backend = "headless";
  cfg.width = 1024;
  cfg.height = 768;
  std::string err;
  if (!WsInit(cfg, &err)) return false;
  UiReset();
  ScreensInstall();
  FontPush(16, 8, 0, StrFromZ("Courier New"));
  return true;
}

void Stop() {
  // Screens and font are released while the window system still runs, and the variables before the
  // memory that holds them.
  ScreensShutdown();
  FontPop();
  WsShutdown();
  UiReset();
  VarsDone();
  MemFinish(true);
  std::string rm = "rm -rf '";
  rm.append(g_folder).append("'");
  std::system(rm.c_str());
}

uint16_t Compile() {
  uint16_t n = 0;
  // A failure aborts the bench, since no timing would mean anything without the screen. The number
  // returned is the caller's to free; BM_CompileScreenFile does so each round.
  if (OpenScreenFile(StrFromZ(""), StrFromZ("BIG,1"), &n) != 0) std::abort();
  return n;
}

void Pump() {
  Msg m;
  // Runs until the queue is empty, so work posted by one message is also done before the caller
  // goes on or stops its clock.
  while (WsPeekMessage(&m, true)) {
    if (m.message == WM_QUIT) break;
    WsTranslateMessage(&m);
    WsDispatchMessage(&m);
  }
}

// The window of the screen with its controls and values, painted once.
Hwnd OpenWindow(uint16_t n) {
  uint16_t mark = StrMark();
  Hwnd w = ScreenWindowCreate(kKindDialog, 0, StrFromZ("Forty fields"), 0, -1, -1,
                              ScreenWindowProc);
  // The level ties the compiled screen to the window, so it needs the window first, and
  // RefreshFields needs both.
  if (!w || ScreenLevelOpen(n, w) != 0 || ScreenSetWin(2) != 0) std::abort();
  RefreshFields(kMaskAssign, 1, -1);
  WsShowWindow(w, SW_SHOW);
  // Injected characters go to the focused control, so the key benchmarks depend on this; field 1
  // here is fields[0] in their code.
  GoToField(1);
  Pump();
  WsRender();
  StrRelease(mark);
  return w;
}

void CloseWindow(Hwnd w) {
  // The level is closed while its window still exists; the final Pump clears what the destruction
  // left in the queue, so the next round starts with none of it.
  ScreenLevelClose(false);
  WsDestroyWindow(w);
  Pump();
}

void BM_CompileScreenFile(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no runtime or window system");
    return;
  }
  for (auto _ : state) {
    uint16_t mark = StrMark();
    uint16_t n = Compile();
    benchmark::DoNotOptimize(n);
    // Freed within the timed round, so the figure covers compiling and releasing, and compiled
    // screens do not add up over the rounds.
    ScreenFree(n);
    StrRelease(mark);
  }
  Stop();
}
BENCHMARK(BM_CompileScreenFile)->Unit(benchmark::kMicrosecond);

void BM_OpenAndPaint(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no runtime or window system");
    return;
  }
  uint16_t n = Compile();
  for (auto _ : state) {
    Hwnd w = OpenWindow(n);
    // Closing is left out of the time, but it must happen each round or windows and levels would
    // pile up.
    state.PauseTiming();
    CloseWindow(w);
    state.ResumeTiming();
  }
  // One more window is opened after the timed loop just to count its children; Stop then shuts
  // everything down.
  state.counters["controls"] = double(WsChildren(OpenWindow(n)).size());
  Stop();
}
BENCHMARK(BM_OpenAndPaint)->Unit(benchmark::kMicrosecond);

void BM_KeyToPaint(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no runtime or window system");
    return;
  }
  uint16_t n = Compile();
  Hwnd w = OpenWindow(n);
  Hwnd field = ScreenGet(n)->fields[0].control;
  int typed = 0;
  for (auto _ : state) {
    WsInjectChar(uint8_t('a' + typed % 26));
    Pump();
    WsRender();
    // After ten characters, a to j, the field is emptied with the clock stopped, so every key
    // meets a short text and the cost does not grow with the number of rounds.
    if (++typed == 10) {
      state.PauseTiming();
      WsSetWindowText(field, std::string());
      typed = 0;
      state.ResumeTiming();
    }
  }
  // Had the focus moved, the keys would have gone to another control and the time would not be
  // that of this field.
  if (WsGetFocus() != field) state.SkipWithError("the field lost the focus");
  CloseWindow(w);
  Stop();
}
BENCHMARK(BM_KeyToPaint)->Unit(benchmark::kMicrosecond);

void BM_KeyToText(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no runtime or window system");
    return;
  }
  uint16_t n = Compile();
  Hwnd w = OpenWindow(n);
  Hwnd field = ScreenGet(n)->fields[0].control;
  int typed = 0;
  for (auto _ : state) {
    WsInjectChar(uint8_t('a' + typed % 26));
    Pump();
    if (++typed == 10) {
      state.PauseTiming();
      WsSetWindowText(field, std::string());
      typed = 0;
      state.ResumeTiming();
    }
  }
  // An empty field is right only when the last round has just cleared it: after 1,000 rounds typed
  // is 0, but after 1,003 it is 3 and the text must be there.
  if (WsGetWindowTextLength(field) == 0 && typed) state.SkipWithError("nothing was typed");
  CloseWindow(w);
  Stop();
}
BENCHMARK(BM_KeyToText)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tl

BENCHMARK_MAIN();
