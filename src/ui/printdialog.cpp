// The print dialog and its window procedure (see printdialog.h).
//
// Layout in cells of the current font: the list (as wide as the longest
// name plus 4, at least 30; as many rows as printers, 3 to 12) with a
// margin of one cell, then a row of the two buttons, two cells high, at
// the right.
#include "ui/printdialog.h"

#include <algorithm>

#include "app/messages.h"
#include "core/list.h"
#include "ui/font.h"
#include "ui/loop.h"
#include "ui/window.h"

namespace tl {

namespace {

constexpr char kClass[] = "PrintDialog";
constexpr size_t kMaxPrinters = 256;

Hwnd g_dialog = 0;
// The dialog's answer: -2 while it runs, -1 cancelled, else the printer.
int g_answer = -2;

void Answer(Hwnd w, int answer) {
  g_answer = answer;
  RunWindowEnd(w);
}

void Confirm(Hwnd w) {
  int sel = int(WsSendMessage(WsGetDlgItem(w, kPrintDialogList), LB_GETCURSEL));
  if (sel >= 0) Answer(w, sel);  // nothing selected: the dialog stays
}

intptr_t DialogProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  switch (msg) {
    case WM_COMMAND: {
      int id = LoWord(wp);
      uint16_t code = HiWord(wp);
      if (id == IDOK && code == BN_CLICKED) Confirm(w);
      if (id == IDCANCEL && code == BN_CLICKED) Answer(w, -1);
      if (id == kPrintDialogList && code == LBN_DBLCLK) Confirm(w);
      return 0;
    }
    case WM_VKEYTOITEM:
      if (LoWord(wp) == VK_RETURN) {
        Confirm(w);
        return -2;
      }
      if (LoWord(wp) == VK_ESCAPE) {
        Answer(w, -1);
        return -2;
      }
      return -1;
    case WM_KEYDOWN:
      if ((wp & 0xFF) == VK_RETURN) Confirm(w);
      if ((wp & 0xFF) == VK_ESCAPE) Answer(w, -1);
      return 0;
    case WM_CLOSE:
      Answer(w, -1);
      return 0;
    case WM_DESTROY:
      if (g_dialog == w) g_dialog = 0;
      WindowPop(w);  // enables and focuses the window below again
      break;
  }
  return WsDefWindowProc(w, msg, wp, lp);
}

}  // namespace

Status PrintDialog(const std::vector<std::string>& printers, int selected, int* chosen) {
  *chosen = -1;
  size_t n = std::min(printers.size(), kMaxPrinters);
  size_t longest = 0;
  for (size_t i = 0; i < n; ++i) longest = std::max(longest, printers[i].size());
  PixelSize cell = CellSize();
  PixelSize scr = ScreenSize(0);
  int cols = int(std::clamp<size_t>(longest + 4, 30, 80));
  int rows = int(std::clamp<size_t>(n, 3, 12));
  int list_w = cols * cell.width, list_h = rows * cell.height;
  int client_w = list_w + 2 * cell.width;
  int client_h = list_h + 5 * cell.height;
  PixelSize outer = FrameSize(client_w, client_h, 5);
  outer.width = std::min(outer.width, scr.width);
  outer.height = std::min(outer.height, scr.height);

  uint16_t m = StrMark();
  // The title is the "Print" of the record window's commands.
  DynString title = ListField(MsgText("0130"), ',', 2);
  Hwnd w = WindowCreate(StrFromZ(kClass), title, WS_POPUP | WS_CAPTION | WS_SYSMENU | kWsModal,
                        (scr.width - outer.width) / 2, (scr.height - outer.height) / 2,
                        outer.width, outer.height, DialogProc);
  DynString cancel = MsgText("0020");
  std::string cancel_text(StrView(cancel));
  StrRelease(m);
  if (!w) return WindowsControlError;
  g_dialog = w;
  g_answer = -2;

  Hwnd list = WsCreateWindow(0, "LISTBOX", "",
                             WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL |
                                 LBS_NOTIFY | LBS_WANTKEYBOARDINPUT | LBS_NOINTEGRALHEIGHT,
                             cell.width, cell.height, list_w, list_h, w, kPrintDialogList);
  int button_w = 12 * cell.width, button_y = list_h + 2 * cell.height;
  Hwnd ok = WsCreateWindow(0, "BUTTON", "Ok", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                           client_w - 2 * button_w - 2 * cell.width, button_y, button_w,
                           2 * cell.height, w, IDOK);
  Hwnd no = WsCreateWindow(0, "BUTTON", cancel_text, WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                           client_w - button_w - cell.width, button_y, button_w, 2 * cell.height,
                           w, IDCANCEL);
  if (!list || !ok || !no) {
    WsDestroyWindow(w);
    return WindowsControlError;
  }
  FontApply(list, 2);
  for (size_t i = 0; i < n; ++i)
    WsSendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(printers[i].c_str()));
  if (selected >= 0 && size_t(selected) < n) WsSendMessage(list, LB_SETCURSEL, uintptr_t(selected));
  WsShowWindow(w, SW_SHOWNORMAL);
  WsSetFocus(list);
  RunWindow(w);
  int answer = g_answer;
  if (WsIsWindow(w)) WsDestroyWindow(w);
  if (answer < 0) return UserCanceled;
  *chosen = answer;
  return 0;
}

Hwnd PrintDialogHandle() { return WsIsWindow(g_dialog) ? g_dialog : 0; }

}  // namespace tl
