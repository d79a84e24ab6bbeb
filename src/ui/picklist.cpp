// The pick list and its window procedure.
#include "ui/picklist.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "lang/var.h"
#include "ui/buttons.h"
#include "ui/font.h"
#include "ui/hooks.h"
#include "ui/internal.h"
#include "ui/keys.h"
#include "ui/loop.h"
#include "ui/window.h"

namespace tl {

namespace {

// Runs a modal choice from a comma list: PickList sizes and builds a pop-up with a list box or a
// grid of buttons, then runs its message loop. PickProc turns clicks and keys into an item number
// from 1, which travels back through the system integer _STAT; PickList reads it once the loop
// ends. Ending the loop does not destroy the window, so g_pick keeps the handle for PickListClose.
// Esc may have destroyed it by then, which is why readers of g_pick ask WsIsWindow first.
Hwnd g_pick = 0;

// The number is stored before the loop is told to end, because PickList takes its result from
// _STAT when RunWindow returns.
void Choose(Hwnd w, int number) {
  SysIntSet(kSysStat, int16_t(number));
  RunWindowEnd(w);
}

// Walks the identifiers from 1500 and stops at the first one missing, so a position equals the
// item number less one only while the identifiers have no gap.
std::vector<Hwnd> Buttons(Hwnd w) {
  std::vector<Hwnd> out;
  for (int id = kPickFirstButton; id < kPickFirstButton + kPickMaxButtons; id++) {
    Hwnd b = WsGetDlgItem(w, id);
    if (!b) break;
    out.push_back(b);
  }
  return out;
}

// The highlighted button's position, -1 when none.
int Highlighted(const std::vector<Hwnd>& buttons) {
  for (size_t i = 0; i < buttons.size(); i++)
    if (WsSendMessage(buttons[i], BM_GETSTATE) & BST_PUSHED) return int(i);
  return -1;
}

// The modulus wraps at both ends: with 3 buttons, Down from position 2 gives 3 % 3 = 0 and Up from
// 0 gives 2 % 3 = 2. The old button is released before the new one is pushed, so Highlighted finds
// a single one.
void MoveHighlight(Hwnd w, bool down) {
  std::vector<Hwnd> buttons = Buttons(w);
  int n = int(buttons.size());
  if (n == 0) return;
  int cur = Highlighted(buttons);
  int next = cur < 0 ? (down ? n - 1 : 0) : down ? (cur + 1) % n : (cur + n - 1) % n;
  if (cur >= 0) WsSendMessage(buttons[size_t(cur)], BM_SETSTATE, 0);
  WsSendMessage(buttons[size_t(next)], BM_SETSTATE, 1);
}

void Key(Hwnd w, uint32_t vk) {
  switch (KeyCode(vk)) {
    case kKeyEsc:
      SysIntSet(kSysStat, 0);
      RunWindowEnd(w);
      // Default handling of the close destroys the window, and WM_DESTROY then takes it off the
      // window stack.
      WsSendMessage(w, WM_CLOSE, 0, 0);
      return;
    case kKeyEnter: {
      int chosen;
      if (Hwnd list = WsGetDlgItem(w, kPickListBox))
        chosen = int(WsSendMessage(list, LB_GETCARETINDEX)) + 1;
      else
        chosen = Highlighted(Buttons(w)) + 1;
      // Positions count from 0 and "none" is -1, so adding 1 makes "none" 0, and the loop then
      // goes on waiting.
      SysIntSet(kSysStat, int16_t(chosen));
      if (chosen != 0) RunWindowEnd(w);
      return;
    }
    case kKeyUp:
      if (!WsGetDlgItem(w, kPickListBox)) MoveHighlight(w, false);
      return;
    case kKeyDown:
      if (!WsGetDlgItem(w, kPickListBox)) MoveHighlight(w, true);
      return;
  }
}

intptr_t PickProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  switch (msg) {
    case WM_DESTROY:
      WindowPop(w);  // enables and focuses the owner again
      break;
    case WM_KEYDOWN:
      Key(w, uint32_t(wp) & 0xFF);
      break;
    // In list form the list box has the focus and passes its keys here first; up and down are left
    // to its own handling.
    case WM_VKEYTOITEM:
      Key(w, LoWord(wp) & 0xFF);
      break;
    case WM_COMMAND: {
      int id = LoWord(wp);
      uint16_t code = HiWord(wp);
      if (code == LBN_DBLCLK && id >= kPickListBox && id <= 3499) {
        Hwnd list = WsGetDlgItem(w, id);
        Choose(w, int(WsSendMessage(list, LB_GETCURSEL)) + 1);
      } else if (code == BN_CLICKED && id >= kPickFirstButton &&
                 id < kPickFirstButton + kPickMaxButtons) {
        // Identifier 1502 gives item 3.
        Choose(w, id - kPickFirstButton + 1);
      }
      return 0;
    }
  }
  return WsDefWindowProc(w, msg, wp, lp);
}

}  // namespace

uint16_t PickList(DynString title, DynString items, uint16_t flags) {
  if (StrIsError(title) || StrIsError(items) || title.length == 0) return kPickNothing;
  uint16_t n = ListCount(items, ',');
  if (n == 0) return kPickNothing;
  bool list_form = flags & kPickListForm;
  // Buttons beyond the identifiers would answer nothing.
  if (!list_form && n > kPickMaxButtons) return kPickNothing;
  int w = ListFieldWidth(items, ',', 0) + 5;
  PixelSize cell = CellSize();
  PixelSize scr = ScreenSize(0);
  int client_w, client_h;
  int columns = 1;
  if (list_form) {
    // As many rows as items, up to what the screen holds, and at least one even for a very tall
    // font.
    int rows = std::min<int>(n, std::max(1, scr.height / std::max(1, cell.height)));
    int cols = std::max({w, int(title.length), 15});
    client_w = cols * cell.width;
    client_h = rows * (cell.height - 3);
  } else {
    // Doubling the columns (halving the rows) until three cells a row fit
    // the screen; the buttons are then laid out in those columns.
    int rows = n;
    // With 40 items, 16-pixel cells and a 1080-pixel screen, 40 rows need 1920 pixels; two columns
    // give 20 rows and 960, which fit. Rounding up keeps room for a partly filled last row.
    while (rows > 1 && scr.height < rows * 3 * cell.height) {
      columns *= 2;
      rows = (n + columns - 1) / columns;
    }
    client_w = columns * w * cell.width;
    client_h = rows * 3 * cell.height;
  }
  // Never larger than the screen: the buttons shrink instead.
  PixelSize frame = FrameSize(0, 0, 5);
  client_w = std::max(1, std::min(client_w, scr.width - frame.width));
  client_h = std::max(1, std::min(client_h, scr.height - frame.height));
  Hwnd win = 0;
  if (flags & kPickOwnWindow) {
    bool beside = (flags & kPickBesideFocus) && WsGetFocus();
    Point p = UiDefaultPosition(beside ? 0x40 : 0);
    PixelSize outer = FrameSize(client_w, client_h, 5);
    // Pulls the window back from the right and bottom edges; the outer maximum wins, so the top
    // left corner stays on the screen.
    p.x = std::max(0, std::min(p.x, scr.width - outer.width));
    p.y = std::max(0, std::min(p.y, scr.height - outer.height));
    win = WindowCreate(title, title, WS_POPUP | WS_CAPTION | WS_SYSMENU | kWsModal, p.x, p.y,
                       outer.width, outer.height, PickProc);
    if (!win) return 0;
    g_pick = win;
    Rect c = WsGetClientRect(win);
    // In button form the window itself keeps the focus, so that WM_KEYDOWN reaches PickProc; the
    // highlight is only a pushed state, not the focus.
    Hwnd focus = win;
    if (list_form) {
      Hwnd list = WsCreateWindow(0, "LISTBOX", "",
                                 WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LBS_NOTIFY |
                                     LBS_WANTKEYBOARDINPUT | LBS_NOINTEGRALHEIGHT,
                                 0, 0, c.Width(), c.Height(), win, kPickListBox);
      if (list) {
        for (uint16_t i = 1; i <= n; i++) {
          std::string item(StrView(StrUnquote(ListField(items, ',', i))));
          WsSendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(item.c_str()));
        }
        // The same row height as in the client height above; the two must change together or the
        // rows no longer fill the box.
        WsSendMessage(list, LB_SETITEMHEIGHT, 0, cell.height - 3);
        focus = list;
      }
    } else {
      // Each button fills its column (less the gap between columns) and is
      // two cells high unless the rows leave less.
      int rows = (n + columns - 1) / columns;
      int bw = std::max(1, c.Width() / columns - 6);
      int bh = std::max(1, std::min(2 * cell.height, c.Height() / rows - 6));
      ButtonGridAt(win, columns, bw, bh, items, kPickFirstButton, 3, 0, 0, 0);
    }
    WsShowWindow(win, SW_SHOW);
    WsSetFocus(focus);
  } else {
    // Without a window of its own, the current window's loop is run, and its own procedure has to
    // leave the answer in _STAT.
    win = WindowCurrent();
    if (!win) return 0;
  }
  // Cleared before the loop, so that closing the pop-up without a choice reads as 0 and not as an
  // older answer.
  SysIntSet(kSysStat, 0);
  RunWindow(win);
  return uint16_t(SysInt(kSysStat));
}

void PickListClose() {
  if (WsIsWindow(g_pick)) WsDestroyWindow(g_pick);
  g_pick = 0;
}

Hwnd PickListWindow() { return WsIsWindow(g_pick) ? g_pick : 0; }

// Forgets the handle without destroying the window.
void PickListReset() { g_pick = 0; }

}  // namespace tl
