// The window stack, window creation and placement, scrolling, screen size,
// control texts and the class registry.
//
// Invariants:
//  1. order[0..depth) holds distinct slot numbers of used slots; order[depth
//     - 1] is the current window. A slot is used exactly when it is listed.
//  2. A window appears in the stack at most once.
//  3. The stack is consistent before any message is sent (a handler may use
//     it again).
#include "ui/window.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "ui/font.h"
#include "ui/internal.h"

namespace tl {

namespace {

// A slot is free when hwnd is 0, which is what WindowPush looks for. value and show stay with the
// slot when the window changes its place in the stack.
struct Slot {
  Hwnd hwnd;
  int16_t value;
  int16_t show;
};

// Reordering moves only the bytes of order, never the slots: with order {2, 0} and depth 2, slot 2
// is the bottom window and slot 0 the current one.
struct Stack {
  Slot slots[kWindowStackSlots];
  uint8_t order[kWindowStackSlots];
  int depth;
};

Stack g_stack = {};
PixelSize g_fixed = {0, 0};

struct ClassRec {
  std::string name;    // as asked for
  std::string actual;  // as registered with the window system
  WndProc proc;
};
std::vector<ClassRec> g_classes;
constexpr size_t kMaxClasses = 256;

// Returns the position in order, not the slot number, so callers reach the slot through order[i].
// A position goes stale once the stack changes.
int Find(Hwnd w) {
  if (!w) return -1;
  for (int i = 0; i < g_stack.depth; i++)
    if (g_stack.slots[g_stack.order[i]].hwnd == w) return i;
  return -1;
}

// Enables and focuses the current window, unless the focus is already
// inside it.
void FocusTop() {
  if (g_stack.depth == 0) return;
  Hwnd top = g_stack.slots[g_stack.order[g_stack.depth - 1]].hwnd;
  WsEnableWindow(top, true);
  Hwnd focus = WsGetFocus();
  // A control inside the window may hold the focus; focusing the window itself would take it away
  // from that control.
  if (focus && WsGetTopLevel(focus) == top) return;
  WsSetFocus(top);
}

// Sends no message itself. WindowPop and Purge call FocusTop only once the order is closed up and
// depth lowered, because focusing can run handlers that use the stack.
void RemoveAt(int i) {
  uint8_t slot = g_stack.order[i];
  g_stack.slots[slot] = Slot{0, 0, 0};
  for (int k = i; k + 1 < g_stack.depth; k++) g_stack.order[k] = g_stack.order[k + 1];
  g_stack.depth--;
}

// Drops windows that were destroyed without leaving the stack.
void Purge() {
  bool top_gone = false;
  // Going from the top down, a removal shifts only entries already checked. If the two topmost of
  // three windows are dead, each is at depth - 1 when reached, so top_gone is set; a dead window
  // under a live top leaves the focus alone.
  for (int i = g_stack.depth - 1; i >= 0; i--) {
    if (WsIsWindow(g_stack.slots[g_stack.order[i]].hwnd)) continue;
    if (i == g_stack.depth - 1) top_gone = true;
    RemoveAt(i);
  }
  if (top_gone) FocusTop();
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
         });
}

}  // namespace

std::string UiClassFor(const std::string& name, WndProc proc) {
  if (name.empty()) return std::string();
  for (const ClassRec& c : g_classes)
    if (SameName(c.name, name) && c.proc == proc && WsClassExists(c.actual)) return c.actual;
  if (g_classes.size() >= kMaxClasses) return std::string();
  std::string actual = name;
  // With "Report" taken, the names tried are "Report#2", "Report#3" and so on up to "Report#1000";
  // when that is taken too, the empty string tells WindowCreate to give up.
  for (int n = 2; WsClassExists(actual); n++) {
    if (n > 1000) return std::string();
    actual = name + "#" + std::to_string(n);
  }
  WndClass wc{actual, CS_HREDRAW | CS_VREDRAW, proc, WsGetSysColor(COLOR_BTNFACE), 0};
  if (!WsRegisterClass(wc)) return std::string();
  g_classes.push_back(ClassRec{name, actual, proc});
  return actual;
}

void WindowPush(Hwnd w, int16_t value) {
  if (!w) return;
  int i = Find(w);
  if (i >= 0) {
    uint8_t slot = g_stack.order[i];
    // With order 3, 5, 7 and i = 0 the result is 5, 7, 3. The slot keeps its show state; only
    // value is replaced.
    for (int k = i; k + 1 < g_stack.depth; k++) g_stack.order[k] = g_stack.order[k + 1];
    g_stack.order[g_stack.depth - 1] = slot;
    g_stack.slots[slot].value = value;
    return;
  }
  if (g_stack.depth >= kWindowStackSlots) return;
  // depth is below the limit here, so by invariant 1 at least one slot is free.
  for (uint8_t s = 0; s < kWindowStackSlots; s++) {
    if (g_stack.slots[s].hwnd) continue;
    g_stack.slots[s] = Slot{w, value, 0};
    g_stack.order[g_stack.depth++] = s;
    return;
  }
}

int WindowPop(Hwnd w) {
  int i = Find(w);
  if (i >= 0) {
    // Must be read before RemoveAt, which lowers depth. Closing a window further down leaves the
    // focus where it is.
    bool was_top = i == g_stack.depth - 1;
    RemoveAt(i);
    if (was_top) FocusTop();
  }
  return g_stack.depth == 0 ? 1 : 0;
}

// More than a getter: purging can enable and focus a window, and so run handlers.
Hwnd WindowCurrent() {
  Purge();
  return g_stack.depth ? g_stack.slots[g_stack.order[g_stack.depth - 1]].hwnd : 0;
}

int16_t WindowValue(Hwnd w) {
  int i = Find(w);
  return i >= 0 ? g_stack.slots[g_stack.order[i]].value : int16_t(-1);
}

bool WindowInStack(Hwnd w) { return Find(w) >= 0; }

int WindowDepth() {
  Purge();
  return g_stack.depth;
}

Hwnd WindowAt(int i) {
  if (i < 0 || i >= g_stack.depth) return 0;
  return g_stack.slots[g_stack.order[i]].hwnd;
}

Status WindowShow(int command) {
  Hwnd top = WindowCurrent();
  if (!top) return BADINPUTDATA;
  Slot& s = g_stack.slots[g_stack.order[g_stack.depth - 1]];
  switch (command) {
    case 1:
      s.show = 0;
      break;
    case 2:
      WsShowWindow(top, SW_SHOWNORMAL);
      break;
    case -1:
      // A fixed screen size is a window of its own size: never maximised.
      WsShowWindow(top, s.show == 4 && !ScreenHasFixedSize() ? SW_SHOWMAXIMIZED : SW_SHOW);
      WsUpdateWindow(top);
      break;
    default:
      s.show = int16_t(command);
  }
  return 0;
}

int16_t WindowShowState() {
  if (!WindowCurrent()) return 0;
  return g_stack.slots[g_stack.order[g_stack.depth - 1]].show;
}

Hwnd WindowCreate(DynString class_name, DynString title, uint32_t style, int x, int y, int width,
                  int height, WndProc proc) {
  if (StrIsError(class_name) || StrIsError(title) || !WsStarted()) return 0;
  std::string cls = UiClassFor(std::string(StrView(class_name)), proc);
  if (cls.empty()) return 0;
  Hwnd owner = WindowCurrent();
  bool disabled = false;
  // Only an owner that is enabled now is disabled and noted, so a failed creation does not enable
  // a window that was already disabled before the call.
  if ((style & kWsModal) && owner && WsIsWindowEnabled(owner)) {
    WsEnableWindow(owner, false);
    disabled = true;
  }
  style &= ~kWsModal;
  Hwnd w = WsCreateWindow(WS_EX_DLGMODALFRAME, cls, std::string(StrView(title)), style, x, y,
                          width == -1 ? CW_USEDEFAULT : width,
                          height == -1 ? CW_USEDEFAULT : height, owner, 0);
  if (!w) {
    if (disabled) WsEnableWindow(owner, true);
    return 0;
  }
  // On success the owner stays disabled; FocusTop enables it when WindowPop or Purge takes this
  // window off the top.
  WindowPush(w, kPlainWindow);
  return w;
}

Status WindowPlace(int x, int y, int width, int height) {
  Hwnd w = WindowCurrent();
  if (!w) return BADINPUTDATA;
  Rect wr = WsGetWindowRect(w);
  if (width == -1) {
    width = wr.Width();
    height = wr.Height();
  }
  PixelSize scr = ScreenSize(0);
  if (x == 0) {
    x = (scr.width - width) / 2;
    y = (scr.height - height) / 2;
  } else if (x == -1) {
    // The screen's far edge is applied first and 0 last, so an oversized window lands at 0 rather
    // than at a negative position. On a screen 1024 wide, a window 300 wide at 900 moves to 724.
    x = std::max(0, std::min(wr.left, scr.width - width));
    y = std::max(0, std::min(wr.top, scr.height - height));
  }
  PixelSize cell = CellSize();
  // A window that does not fit is cut to the screen and scrolls instead, so
  // that its bars can be reached.
  int excess_w = width - scr.width, excess_h = height - scr.height;
  // On a screen 800 wide with cells 8 wide, a width of 808 gets no bar, as the excess 8 is not
  // above 8; 809 does, with range 0 to 9.
  bool hbar = excess_w > cell.width, vbar = excess_h > cell.height;
  if (hbar) {
    width = scr.width;
    x = 0;
    WsShowScrollBar(w, SB_HORZ, true);
    WsSetScrollRange(w, SB_HORZ, 0, excess_w, true);
  } else if (WsGetWindowLong(w, GWL_STYLE) & WS_HSCROLL) {
    WsShowScrollBar(w, SB_HORZ, false);
  }
  if (vbar) {
    height = scr.height;
    y = 0;
    WsShowScrollBar(w, SB_VERT, true);
    WsSetScrollRange(w, SB_VERT, 0, excess_h, true);
  } else if (WsGetWindowLong(w, GWL_STYLE) & WS_VSCROLL) {
    WsShowScrollBar(w, SB_VERT, false);
  }
  WsSetWindowPos(w, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return 0;
}

void WindowScroll(Hwnd w, int bar, uint16_t code, int track) {
  if (!WsIsWindow(w) || (bar != SB_HORZ && bar != SB_VERT)) return;
  int lo = 0, hi = 0;
  if (!WsGetScrollRange(w, bar, &lo, &hi)) return;
  PixelSize cell = CellSize();
  int page = bar == SB_HORZ ? cell.width : cell.height;
  int old = WsGetScrollPos(w, bar), pos = old;
  if (!WsScrollTarget(code, old, 2, page, track, lo, hi, &pos)) return;
  // std::clamp needs a lower bound that is not above the upper one, hence the inner max for a
  // reversed range.
  pos = std::clamp(pos, lo, std::max(lo, hi));
  if (pos == old) return;
  // The contents move against the position: going from 10 to 30 gives d = -20, which shifts them
  // up or left.
  int d = old - pos;
  WsScrollWindow(w, bar == SB_HORZ ? d : 0, bar == SB_VERT ? d : 0);
  WsSetScrollPos(w, bar, pos, true);
  WsInvalidate(w);
}

PixelSize ScreenSize(Hwnd w) {
  if (w) {
    Rect c = WsGetClientRect(w);
    return PixelSize{c.Width(), c.Height()};
  }
  if (ScreenHasFixedSize()) return g_fixed;
  Rect r = WsWorkArea();
  return PixelSize{r.Width(), r.Height()};
}

void ScreenSetFixedSize(int width, int height) {
  // One dimension of zero or less clears both, so g_fixed is never half set.
  if (width <= 0 || height <= 0) width = height = 0;
  g_fixed = PixelSize{width, height};
}

bool ScreenHasFixedSize() { return g_fixed.width > 0 && g_fixed.height > 0; }

PixelSize FrameSize(int client_width, int client_height, int kind) {
  if (ScreenHasFixedSize()) {
    PixelSize cell = CellSize();
    return PixelSize{client_width + cell.width,
                     client_height + cell.height + WsGetSystemMetrics(SM_CYDLGFRAME)};
  }
  uint32_t style =
      kind == 5 ? (WS_POPUP | WS_CAPTION | WS_SYSMENU) : (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  Rect r{0, 0, client_width, client_height};
  WsAdjustWindowRect(&r, style, WS_EX_DLGMODALFRAME);
  return PixelSize{r.Width(), r.Height()};
}

DynString WindowTextGet(Hwnd control, int max_length) {
  if (max_length < 0) max_length = 383;
  if (max_length > kStrMax) max_length = kStrMax;
  std::string t = WsIsWindow(control) ? WsGetWindowText(control) : std::string();
  uint16_t n = uint16_t(std::min<size_t>(t.size(), size_t(max_length)));
  DynString s = StrAlloc(n);
  if (StrIsError(s)) return s;
  if (n) std::copy_n(t.data(), n, s.data);
  return s;
}

Status WindowTextSet(Hwnd control, DynString text) {
  // Checked before the control, so an error string's own code is returned even when the control is
  // invalid too.
  if (Status c = StrCheck(text)) return c;
  if (!WsIsWindow(control)) return WindowsControlError;
  WsSetWindowText(control, std::string(StrView(text)));
  return 0;
}

void UiReset() {
  g_stack = Stack{};
  g_fixed = PixelSize{0, 0};
  g_classes.clear();
  LoopReset();
  PopupReset();
  PickListReset();
  ControlsReset();
  ButtonsReset();
  FontsReset();
}

}  // namespace tl
