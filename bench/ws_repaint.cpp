// Window system speed on the sales-screen shape: a maximised main window with
// 60 coloured owner-drawn item buttons, 12 keypad keys, 9 function keys and 3
// display fields, composed by the headless backend.
//   BM_FullRepaint: one full composition of the desktop (goal: under 4 ms).
//   BM_ClickToProc: an injected click until the owner gets BN_CLICKED.
//   BM_ClickToPaint: a touch on an item button until the display fields show
//     the new line and the new total on the composed desktop (goal: 5 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/ws.h"

namespace tl {
namespace {

const Color kColours[] = {Rgb(255, 255, 255), Rgb(0, 0, 255),     Rgb(0, 255, 0),
                          Rgb(255, 0, 0),     Rgb(255, 255, 0),   Rgb(224, 224, 255),
                          Rgb(224, 255, 224), Rgb(224, 160, 160), Rgb(192, 192, 192),
                          Rgb(255, 224, 224)};
BrushId brushes[10];
BrushId display_brush = 0;
int clicks = 0;
bool sell = false;  // clicks put the item on the displays

// Paints like the sales window: a rounded rectangle in the button's colour and
// the caption in "Courier New" shrunk until it fits, focus rectangle on focus.
void DrawButton(const DrawItem* di) {
  Canvas* c = di->canvas;
  if (di->item_action == ODA_DRAWENTIRE) {
    CanvasSelectBrush(c, brushes[di->ctl_id % 10]);
    CanvasRoundRect(c, di->rc_item, 5, 5);
    std::string caption = WsGetWindowText(di->hwnd_item);
    int w = 10, h = 20, len = int(caption.size());
    while (w > 1 && w * len > di->rc_item.Width()) {
      w--;
      h -= 2;
    }
    FontId f = FontCreate("Courier New", h, w, 400);
    CanvasSetFont(c, f);
    CanvasSetBkMode(c, BK_TRANSPARENT);
    CanvasSetTextColor(c, Rgb(0, 0, 0));
    CanvasText(c, di->rc_item.left + (di->rc_item.right - w * len) / 2,
               di->rc_item.bottom / 2 - h / 2, caption);
    FontDelete(f);
  }
  if (di->item_action == ODA_FOCUS && di->item_state == ODS_FOCUS)
    CanvasFocusRect(c, RectInflate(di->rc_item, -3, -3));
}

intptr_t SalesProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  switch (msg) {
    case WM_DRAWITEM:
      DrawButton(reinterpret_cast<const DrawItem*>(lp));
      return 1;
    case WM_CTLCOLORSTATIC:
      return intptr_t(display_brush);
    case WM_COMMAND:
      if (HiWord(wp) == BN_CLICKED) {
        clicks++;
        if (sell) {
          WsSetWindowText(WsGetDlgItem(w, 2002), WsGetWindowText(Hwnd(lp)) + " 1.20");
          WsSetWindowText(WsGetDlgItem(w, 2001), std::to_string(clicks));
          WsSetWindowText(WsGetDlgItem(w, 2000), std::to_string(clicks * 120 / 100) + "." +
                                                     std::to_string(10 + clicks * 120 % 100));
        }
      }
      return 0;
  }
  return WsDefWindowProc(w, msg, wp, lp);
}

Hwnd BuildSalesScreen() {
  WsConfig cfg;
  cfg.backend = "headless";
  cfg.width = 1024;
  cfg.height = 768;
  std::string err;
  if (!WsInit(cfg, &err)) return 0;
  for (int i = 0; i < 10; i++) brushes[i] = BrushCreateSolid(kColours[i]);
  display_brush = BrushCreateSolid(Rgb(255, 255, 0));
  WsRegisterClass(WndClass{"TL0011", CS_DBLCLKS, SalesProc, WsGetSysColor(COLOR_BTNFACE), 0});
  Hwnd main = WsCreateWindow(0, "TL0011", "Tillora Standard", WS_MAXIMIZE | WS_VISIBLE, 0, 0, 1024,
                             768, 0, 0);
  Rect cr = WsGetClientRect(main);
  int W = cr.right, H = cr.bottom, L = W * 65 / 100, item = W * 15 / 100 * 62 / 100;
  uint32_t od = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
  // 60 item buttons: 6 columns x 10 rows in the left part.
  for (int i = 0; i < 60; i++) {
    int col = i % 6, row = i / 6;
    std::string label = "Item " + std::to_string(i + 1);
    WsCreateWindow(0, "BUTTON", label, od, 4 + col * (item + 6), 4 + row * (H / 10), item,
                   H / 10 - 6, main, 3650 + i);
  }
  // Function keys (3 x 3) and keypad (3 x 4) on the right.
  const char* fkeys[] = {" <<", " >>", "nul", "pg-", "pg+", "OFF", "adm", "prn", "cta"};
  int key = W * 8 / 100, kh = (W - L) * 12 / 100;
  for (int i = 0; i < 9; i++)
    WsCreateWindow(0, "BUTTON", fkeys[i], od, L + (i % 3) * (key + 6),
                   H * 30 / 100 + (i / 3) * (kh + 6), key, kh, main, 3000 + i);
  const char* pad[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "0", "<<", "C"};
  for (int i = 0; i < 12; i++)
    WsCreateWindow(0, "BUTTON", pad[i], od, L + (i % 3) * (key + 6),
                   H * 60 / 100 + (i / 3) * (key / 2 + 4), key, key / 2, main, 3600 + i);
  // Three display fields: one big, two small.
  FontId big = FontCreate("Courier New", H * 30 / 100 * 50 / 100, (W - L) / 12, 400);
  FontId small = FontCreate("Courier New", H * 30 / 100 * 18 / 100, (W - L) / 26, 400);
  uint32_t es = WS_CHILD | WS_VISIBLE | ES_READONLY | ES_RIGHT | ES_AUTOHSCROLL;
  Hwnd f1 = WsCreateWindow(WS_EX_CLIENTEDGE, "EDIT", "1234.50", es, L, 0, W - L, H * 15 / 100, main,
                           2000);
  Hwnd f2 = WsCreateWindow(WS_EX_CLIENTEDGE, "EDIT", "12", es, L, H * 16 / 100, (W - L) / 2,
                           H * 6 / 100, main, 2001);
  Hwnd f3 = WsCreateWindow(WS_EX_CLIENTEDGE, "EDIT", "Bread 1.20", es, L + (W - L) / 2,
                           H * 16 / 100, (W - L) / 2, H * 6 / 100, main, 2002);
  WsSendMessage(f1, WM_SETFONT, big, 0);
  WsSendMessage(f2, WM_SETFONT, small, 0);
  WsSendMessage(f3, WM_SETFONT, small, 0);
  WsSetFocus(WsGetDlgItem(main, 3650));
  return main;
}

void BM_FullRepaint(benchmark::State& state) {
  Hwnd main = BuildSalesScreen();
  if (!main) {
    state.SkipWithError("window system did not start");
    return;
  }
  WsRender();  // warm the font and text caches, as a running till has them
  for (auto _ : state) {
    WsInvalidate(0);  // all of it, not only what changed
    WsRender();
  }
  state.counters["windows"] = double(WsChildren(main).size() + 1);
  WsShutdown();
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

void BM_ClickToProc(benchmark::State& state) {
  Hwnd main = BuildSalesScreen();
  if (!main) {
    state.SkipWithError("window system did not start");
    return;
  }
  Rect r = WsGetWindowRect(WsGetDlgItem(main, 3650 + 27));
  int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  clicks = 0;
  Msg m;
  for (auto _ : state) {
    int before = clicks;
    WsInjectClick(x, y);
    while (clicks == before && WsPeekMessage(&m, true)) {
      WsTranslateMessage(&m);
      WsDispatchMessage(&m);
    }
    WsAdvanceClock(1000);  // no double clicks between rounds
  }
  if (clicks != int(state.iterations())) state.SkipWithError("a click was lost");
  WsShutdown();
}
BENCHMARK(BM_ClickToProc)->Unit(benchmark::kMicrosecond);

void BM_ClickToPaint(benchmark::State& state) {
  Hwnd main = BuildSalesScreen();
  if (!main) {
    state.SkipWithError("window system did not start");
    return;
  }
  Rect r = WsGetWindowRect(WsGetDlgItem(main, 3650 + 27));
  int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  WsRender();
  clicks = 0;
  sell = true;
  Msg m;
  for (auto _ : state) {
    WsInjectClick(x, y);
    while (WsPeekMessage(&m, true)) {
      WsTranslateMessage(&m);
      WsDispatchMessage(&m);
    }
    WsRender();
    WsAdvanceClock(1000);  // no double clicks between rounds
  }
  sell = false;
  if (clicks != int(state.iterations())) state.SkipWithError("a click was lost");
  WsShutdown();
}
BENCHMARK(BM_ClickToPaint)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tl

BENCHMARK_MAIN();
