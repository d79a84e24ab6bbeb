// The sales-screen desktop built with the windowing layer's own pieces: a
// maximised screen window with 60 coloured item buttons (ButtonGrid, panel
// layout with automatic shrinking), 9 function keys and 12 keypad keys
// (ButtonGrid with colour options) and 3 display fields (TextBoxCreate),
// painted by the screen window procedure.
//   BM_FullRepaint: one full composition of the desktop (headless).
//   BM_ClickToEvent: an injected click until the event dispatcher gets the
//     item button's event 44 (window system, screen window procedure,
//     control-to-event translation).
//   BM_BuildDesktop: starting the window system, building the whole desktop,
//     painting it once and tearing it down; its counters give the heap the
//     desktop holds once painted (heap_desktop_KiB: windows, controls, fonts
//     and text caches; heap_with_surface_KiB: also the window system itself
//     and its 1024 x 768 surface) and the number of windows.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <string>

#include "core/strarea.h"
#include "lang/var.h"
#include "platform/ws.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/font.h"
#include "ui/hooks.h"
#include "ui/keys.h"
#include "ui/panel.h"
#include "ui/window.h"

namespace tl {
namespace {

int g_slots[4096];  // colour slot of each control identifier (+1; 0 = none)
int g_margin_left = 0, g_margin_top = 0, g_margin_bottom = 0;
int g_item_events = 0;

int Colour(Hwnd, int id, int colour) {
  if (id < 0 || id >= 4096) return -1;
  if (colour >= 0) g_slots[id] = colour + 1;
  return g_slots[id] - 1;
}

Color Value(int n) {
  static const Color kTable[] = {Rgb(255, 255, 255), Rgb(0, 0, 255),     Rgb(0, 255, 0),
                                 Rgb(255, 0, 0),     Rgb(255, 255, 0),   Rgb(224, 224, 255),
                                 Rgb(224, 255, 224), Rgb(224, 160, 160), Rgb(192, 192, 192),
                                 Rgb(255, 224, 224), Rgb(0, 0, 0)};
  return n >= 0 && n <= 10 ? kTable[n] : kNoColor;
}

void Margins(int* left, int* top, int* bottom) {
  *left = g_margin_left;
  *top = g_margin_top;
  *bottom = g_margin_bottom;
}

uint16_t Dispatch(Hwnd, uint16_t event) {
  if (EventOf(event) == 44) g_item_events++;
  return 0;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

bool StartRuntime() {
  MemSetSizes(512, 64);
  return MemInit() == 0 && VarsInit() == 0;
}

bool StartWindows() {
  WsConfig cfg;
  cfg.backend = "headless";
  cfg.width = 1024;
  cfg.height = 768;
  std::string err;
  if (!WsInit(cfg, &err)) return false;
  UiReset();
  for (int& s : g_slots) s = 0;
  UiScreenHooks h{};
  h.control_colour = Colour;
  h.colour_value = Value;
  h.panel_margins = Margins;
  UiSetScreenHooks(h);
  UiSetDispatcher(Dispatch);
  FontPush(-1, -1, 0, StrFromZ("Courier New"));
  return true;
}

bool StartDesktop() { return StartRuntime() && StartWindows(); }

void StopDesktop() {
  WsShutdown();
  UiReset();
  UiSetScreenHooks(UiScreenHooks{});
  UiSetDispatcher(nullptr);
  VarsDone();
  MemFinish(true);
}

// The sales screen's shape, by the sales screen's own layout rules.
Hwnd BuildSalesScreen() {
  Hwnd main = WindowCreate(StrFromZ("TL0011"), StrFromZ("Tillora Standard for Windows"),
                           WS_VISIBLE | WS_MAXIMIZE, 0, 0, -1, -1, ScreenWindowProc);
  if (!main) return 0;
  Rect c = WsGetClientRect(main);
  int W = c.Width(), H = c.Height(), L = W * 65 / 100, R = W - L;
  int item = W * 15 / 100, key = W * 8 / 100;

  std::string items = "/#6";
  for (int i = 0; i < 60; i++) {
    items += ",'Item " + std::to_string(i + 1) + "'";
    if (i % 7 == 3) items += "/#" + std::to_string(i % 5 + 1);
  }
  g_margin_left = R, g_margin_top = 0, g_margin_bottom = 0;
  ButtonGrid(main, -1, item, item, StrMake(items.data(), uint16_t(items.size())), 3650,
             kPanelSpreadRows | kPanelFromLeftEdge);

  g_margin_left = L, g_margin_top = H * 30 / 100, g_margin_bottom = H * 40 / 100;
  ButtonGrid(main, 3, key, R * 12 / 100, StrFromZ("/#8, <<, >>,nul,pg-,pg+,OFF,adm,prn,cta"), 3000,
             kPanelSpreadRows | kPanelSpreadColumns);
  g_margin_left = L, g_margin_top = H * 60 / 100, g_margin_bottom = 0;
  ButtonGrid(main, 3, key, key, StrFromZ("/#9,7,8,9,4,5,6,1,2,3,0,<<,C"), 3600, kPanelSpreadRows);

  int top = H * 30 / 100, big = top * 50 / 100, small = top * 18 / 100;
  Hwnd f1 = TextBoxCreate(main, L, big / 4, R, big, 2000, kTextKeepFont);
  int row2 = big + 2 * (big / 4);
  Hwnd f2 = TextBoxCreate(main, L, row2 + small / 4, R * 12 / 30, small, 2001, kTextKeepFont);
  Hwnd f3 = TextBoxCreate(main, L + R * 13 / 30, row2 + small / 4, R * 17 / 30, small, 2002,
                          kTextKeepFont);
  WsSendMessage(f1, WM_SETFONT, FontForCell(R / 9, big, 400, "Courier New"), 0);
  WsSendMessage(f2, WM_SETFONT, FontForCell(R / 30, small, 400, "Courier New"), 0);
  WsSendMessage(f3, WM_SETFONT, FontForCell(R / 30, small, 400, "Courier New"), 0);
  WsSetWindowText(f1, "1234.50");
  WsSetWindowText(f2, "12");
  WsSetWindowText(f3, "Bread 1.20");
  WsSetFocus(WsGetDlgItem(main, 3650));
  return main;
}

void BM_FullRepaint(benchmark::State& state) {
  if (!StartDesktop()) {
    state.SkipWithError("runtime or window system did not start");
    return;
  }
  Hwnd main = BuildSalesScreen();
  WsRender();  // warm caches as a running till has them
  // TL_SHOT=file.png keeps a picture of what was measured.
  if (const char* shot = std::getenv("TL_SHOT")) WsSaveScreenshot(shot, nullptr);
  for (auto _ : state) {
    WsInvalidate(0);  // all of it, not only what changed
    WsRender();
  }
  state.counters["windows"] = double(WsChildren(main).size() + 1);
  StopDesktop();
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

void BM_ClickToEvent(benchmark::State& state) {
  if (!StartDesktop()) {
    state.SkipWithError("runtime or window system did not start");
    return;
  }
  Hwnd main = BuildSalesScreen();
  Rect r = WsGetWindowRect(WsGetDlgItem(main, 3650 + 27));
  int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  g_item_events = 0;
  Msg m;
  for (auto _ : state) {
    int before = g_item_events;
    WsInjectClick(x, y);
    while (g_item_events == before && WsPeekMessage(&m, true)) {
      WsTranslateMessage(&m);
      WsDispatchMessage(&m);
    }
    WsAdvanceClock(1000);  // no double clicks between rounds
  }
  if (g_item_events != int(state.iterations())) state.SkipWithError("a click was lost");
  StopDesktop();
}
BENCHMARK(BM_ClickToEvent)->Unit(benchmark::kMicrosecond);

void BM_BuildDesktop(benchmark::State& state) {
  size_t with_surface = 0, controls = 0;
  int windows = 0;
  for (auto _ : state) {
    if (!StartRuntime()) {
      state.SkipWithError("runtime did not start");
      return;
    }
    size_t before = HeapInUse();
    if (!StartWindows()) {
      state.SkipWithError("runtime or window system did not start");
      return;
    }
    size_t started = HeapInUse();
    Hwnd main = BuildSalesScreen();
    WsRender();
    size_t built = HeapInUse();
    windows = int(WsChildren(main).size()) + 1;
    with_surface = built - before;
    controls = built - started;
    StopDesktop();
  }
  state.counters["windows"] = windows;
  state.counters["heap_with_surface_KiB"] = double(with_surface) / 1024;
  state.counters["heap_desktop_KiB"] = double(controls) / 1024;
}
BENCHMARK(BM_BuildDesktop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tl

BENCHMARK_MAIN();
