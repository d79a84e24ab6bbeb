// The report window and its window procedure (see reportwin.h).
//
// Layout, redone on every WM_SIZE: the buttons share the top two cells of
// the client area equally, the text box takes the rest (all of it without
// buttons).
#include "ui/reportwin.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/messages.h"
#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "lang/env.h"
#include "lang/var.h"
#include "ui/font.h"
#include "ui/loop.h"
#include "ui/window.h"

namespace tl {

namespace {

constexpr char kClass[] = "Report";
constexpr char kName[] = "ReportWin";
// Item 0.9 of the environment store: the button labels of the bars.
constexpr uint16_t kEnvItemButtonLabels = 9;
// A label list longer than this is cut: the buttons would be too thin to press.
constexpr int kMaxButtons = 32;

Hwnd g_report = 0;
WndProc g_edit_proc = nullptr;

int ButtonCount(Hwnd w) {
  int n = 0;
  while (n < kMaxButtons && WsGetDlgItem(w, kReportFirstButton + n)) ++n;
  return n;
}

void Layout(Hwnd w) {
  Rect c = WsGetClientRect(w);
  int n = ButtonCount(w);
  int bar = n ? 2 * CellSize().height : 0;
  for (int i = 0; i < n; ++i) {
    int left = c.Width() * i / n, right = c.Width() * (i + 1) / n;
    WsMoveWindow(WsGetDlgItem(w, kReportFirstButton + i), left, 0, right - left, bar);
  }
  if (Hwnd text = WsGetDlgItem(w, kReportTextBox))
    WsMoveWindow(text, 0, bar, c.Width(), std::max(0, c.Height() - bar));
}

// The text box: Escape closes the report.
intptr_t TextProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == WM_KEYDOWN && (wp & 0xFF) == VK_ESCAPE) {
    WsPostMessage(WsGetParent(w), WM_CLOSE);
    return 0;
  }
  return WsCallWindowProc(g_edit_proc, w, msg, wp, lp);
}

intptr_t ReportProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  switch (msg) {
    case WM_SIZE:
      Layout(w);
      return 0;
    case WM_SETFOCUS:
    case WM_ACTIVATE:
      // The focus belongs to the text; buttons are pressed, not focused.
      if (msg == WM_SETFOCUS || LoWord(wp) != WA_INACTIVE)
        if (Hwnd text = WsGetDlgItem(w, kReportTextBox)) WsSetFocus(text);
      break;
    case WM_COMMAND: {
      int id = LoWord(wp);
      if (HiWord(wp) == BN_CLICKED && id >= kReportFirstButton &&
          id < kReportFirstButton + kMaxButtons) {
        SysIntSet(kSysCurEdFld, int16_t(id - kReportFirstButton));
        WsPostMessage(w, WM_CLOSE);
        return 0;
      }
      if (HiWord(wp) == BN_SETFOCUS)
        if (Hwnd text = WsGetDlgItem(w, kReportTextBox)) WsSetFocus(text);
      return 0;
    }
    case WM_DESTROY:
      if (g_report == w) g_report = 0;
      WindowPop(w);  // enables and focuses the window below again
      break;
  }
  return WsDefWindowProc(w, msg, wp, lp);
}

// The button labels: environment item 0.9, else message "0020".
std::vector<std::string> Labels() {
  uint16_t m = StrMark();
  DynString list = EnvGet(kEnvSecSystem, kEnvItemButtonLabels);
  if (list.length == 0) list = MsgText("0020");
  std::vector<std::string> out;
  uint16_t n = std::min<uint16_t>(ListCount(list, ','), kMaxButtons);
  for (uint16_t i = 1; i <= n; ++i) out.emplace_back(StrView(StrUnquote(ListField(list, ',', i))));
  StrRelease(m);
  return out;
}

}  // namespace

Status ReportWindowShow(const char* text, size_t n, int columns, int rows, bool buttons) {
  if (n > kReportTextMax) return STRINGTOOLONG;
  PixelSize cell = CellSize();
  PixelSize scr = ScreenSize(0);
  int width = columns > 0 ? (columns + 5) * cell.width + 24 : scr.width;
  int height = rows > 0 ? rows * cell.height + 48 : scr.height;
  width = std::min(width, scr.width);
  height = std::min(height, scr.height);
  Hwnd w = WindowCreate(StrFromZ(kClass), StrFromZ(kName),
                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | kWsModal,
                        (scr.width - width) / 2, (scr.height - height) / 2, width, height,
                        ReportProc);
  if (!w) return WindowsControlError;
  g_report = w;
  if (buttons) {
    std::vector<std::string> labels = Labels();
    for (size_t i = 0; i < labels.size(); ++i) {
      Hwnd b = WsCreateWindow(0, "BUTTON", labels[i], WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0,
                              1, 1, w, kReportFirstButton + int(i));
      if (b) FontApply(b, 0);
    }
  }
  Hwnd box = WsCreateWindow(0, "EDIT", "",
                            WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL | WS_VSCROLL |
                                ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                            0, 0, 1, 1, w, kReportTextBox);
  if (!box) {
    WsDestroyWindow(w);
    return WindowsControlError;
  }
  FontApply(box, 2);
  g_edit_proc = WsSubclass(box, TextProc);
  WsSendMessage(box, EM_SETLONGTEXT, n, reinterpret_cast<intptr_t>(text));
  Layout(w);
  WsShowWindow(w, SW_SHOWNORMAL);
  WsSetFocus(box);
  RunWindow(w);
  // A quit message ends the loop with the window still open: it goes now,
  // so the window below is enabled again in every case.
  if (WsIsWindow(w)) WsDestroyWindow(w);
  return 0;
}

Hwnd ReportWindowHandle() { return WsIsWindow(g_report) ? g_report : 0; }

}  // namespace tl
