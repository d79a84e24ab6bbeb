// The LISTBOX control: a single-selection list of texts with a caret, an
// optional vertical scroll bar, keyboard movement, type-ahead, double clicks
// and the key-to-item question to the parent (LBS_WANTKEYBOARDINPUT).
//
// Invariants: -1 <= selection < count; 0 <= caret < max(count, 1);
// 0 <= top <= max(0, count - visible rows). LBN_* go to the parent only with
// LBS_NOTIFY, and only for changes the user made.
#include <algorithm>
#include <cstring>

#include "platform/ws.h"
#include "platform/ws_internal.h"

namespace tl {

namespace {

// Keeps a vector of texts, each with a value of the caller's, and turns window messages into
// changes to the items, the selection, the caret and the first visible row. The state is allocated
// at WM_NCCREATE, kept in the window's slot 0 and freed at WM_NCDESTROY. Keys, clicks and typed
// characters go through Choose, which can notify the parent; the LB_ messages change the state
// directly. UpdateBar puts top back in range and refreshes the scroll bar, so it has to follow a
// change of items, height or top.
struct Item {
  std::string text;
  intptr_t data;
};

// sel is the chosen item or -1. caret is the item that gets the focus rectangle, and it can differ
// from sel, for instance after LB_SETCARETINDEX. top is the first row drawn.
struct ListState {
  std::vector<Item> items;
  int sel = -1;
  int caret = 0;
  int top = 0;
  int item_h = 0;  // 0: from the font
  bool focused = false;
};

constexpr size_t kMaxItems = 32767;

ListState* ListOf(Hwnd w) { return reinterpret_cast<ListState*>(WsGetWindowLong(w, 0)); }
uint32_t Style(Hwnd w) { return uint32_t(WsGetWindowLong(w, GWL_STYLE)); }

int ItemHeight(Hwnd w, const ListState* st) {
  return st->item_h > 0 ? st->item_h : FontMetrics(ControlFont(w)).height + 2;
}

// Counts whole rows: 100 pixels at 15 per item give 6, though Paint also draws the cut seventh. It
// is at least 1, even in a window lower than one item.
int Rows(Hwnd w, const ListState* st) {
  return std::max(1, WsGetClientRect(w).bottom / std::max(1, ItemHeight(w, st)));
}

int Count(const ListState* st) { return int(st->items.size()); }

// With 10 items and 4 rows, top is held to 0..6. The range 0..9 with a page of 4 ends at the same
// position, 9 - 4 + 1 = 6. Without WS_VSCROLL the clamp is all that happens.
void UpdateBar(Hwnd w, ListState* st) {
  int rows = Rows(w, st);
  st->top = std::clamp(st->top, 0, std::max(0, Count(st) - rows));
  if (!(Style(w) & WS_VSCROLL)) return;
  bool need = Count(st) > rows;
  WsSetScrollRange(w, SB_VERT, 0, std::max(0, Count(st) - 1), false);
  WsSetScrollPage(w, SB_VERT, rows);
  WsSetScrollPos(w, SB_VERT, st->top, false);
  ScrollInfo* si = WindowScrollInfo(w, SB_VERT);
  if (si && si->hidden == need) WsShowScrollBar(w, SB_VERT, need);
}

// Scrolls by the least that brings item i into view. With 4 rows and top 2, item 7 gives top 4
// (rows 4 to 7) and item 1 gives top 1.
void Reveal(Hwnd w, ListState* st, int i) {
  int rows = Rows(w, st);
  if (i < st->top) st->top = i;
  if (i >= st->top + rows) st->top = i - rows + 1;
  UpdateBar(w, st);
}

void Notify(Hwnd w, uint16_t code) {
  if (Style(w) & LBS_NOTIFY) NotifyParent(w, code);
}

// The user moved the selection to i (clamped); notifies when it changed.
void Choose(Hwnd w, ListState* st, int i) {
  // An empty list has no index to clamp to: the upper bound would be -1, below the lower one.
  if (Count(st) == 0) return;
  i = std::clamp(i, 0, Count(st) - 1);
  bool changed = st->sel != i;
  st->sel = st->caret = i;
  Reveal(w, st, i);
  WsInvalidate(w);
  // Comes last because the parent's handler may destroy the list, and st with it.
  if (changed) Notify(w, LBN_SELCHANGE);
}

bool LessNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    int x = std::tolower(uint8_t(a[i])), y = std::tolower(uint8_t(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool PrefixNoCase(const std::string& s, const std::string& prefix) {
  if (prefix.size() > s.size()) return false;
  for (size_t i = 0; i < prefix.size(); i++)
    if (std::tolower(uint8_t(s[i])) != std::tolower(uint8_t(prefix[i]))) return false;
  return true;
}

// at is -2 for the sorted place, -1 for the end, or an index from 0 to count. Returns the index
// used, or LB_ERR for a null text, a full list or another position.
intptr_t Insert(Hwnd w, ListState* st, intptr_t at, const char* s) {
  if (!s || st->items.size() >= kMaxItems) return LB_ERR;
  std::string t(s, strnlen(s, kMaxText));
  size_t pos;
  if (at == -2) {  // sorted
    // A text goes after those equal to it: "b" put into "a", "B", "c" lands at 2. The binary
    // search relies on the items already being in LessNoCase order.
    pos = size_t(std::upper_bound(
                     st->items.begin(), st->items.end(), t,
                     [](const std::string& v, const Item& it) { return LessNoCase(v, it.text); }) -
                 st->items.begin());
  } else if (at == -1) {
    pos = st->items.size();
  } else if (at >= 0 && at <= Count(st)) {
    pos = size_t(at);
  } else {
    return LB_ERR;
  }
  st->items.insert(st->items.begin() + long(pos), Item{t, 0});
  // Keeps the same item selected: with sel 3, an insert at 3 or before makes it 4.
  if (st->sel >= int(pos)) st->sel++;
  UpdateBar(w, st);
  WsInvalidate(w);
  return intptr_t(pos);
}

void Paint(Hwnd w, ListState* st, Canvas* c) {
  Rect r = CanvasBounds(c);
  bool en = EffectivelyEnabled(w);
  CanvasSetFont(c, ControlFont(w));
  CanvasSetTextColor(c, WsGetSysColor(en ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  CanvasSetBkColor(c, WsGetSysColor(COLOR_WINDOW));
  ControlBackground(w, WM_CTLCOLORLISTBOX, c, r, WsGetSysColor(COLOR_WINDOW));
  CanvasSetBkMode(c, BK_TRANSPARENT);
  // Read after ControlBackground, so that a text colour set on the canvas there is kept for the
  // unselected rows.
  Color ink = c->text_color;
  int ih = ItemHeight(w, st), th = CanvasTextMetrics(c).height;
  for (int i = st->top, y = 0; i < Count(st) && y < r.bottom; i++, y += ih) {
    Rect ir{0, y, r.right, y + ih};
    if (i == st->sel) {
      CanvasFill(c, ir, WsGetSysColor(COLOR_HIGHLIGHT));
      CanvasSetTextColor(c, WsGetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      CanvasSetTextColor(c, ink);
    }
    CanvasText(c, 2, y + (ih - th) / 2, st->items[size_t(i)].text);
    if (st->focused && i == st->caret) CanvasFocusRect(c, ir);
  }
}

void KeyDown(Hwnd w, ListState* st, uint32_t vk) {
  // The parent is asked first: -2 means it dealt with the key, 0 or more names the item to select,
  // and -1 leaves the default movement below.
  if (Style(w) & LBS_WANTKEYBOARDINPUT) {
    Hwnd parent = WsGetParent(w);
    intptr_t r = parent ? WsSendMessage(parent, WM_VKEYTOITEM,
                                        MakeWParam(uint16_t(vk), uint16_t(st->caret)), intptr_t(w))
                        : -1;
    // The parent may have destroyed the list while answering. st is then freed, so this check
    // precedes any further use of it.
    if (!WsIsWindow(w) || r == -2) return;
    if (r >= 0) {
      Choose(w, st, int(r));
      return;
    }
  }
  int rows = Rows(w, st), cur = st->sel >= 0 ? st->sel : st->caret;
  switch (vk) {
    case VK_UP:
      Choose(w, st, st->sel < 0 ? 0 : cur - 1);
      break;
    case VK_DOWN:
      Choose(w, st, st->sel < 0 ? 0 : cur + 1);
      break;
    case VK_PRIOR:
      Choose(w, st, cur - (rows - 1));
      break;
    case VK_NEXT:
      // One less than a page, so that a row of the old view stays: 5 rows showing 6 to 10, with 10
      // selected, become 10 to 14.
      Choose(w, st, cur + (rows - 1));
      break;
    case VK_HOME:
      Choose(w, st, 0);
      break;
    case VK_END:
      Choose(w, st, Count(st) - 1);
      break;
  }
}

void TypeAhead(Hwnd w, ListState* st, uint8_t ch) {
  if (ch < 32 || Count(st) == 0) return;
  std::string p(1, char(ch));
  // Starts after the caret and wraps, trying the caret's own item last: 5 items with caret 3 are
  // tried as 4, 0, 1, 2, 3. Typing a letter again therefore steps through its matches.
  for (int k = 1; k <= Count(st); k++) {
    int i = (st->caret + k) % Count(st);
    if (PrefixNoCase(st->items[size_t(i)].text, p)) {
      Choose(w, st, i);
      return;
    }
  }
}

}  // namespace

intptr_t ListBoxProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  ListState* st = ListOf(w);
  if (!st && msg != WM_NCCREATE) return WsDefWindowProc(w, msg, wp, lp);
  intptr_t iwp = intptr_t(wp);
  switch (msg) {
    case WM_NCCREATE:
      WsSetWindowLong(w, 0, reinterpret_cast<intptr_t>(new ListState()));
      return 1;
    case WM_NCDESTROY:
      delete st;
      WsSetWindowLong(w, 0, 0);
      return 0;
    case WM_SIZE:
      UpdateBar(w, st);
      return 0;
    case WM_PAINT:
      Paint(w, st, reinterpret_cast<Canvas*>(wp));
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFOCUS:
      st->focused = true;
      WsInvalidate(w);
      Notify(w, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      st->focused = false;
      WsInvalidate(w);
      Notify(w, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (WsGetFocus() != w) WsSetFocus(w);
      // Taking the focus runs WM_KILLFOCUS and WM_SETFOCUS handlers, which may destroy the list,
      // so the state is fetched again.
      if (!(st = ListOf(w))) return 0;
      int i = st->top + LParamY(lp) / std::max(1, ItemHeight(w, st));
      // y is tested as well as i because division truncates towards zero: -5 / 15 is 0 and would
      // pass for the top row.
      if (LParamY(lp) < 0 || i >= Count(st)) return 0;
      Choose(w, st, i);
      if (msg == WM_LBUTTONDBLCLK && WsIsWindow(w)) Notify(w, LBN_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN:
      KeyDown(w, st, uint32_t(wp));
      return 0;
    case WM_CHAR:
      TypeAhead(w, st, uint8_t(wp));
      return 0;
    case WM_VSCROLL: {
      int top = st->top;
      WsScrollTarget(LoWord(wp), st->top, 1, Rows(w, st), HiWord(wp), 0, Count(st), &top);
      st->top = top;
      UpdateBar(w, st);
      WsInvalidate(w);
      return 0;
    }
    case WM_MOUSEWHEEL:
      // A notch is 120 and moves 3 rows; a positive delta scrolls up. A delta of 240 lowers top by
      // 6, and UpdateBar then stops it at 0.
      st->top -= 3 * (int16_t(HiWord(wp)) / 120);
      UpdateBar(w, st);
      WsInvalidate(w);
      return 0;
    case WM_SETFONT:
      // The default handling goes first because the row count depends on the control's font while
      // item_h is 0.
      WsDefWindowProc(w, msg, wp, lp);
      UpdateBar(w, st);
      return 0;
    case LB_ADDSTRING:
      return Insert(w, st, (Style(w) & LBS_SORT) ? -2 : -1, reinterpret_cast<const char*>(lp));
    case LB_INSERTSTRING:
      return Insert(w, st, iwp, reinterpret_cast<const char*>(lp));
    case LB_DELETESTRING:
      if (iwp < 0 || iwp >= Count(st)) return LB_ERR;
      st->items.erase(st->items.begin() + iwp);
      // The selection follows its item: deleting item 2 turns sel 5 into 4. Deleting the selected
      // item leaves none selected.
      if (st->sel == iwp)
        st->sel = -1;
      else if (st->sel > iwp)
        st->sel--;
      st->caret = std::clamp(st->caret, 0, std::max(0, Count(st) - 1));
      UpdateBar(w, st);
      WsInvalidate(w);
      return Count(st);
    case LB_RESETCONTENT:
      st->items.clear();
      st->sel = -1;
      st->caret = st->top = 0;
      UpdateBar(w, st);
      WsInvalidate(w);
      return 0;
    case LB_SETCURSEL:
      if (iwp < 0 || iwp >= Count(st)) {
        st->sel = -1;
        WsInvalidate(w);
        return LB_ERR;
      }
      st->sel = st->caret = int(iwp);
      Reveal(w, st, st->sel);
      WsInvalidate(w);
      return iwp;
    case LB_GETCURSEL:
      return st->sel;
    case LB_GETSEL:
      return iwp >= 0 && iwp < Count(st) ? (iwp == st->sel ? 1 : 0) : LB_ERR;
    case LB_GETTEXT: {  // the buffer must hold LB_GETTEXTLEN + 1 bytes
      if (iwp < 0 || iwp >= Count(st) || !lp) return LB_ERR;
      const std::string& t = st->items[size_t(iwp)].text;
      memcpy(reinterpret_cast<char*>(lp), t.data(), t.size());
      reinterpret_cast<char*>(lp)[t.size()] = 0;
      return intptr_t(t.size());
    }
    case LB_GETTEXTLEN:
      return iwp >= 0 && iwp < Count(st) ? intptr_t(st->items[size_t(iwp)].text.size()) : LB_ERR;
    case LB_GETCOUNT:
      return Count(st);
    case LB_GETTOPINDEX:
      return st->top;
    case LB_SETTOPINDEX:
      if (iwp < 0 || iwp >= std::max(1, Count(st))) return LB_ERR;
      st->top = int(iwp);
      UpdateBar(w, st);
      WsInvalidate(w);
      return 0;
    case LB_FINDSTRING: {
      const char* p = reinterpret_cast<const char*>(lp);
      if (!p || Count(st) == 0) return LB_ERR;
      std::string pre(p, strnlen(p, kMaxText));
      // -1 makes the search begin at item 0; index 2 of 4 items searches 3, 0, 1, 2. An empty
      // prefix matches the first item tried.
      int start = iwp < 0 || iwp >= Count(st) ? -1 : int(iwp);
      for (int k = 1; k <= Count(st); k++) {
        int i = (start + k) % Count(st);
        if (PrefixNoCase(st->items[size_t(i)].text, pre)) return i;
      }
      return LB_ERR;
    }
    case LB_SETITEMDATA:
      if (iwp < 0 || iwp >= Count(st)) return LB_ERR;
      st->items[size_t(iwp)].data = lp;
      return 0;
    case LB_GETITEMDATA:
      return iwp >= 0 && iwp < Count(st) ? st->items[size_t(iwp)].data : LB_ERR;
    case LB_SETCARETINDEX:
      if (iwp < 0 || iwp >= Count(st)) return LB_ERR;
      st->caret = int(iwp);
      Reveal(w, st, st->caret);
      WsInvalidate(w);
      return 0;
    case LB_GETCARETINDEX:
      return st->caret;
    case LB_SETITEMHEIGHT:
      st->item_h = std::clamp(int(lp), 1, 255);
      UpdateBar(w, st);
      WsInvalidate(w);
      return 0;
    case LB_GETITEMHEIGHT:
      return ItemHeight(w, st);
  }
  return WsDefWindowProc(w, msg, wp, lp);
}

// Asks for the length, then for the text in a buffer with one more byte for the terminator
// LB_GETTEXT writes, and cuts that byte off again. A bad index gives an empty string.
std::string WsListBoxText(Hwnd list, int index) {
  intptr_t n = WsSendMessage(list, LB_GETTEXTLEN, uintptr_t(index), 0);
  if (n < 0 || n > intptr_t(kMaxText)) return std::string();
  std::string buf(size_t(n) + 1, '\0');
  intptr_t got =
      WsSendMessage(list, LB_GETTEXT, uintptr_t(index), reinterpret_cast<intptr_t>(&buf[0]));
  buf.resize(got < 0 ? 0 : size_t(std::min(got, n)));
  return buf;
}

}  // namespace tl
