// The EDIT control: single-line fields with caret, selection, text limit,
// read-only, password, alignment and digits-only input; multi-line text with
// scroll bars (read-only reports, notes).
//
// Invariants:
//  1. 0 <= anchor, caret <= text length; the selection is [min, max) of them.
//  2. The text the user types never grows beyond the limit (30,000 unless
//     EM_LIMITTEXT says otherwise, at most 65,535); texts set by the program are
//     cut only at 65,535 bytes, except that a read-only multi-line EDIT takes a
//     report of up to 64 MB through EM_SETLONGTEXT (nobody types into it).
//  3. Single line: the caret is inside the visible part [first, ...).
//  4. A line break is CR LF (or a lone LF); the caret never stops between them.
#include <algorithm>
#include <cstring>

#include "platform/ws.h"
#include "platform/ws_internal.h"

namespace tl {

namespace {

// Painting, hit-testing and scrolling all measure from this margin, so a place that used another
// value would put clicks and caret beside the drawn text.
constexpr int kMargin = 2;
constexpr int kDefaultLimit = 30000;

// One per control: WM_NCCREATE allocates it into extra slot 0 and WM_NCDESTROY frees it. The text
// itself stays in the window, so the positions here are byte offsets that must be reset or
// adjusted whenever that text changes.
struct EditState {
  // The anchor stays where a selection began and the caret is the end that moves. Either may be
  // the larger, so readers take min and max.
  int anchor = 0, caret = 0;
  int limit = kDefaultLimit;
  int first = 0;     // single line: first visible byte
  int top_line = 0;  // multi-line: first visible line
  int left_px = 0;   // multi-line: horizontal scroll
  bool modified = false;
  char pw = '*';
  bool selecting = false;
  bool focused = false;
  // Sorted, and starts[0] is always 0 once WM_NCCREATE has run. Only Lines fills it, so a
  // multi-line edit must call Lines before anything looks up a line.
  std::vector<int> starts;  // multi-line: first byte of each line
};

// Null before WM_NCCREATE and after WM_NCDESTROY; EditProc tests for that.
EditState* StateOf(Hwnd w) { return reinterpret_cast<EditState*>(WsGetWindowLong(w, 0)); }
uint32_t Style(Hwnd w) { return uint32_t(WsGetWindowLong(w, GWL_STYLE)); }
bool Multi(Hwnd w) { return Style(w) & ES_MULTILINE; }

// This is a live reference to the window's own string: an edit through it takes effect at once,
// while caret, anchor and line table still describe the old text until the caller updates them.
std::string& Text(Hwnd w) {
  static std::string none;
  std::string* t = WindowTextRef(w);
  return t ? *t : none;
}

// What is drawn: the text, or as many password characters.
std::string Display(Hwnd w, const EditState* st) {
  const std::string& t = Text(w);
  // One password character per byte keeps every offset valid in both the text and its display
  // form.
  if (Style(w) & ES_PASSWORD) return std::string(t.size(), st->pw);
  return t;
}

// Only LF starts a line. "ab\r\ncd" gives {0, 4}, empty text gives {0}, and a text ending in LF
// gets an empty last line where the caret can stand.
void Lines(Hwnd w, EditState* st) {
  const std::string& t = Text(w);
  st->starts.assign(1, 0);
  for (size_t i = 0; i < t.size(); i++)
    if (t[i] == '\n') st->starts.push_back(int(i) + 1);
}

int LineOf(const EditState* st, int pos) {
  auto it = std::upper_bound(st->starts.begin(), st->starts.end(), pos);
  return int(it - st->starts.begin()) - 1;
}

int LineEnd(Hwnd w, const EditState* st, int li) {
  const std::string& t = Text(w);
  int end = li + 1 < int(st->starts.size()) ? st->starts[size_t(li) + 1] - 1 : int(t.size());
  if (end > st->starts[size_t(li)] && t[size_t(end) - 1] == '\r') end--;
  return end;
}

// Counts whole rows only, and at least one, so that paging always moves and the scroll limits stay
// sensible in a very low control.
int VisibleRows(Hwnd w) {
  int lh = FontMetrics(ControlFont(w)).height;
  return std::max(1, WsGetClientRect(w).bottom / std::max(1, lh));
}

void UpdateBars(Hwnd w, EditState* st) {
  if (!Multi(w)) return;
  uint32_t style = Style(w);
  int n = int(st->starts.size());
  if (style & WS_VSCROLL) {
    WsSetScrollRange(w, SB_VERT, 0, std::max(0, n - 1), false);
    WsSetScrollPage(w, SB_VERT, VisibleRows(w));
    WsSetScrollPos(w, SB_VERT, st->top_line, true);
  }
  if (style & WS_HSCROLL) {
    FontId f = ControlFont(w);
    const std::string& t = Text(w);
    int widest = 0;
    // The widest line sets the horizontal range, so the whole text is measured on each call when
    // the control has this bar.
    for (int li = 0; li < n; li++) {
      int s = st->starts[size_t(li)];
      widest = std::max(widest, FontTextWidth(f, t.data() + s, size_t(LineEnd(w, st, li) - s)));
    }
    WsSetScrollRange(w, SB_HORZ, 0, widest + 2 * kMargin, false);
    WsSetScrollPage(w, SB_HORZ, WsGetClientRect(w).right);
    WsSetScrollPos(w, SB_HORZ, st->left_px, true);
  }
}

// Single line: where the visible text starts, given its display form.
int OriginX(Hwnd w, const EditState* st, const std::string& disp, int avail) {
  uint32_t style = Style(w);
  // Alignment counts only while nothing is scrolled off and the text fits; otherwise it is drawn
  // from the left margin. With 100 pixels available and a text of 40, ES_RIGHT starts at 62 and
  // ES_CENTER at 32.
  if (st->first == 0 && (style & (ES_RIGHT | ES_CENTER))) {
    int tw = FontTextWidth(ControlFont(w), disp);
    if (tw <= avail) return kMargin + ((style & ES_RIGHT) ? avail - tw : (avail - tw) / 2);
  }
  return kMargin;
}

// Call this after any change to caret, text, font or size. In a multi-line control the line table
// must already be up to date, because the caret's line is looked up first.
void EnsureVisible(Hwnd w, EditState* st) {
  FontId f = ControlFont(w);
  Rect cr = WsGetClientRect(w);
  if (Multi(w)) {
    int li = LineOf(st, st->caret);
    int rows = VisibleRows(w);
    if (li < st->top_line) st->top_line = li;
    if (li >= st->top_line + rows) st->top_line = li - rows + 1;
    const std::string& t = Text(w);
    int s = st->starts[size_t(li)];
    int cx = FontTextWidth(f, t.data() + s, size_t(st->caret - s));
    int avail = cr.right - 2 * kMargin;
    if (cx < st->left_px) st->left_px = std::max(0, cx - avail / 4);
    // Goes a quarter of the width further than needed, so that typing does not scroll at every
    // character. With 200 available and the caret at 250, left_px becomes 100 and the caret
    // appears at 150.
    if (cx > st->left_px + avail) st->left_px = cx - avail + avail / 4;
    UpdateBars(w, st);
    return;
  }
  std::string disp = Display(w, st);
  int len = int(disp.size());
  // The extra pixel leaves room for the caret bar behind the last character.
  int avail = std::max(1, cr.right - 2 * kMargin - 1);
  // After a deletion, first may lie beyond the shorter text.
  st->first = std::clamp(st->first, 0, len);
  if (st->caret < st->first) st->first = st->caret;
  // The caret must fit: walk back from it while the text fits.
  int x = 0, i = st->caret;
  while (i > 0 && x + FontTextWidth(f, &disp[size_t(i) - 1], 1) <= avail) {
    x += FontTextWidth(f, &disp[size_t(i) - 1], 1);
    i--;
  }
  // Here i is the leftmost start from which the caret still fits, so a smaller first would push
  // the caret out on the right.
  if (st->first < i) st->first = i;
  // No empty room on the right while text is hidden on the left.
  int tail = FontTextWidth(f, disp.data() + st->first, size_t(len - st->first));
  // Takes back hidden characters while they fit. With a tail of 60, characters 8 wide and 100
  // available, first moves back five places.
  while (st->first > 0) {
    int cw = FontTextWidth(f, &disp[size_t(st->first) - 1], 1);
    if (tail + cw > avail) break;
    tail += cw;
    st->first--;
  }
}

// The order matters: the line table is rebuilt before EnsureVisible reads it, and the parent is
// told last, when the state is consistent. The parent's handler may do anything to the control, so
// neither this method nor its callers use st after the notices.
void Changed(Hwnd w, EditState* st) {
  st->modified = true;
  if (Multi(w)) Lines(w, st);
  EnsureVisible(w, st);
  WsInvalidate(w);
  NotifyParent(w, EN_UPDATE);
  NotifyParent(w, EN_CHANGE);
}

// Replaces the selection with s, within the limit; false when nothing fitted.
bool Insert(Hwnd w, EditState* st, std::string s, bool notify = true) {
  std::string& t = Text(w);
  int s0 = std::min(st->anchor, st->caret), s1 = std::max(st->anchor, st->caret);
  // The selected bytes are about to go, so they count as free room: a limit of 10, a text of 9 and
  // 3 selected leave 6 kept and room for 4.
  size_t keep = t.size() - size_t(s1 - s0);
  // A text set by the program may already exceed the limit; without the test the unsigned
  // subtraction would wrap to a huge room.
  size_t room = size_t(st->limit) > keep ? size_t(st->limit) - keep : 0;
  room = std::min(room, kMaxText - std::min(kMaxText, keep));
  bool cut = s.size() > room;
  if (cut) {
    s.resize(room);
    // Never split a line break.
    if (!s.empty() && s.back() == '\r') s.pop_back();
    // Sent before the text is touched. If nothing fits and nothing is selected, text and modified
    // flag stay as they were; a selection is still removed even when no new byte fits.
    NotifyParent(w, EN_MAXTEXT);
    if (s.empty() && s0 == s1) return false;
  }
  t.replace(size_t(s0), size_t(s1 - s0), s);
  st->caret = st->anchor = s0 + int(s.size());
  if (notify) Changed(w, st);
  return !cut || !s.empty();
}

void DeleteRange(Hwnd w, EditState* st, int a, int b) {
  // An empty range, such as Backspace at the start or Delete at the end, neither sets the modified
  // flag nor notifies the parent.
  if (a >= b) return;
  Text(w).erase(size_t(a), size_t(b - a));
  st->caret = st->anchor = a;
  Changed(w, st);
}

// One step left or right, treating CR LF as one position.
int Step(Hwnd w, int pos, int dir) {
  const std::string& t = Text(w);
  int len = int(t.size());
  if (dir < 0) {
    if (pos <= 0) return 0;
    // In "a\r\nb" a step left from 3 goes to 1, and the matching case below takes a step right
    // from 1 to 3.
    if (pos >= 2 && t[size_t(pos) - 1] == '\n' && t[size_t(pos) - 2] == '\r') return pos - 2;
    return pos - 1;
  }
  if (pos >= len) return len;
  if (pos + 1 < len && t[size_t(pos)] == '\r' && t[size_t(pos) + 1] == '\n') return pos + 2;
  return pos + 1;
}

// The nearest character boundary to a client point.
int PosFromPoint(Hwnd w, EditState* st, int x, int y) {
  FontId f = ControlFont(w);
  std::string disp = Display(w, st);
  int from, to, x0;
  if (Multi(w)) {
    int lh = std::max(1, FontMetrics(f).height);
    // A point above the client area counts as the first visible row. One below it gives a later
    // line, so a drag past the bottom edge scrolls through the EnsureVisible call that follows.
    int li = std::clamp(st->top_line + std::max(0, y) / lh, 0, int(st->starts.size()) - 1);
    from = st->starts[size_t(li)];
    to = LineEnd(w, st, li);
    x0 = kMargin - st->left_px;
  } else {
    from = st->first;
    to = int(disp.size());
    x0 = OriginX(w, st, disp, WsGetClientRect(w).right - 2 * kMargin);
  }
  int px = x0;
  for (int i = from; i < to; i++) {
    int cw = FontTextWidth(f, &disp[size_t(i)], 1);
    // The middle of a character decides. For one 8 wide at pixel 10, x = 13 gives the boundary
    // before it and x = 14 the one after.
    if (x < px + cw / 2) return i;
    px += cw;
  }
  return to;
}

// Moves *x past the run, so that consecutive calls for the parts before, inside and after the
// selection join up. An empty run draws nothing and leaves *x alone.
void DrawRun(Canvas* c, FontId f, const std::string& s, int a, int b, int* x, int y, bool selected,
             int lh) {
  if (a >= b) return;
  int w = FontTextWidth(f, s.data() + a, size_t(b - a));
  if (selected) {
    CanvasFill(c, Rect{*x, y, *x + w, y + lh}, WsGetSysColor(COLOR_HIGHLIGHT));
    Color old = CanvasSetTextColor(c, WsGetSysColor(COLOR_HIGHLIGHTTEXT));
    CanvasText(c, *x, y, s.data() + a, size_t(b - a));
    CanvasSetTextColor(c, old);
  } else {
    CanvasText(c, *x, y, s.data() + a, size_t(b - a));
  }
  *x += w;
}

void Paint(Hwnd w, EditState* st, Canvas* c) {
  Rect cr = CanvasBounds(c);
  uint32_t style = Style(w);
  bool en = EffectivelyEnabled(w);
  bool grey = (style & ES_READONLY) || !en;
  FontId f = ControlFont(w);
  CanvasSetFont(c, f);
  CanvasSetTextColor(c, WsGetSysColor(en ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  CanvasSetBkColor(c, WsGetSysColor(grey ? COLOR_BTNFACE : COLOR_WINDOW));
  // The parent may set its own colours on the canvas here, so the defaults must be set before this
  // call and the ink read after it.
  ControlBackground(w, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, c, cr,
                    WsGetSysColor(grey ? COLOR_BTNFACE : COLOR_WINDOW));
  // Text drawn later must not paint a background over the highlight or over the parent's brush.
  CanvasSetBkMode(c, BK_TRANSPARENT);
  TextMetrics tm = FontMetrics(f);
  int lh = tm.height;
  std::string disp = Display(w, st);
  int s0 = std::min(st->anchor, st->caret), s1 = std::max(st->anchor, st->caret);
  bool show_sel = st->focused || (style & ES_NOHIDESEL);
  Color ink = c->text_color;
  if (Multi(w)) {
    // One row more than fits, for a line cut off at the bottom edge.
    int rows = cr.bottom / std::max(1, lh) + 1;
    int n = int(st->starts.size());
    for (int r = 0; r < rows && st->top_line + r < n; r++) {
      int li = st->top_line + r;
      int a = st->starts[size_t(li)], b = LineEnd(w, st, li);
      int x = kMargin - st->left_px, y = r * lh;
      // Clamping splits the line into three runs. For a line [4, 6) and a selection [2, 5), ss is
      // 4 and se is 5; a line outside the selection gets ss equal to se, hence no highlight.
      int ss = std::clamp(s0, a, b), se = std::clamp(s1, a, b);
      if (!show_sel) ss = se = b;
      DrawRun(c, f, disp, a, ss, &x, y, false, lh);
      DrawRun(c, f, disp, ss, se, &x, y, true, lh);
      DrawRun(c, f, disp, se, b, &x, y, false, lh);
    }
    if (st->focused) {
      int li = LineOf(st, st->caret);
      int a = st->starts[size_t(li)];
      int x = kMargin - st->left_px + FontTextWidth(f, disp.data() + a, size_t(st->caret - a));
      int y = (li - st->top_line) * lh;
      CanvasFill(c, Rect{x, y, x + 1, y + lh}, ink);
    }
    return;
  }
  int avail = cr.right - 2 * kMargin;
  int x0 = OriginX(w, st, disp, avail);
  int y = std::max(0, (cr.bottom - lh) / 2);
  // Only what can be seen is handed to the canvas.
  int end = st->first, px = x0;
  while (end < int(disp.size()) && px < cr.right) px += FontTextWidth(f, &disp[size_t(end++)], 1);
  int ss = std::clamp(s0, st->first, end), se = std::clamp(s1, st->first, end);
  if (!show_sel) ss = se = end;
  int x = x0;
  DrawRun(c, f, disp, st->first, ss, &x, y, false, lh);
  DrawRun(c, f, disp, ss, se, &x, y, true, lh);
  DrawRun(c, f, disp, se, end, &x, y, false, lh);
  if (st->focused && st->caret >= st->first) {
    int cx = x0 + FontTextWidth(f, disp.data() + st->first, size_t(st->caret - st->first));
    CanvasFill(c, Rect{cx, y, cx + 1, y + lh}, ink);
  }
}

// Works on single bytes in the Latin-1 layout, where the two cases lie 32 apart: 0xE9 becomes
// 0xC9. The multiplication and division signs, 0xD7 and 0xF7, sit inside the letter ranges and are
// left out.
uint8_t ConvertCase(uint8_t ch, uint32_t style) {
  bool lower = (ch >= 'a' && ch <= 'z') || (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7);
  bool upper = (ch >= 'A' && ch <= 'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7);
  if ((style & ES_UPPERCASE) && lower) return uint8_t(ch - 32);
  if ((style & ES_LOWERCASE) && upper) return uint8_t(ch + 32);
  return ch;
}

// Movement keys only compute a new caret and share the code after the switch. Delete returns
// early, because DeleteRange has already set caret and anchor and repainted.
void KeyDown(Hwnd w, EditState* st, uint32_t vk) {
  bool shift = WsGetKeyState(VK_SHIFT) < 0, ctrl = WsGetKeyState(VK_CONTROL) < 0;
  bool multi = Multi(w);
  int len = int(Text(w).size());
  int s0 = std::min(st->anchor, st->caret), s1 = std::max(st->anchor, st->caret);
  int caret = st->caret;
  switch (vk) {
    case VK_LEFT:
      // Without Shift, an arrow first collapses a selection to its edge: with [3, 7) selected,
      // Left goes to 3 and Right to 7.
      caret = (!shift && s0 != s1) ? s0 : Step(w, caret, -1);
      break;
    case VK_RIGHT:
      caret = (!shift && s0 != s1) ? s1 : Step(w, caret, 1);
      break;
    case VK_HOME:
      caret = (!multi || ctrl) ? 0 : st->starts[size_t(LineOf(st, caret))];
      break;
    case VK_END:
      caret = (!multi || ctrl) ? len : LineEnd(w, st, LineOf(st, caret));
      break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      if (!multi) return;
      int li = LineOf(st, caret);
      // The column is counted in bytes and not remembered between keys, so passing through a line
      // of 4 bytes from column 10 leaves the caret at column 4.
      int col = caret - st->starts[size_t(li)];
      int step = (vk == VK_UP || vk == VK_DOWN) ? 1 : VisibleRows(w);
      int nl = std::clamp(li + ((vk == VK_UP || vk == VK_PRIOR) ? -step : step), 0,
                          int(st->starts.size()) - 1);
      // The view moves by as many lines as the caret, which keeps the caret on the same row except
      // near the ends of the text.
      if (vk == VK_PRIOR || vk == VK_NEXT)
        st->top_line = std::clamp(st->top_line + (nl - li), 0,
                                  std::max(0, int(st->starts.size()) - VisibleRows(w)));
      caret = std::min(st->starts[size_t(nl)] + col, LineEnd(w, st, nl));
      break;
    }
    case VK_DELETE:
      if (Style(w) & ES_READONLY) return;
      if (s0 != s1)
        DeleteRange(w, st, s0, s1);
      else
        DeleteRange(w, st, caret, Step(w, caret, 1));
      return;
    default:
      return;
  }
  st->caret = caret;
  // With Shift the anchor stays, and the selection stretches to the new caret.
  if (!shift) st->anchor = caret;
  EnsureVisible(w, st);
  WsInvalidate(w);
}

void Char(Hwnd w, EditState* st, uint8_t ch) {
  uint32_t style = Style(w);
  bool ro = style & ES_READONLY;
  int s0 = std::min(st->anchor, st->caret), s1 = std::max(st->anchor, st->caret);
  // Handled before the read-only test, so a report can be selected as a whole.
  if (ch == 1) {  // Ctrl+A selects everything
    st->anchor = 0;
    st->caret = int(Text(w).size());
    EnsureVisible(w, st);
    WsInvalidate(w);
    return;
  }
  if (ro) return;
  if (ch == 8) {
    if (s0 != s1)
      DeleteRange(w, st, s0, s1);
    else
      DeleteRange(w, st, Step(w, st->caret, -1), st->caret);
    return;
  }
  if (ch == '\r') {
    if (Multi(w)) Insert(w, st, "\r\n");
    return;
  }
  if (ch == '\t') {
    if (Multi(w)) Insert(w, st, "\t");
    return;
  }
  if (ch < 32 || ch == 127) return;
  // The digit and case styles act on typed characters only; EM_REPLACESEL calls Insert directly,
  // and WM_SETTEXT does not pass through here.
  if ((style & ES_NUMBER) && !(ch >= '0' && ch <= '9')) return;
  Insert(w, st, std::string(1, char(ConvertCase(ch, style))));
}

void Scroll(Hwnd w, EditState* st, bool vert, uintptr_t wp) {
  uint16_t code = LoWord(wp);
  int rows = VisibleRows(w);
  if (vert) {
    int n = int(st->starts.size());
    int top = 0;
    if (!WsScrollTarget(code, st->top_line, 1, rows, HiWord(wp), 0, n, &top)) return;
    st->top_line = std::clamp(top, 0, std::max(0, n - rows));
  } else {
    int page = WsGetClientRect(w).right;
    int step = FontMetrics(ControlFont(w)).ave_char_width;
    int left = 0, mn = 0, mx = 0;
    // Reuses the range that UpdateBars stored, which saves measuring all lines again.
    WsGetScrollRange(w, SB_HORZ, &mn, &mx);
    if (!WsScrollTarget(code, st->left_px, step, page, HiWord(wp), 0, mx, &left)) return;
    // The last position shows the end of the range: a maximum of 504 and a page of 200 allow up to
    // 305.
    st->left_px = std::clamp(left, 0, std::max(0, mx - page + 1));
  }
  // EnsureVisible is left out on purpose of the scroll: it would pull the view straight back to
  // the caret.
  UpdateBars(w, st);
  WsInvalidate(w);
}

}  // namespace

intptr_t EditProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  EditState* st = StateOf(w);
  if (!st && msg != WM_NCCREATE) return WsDefWindowProc(w, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE: {
      auto* s = new EditState();
      WsSetWindowLong(w, 0, reinterpret_cast<intptr_t>(s));
      // Needed even for a single-line field, so that starts is never empty.
      Lines(w, s);
      return 1;
    }
    case WM_NCDESTROY:
      delete st;
      WsSetWindowLong(w, 0, 0);
      return 0;
    case WM_CREATE:
    case WM_SIZE:
      if (Multi(w)) Lines(w, st);
      EnsureVisible(w, st);
      return 0;
    case WM_PAINT:
      Paint(w, st, reinterpret_cast<Canvas*>(wp));
      return 0;
    case WM_ERASEBKGND:
      // Paint fills the background itself, so erasing it separately is unnecessary.
      return 1;
    case EM_SETLONGTEXT:
      // The length comes in wp, and a null pointer is accepted only with length 0. A refusal
      // returns 0 and keeps the old text.
      if (!Multi(w) || !(Style(w) & ES_READONLY) || wp > kEditLongTextMax || (wp && !lp)) return 0;
      // Assigned directly, so neither the typing limit nor kMaxText cuts it. The fall-through then
      // shares the reset of caret, scrolling and line table.
      Text(w).assign(reinterpret_cast<const char*>(lp), wp);
      [[fallthrough]];
    case WM_SETTEXT: {
      // The default procedure stores the new text, which must happen before the lines are counted
      // and measured.
      if (msg == WM_SETTEXT) WsDefWindowProc(w, msg, wp, lp);
      // Old offsets could lie beyond the end of the new text.
      st->anchor = st->caret = 0;
      st->first = st->top_line = st->left_px = 0;
      st->modified = false;
      if (Multi(w)) Lines(w, st);
      EnsureVisible(w, st);
      WsInvalidate(w);
      if (!Multi(w)) {
        NotifyParent(w, EN_UPDATE);
        NotifyParent(w, EN_CHANGE);
      }
      return 1;
    }
    case WM_SETFONT:
      // The new font must be stored first, because EnsureVisible measures with it.
      WsDefWindowProc(w, msg, wp, lp);
      EnsureVisible(w, st);
      return 0;
    case WM_SETFOCUS:
      st->focused = true;
      WsInvalidate(w);
      NotifyParent(w, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      st->focused = false;
      if (st->selecting) WsReleaseCapture();
      st->selecting = false;
      WsInvalidate(w);
      NotifyParent(w, EN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      WsInvalidate(w);
      return 0;
    case WM_KEYDOWN:
      KeyDown(w, st, uint32_t(wp));
      return 0;
    case WM_CHAR:
      Char(w, st, uint8_t(wp));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (WsGetFocus() != w) WsSetFocus(w);
      // Changing the focus runs other handlers, which may destroy this window; st would then point
      // to freed memory.
      if (!StateOf(w)) return 0;
      int pos = PosFromPoint(w, st, LParamX(lp), LParamY(lp));
      // Selects the stretch between blanks or line breaks around the point: in "ab cd", position 4
      // gives [3, 5).
      if (msg == WM_LBUTTONDBLCLK) {
        const std::string& t = Text(w);
        int a = pos, b = pos;
        while (a > 0 && t[size_t(a) - 1] != ' ' && t[size_t(a) - 1] != '\n') a--;
        while (b < int(t.size()) && t[size_t(b)] != ' ' && t[size_t(b)] != '\r' &&
               t[size_t(b)] != '\n')
          b++;
        st->anchor = a;
        st->caret = b;
      } else {
        st->caret = pos;
        if (!(wp & MK_SHIFT)) st->anchor = pos;
        // Mouse moves extend the selection only while this is set, and the capture keeps them
        // coming when the pointer leaves the control.
        st->selecting = true;
        WsSetCapture(w);
      }
      EnsureVisible(w, st);
      WsInvalidate(w);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (st->selecting) {
        st->caret = PosFromPoint(w, st, LParamX(lp), LParamY(lp));
        EnsureVisible(w, st);
        WsInvalidate(w);
      }
      return 0;
    case WM_LBUTTONUP:
      if (st->selecting) {
        st->selecting = false;
        WsReleaseCapture();
      }
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      if (Multi(w)) Scroll(w, st, msg == WM_VSCROLL, wp);
      return 0;
    case WM_MOUSEWHEEL:
      if (Multi(w)) {
        // A notch is 120 units and scrolls three lines, so -240 moves six lines down. The division
        // drops anything short of a full notch.
        int notches = int16_t(HiWord(wp)) / 120;
        st->top_line = std::clamp(st->top_line - 3 * notches, 0,
                                  std::max(0, int(st->starts.size()) - VisibleRows(w)));
        UpdateBars(w, st);
        WsInvalidate(w);
        return 0;
      }
      break;
    case EM_GETSEL: {
      int s0 = std::min(st->anchor, st->caret), s1 = std::max(st->anchor, st->caret);
      if (wp) *reinterpret_cast<int*>(wp) = s0;
      if (lp) *reinterpret_cast<int*>(lp) = s1;
      // The packed result has 16 bits for each end; in a longer report only the two pointers give
      // the full offsets.
      return intptr_t(MakeWParam(uint16_t(s0), uint16_t(s1)));
    }
    case EM_SETSEL: {
      int len = int(Text(w).size());
      intptr_t a = intptr_t(wp), b = lp;
      // A start of -1 removes the selection and leaves the caret where it is.
      if (a == -1) {
        st->anchor = st->caret;
      } else {
        // A negative or too large end means the end of the text, so (0, -1) selects everything. A
        // start above the end is allowed: (5, 2) puts the caret at 2.
        if (b < 0 || b > len) b = len;
        st->anchor = int(std::clamp<intptr_t>(a, 0, len));
        st->caret = int(b);
      }
      EnsureVisible(w, st);
      WsInvalidate(w);
      return 0;
    }
    case EM_REPLACESEL: {
      const char* s = reinterpret_cast<const char*>(lp);
      // The scan stops at kMaxText bytes. Insert applies the limit, but the read-only style is not
      // consulted here.
      if (s) Insert(w, st, std::string(s, strnlen(s, kMaxText)));
      return 0;
    }
    case EM_LIMITTEXT:
      // Zero asks for the maximum. Text already longer than the new limit is not cut; it only
      // leaves no room for more.
      st->limit = (wp == 0 || wp > kMaxText) ? int(kMaxText) : int(wp);
      return 0;
    case EM_GETLIMITTEXT:
      return st->limit;
    case EM_SETREADONLY: {
      uint32_t s = Style(w);
      WsSetWindowLong(w, GWL_STYLE, wp ? (s | ES_READONLY) : (s & ~ES_READONLY));
      return 1;
    }
    case EM_SETPASSWORDCHAR: {
      uint32_t s = Style(w);
      // Turning the style off keeps the last character chosen; the style bit alone decides whether
      // Display masks the text.
      if (wp) st->pw = char(wp);
      WsSetWindowLong(w, GWL_STYLE, wp ? (s | ES_PASSWORD) : (s & ~ES_PASSWORD));
      // Masked and plain text differ in width, so the visible part must be worked out again.
      EnsureVisible(w, st);
      return 0;
    }
    case EM_GETMODIFY:
      return st->modified ? 1 : 0;
    case EM_SETMODIFY:
      st->modified = wp != 0;
      return 0;
    case EM_GETLINECOUNT:
      return Multi(w) ? intptr_t(st->starts.size()) : 1;
    case EM_GETFIRSTVISIBLELINE:
      // The single-line answer is a byte offset, not a line number.
      return Multi(w) ? st->top_line : st->first;
    case EM_LINESCROLL:
      if (Multi(w)) {
        st->top_line = std::clamp(st->top_line + int(lp), 0,
                                  std::max(0, int(st->starts.size()) - VisibleRows(w)));
        st->left_px = std::max(
            0, st->left_px + int(intptr_t(wp)) * FontMetrics(ControlFont(w)).ave_char_width);
        UpdateBars(w, st);
        WsInvalidate(w);
      }
      return 1;
    case EM_SCROLLCARET:
      EnsureVisible(w, st);
      WsInvalidate(w);
      return 1;
  }
  return WsDefWindowProc(w, msg, wp, lp);
}

}  // namespace tl
