// The window system core: the window table, classes, the message queue and
// input routing, timers, focus and activation, z-order, the frames and the
// composition of the desktop.
//
// Invariants:
//  1. A handle is slot + 1 + 8192 * generation; a slot's generation grows each
//     time it is reused, so a stale handle never names a newer window.
//  2. A live window is either a child (WS_CHILD, parent valid, listed once in the
//     parent's children in creation order) or top-level (listed once in
//     g.ztop, bottom to top, topmost windows above all others).
//  3. The active window is 0 or a live top-level window; the focus window is 0
//     or a live window whose top-level ancestor is the active window.
//  4. Input is routed when it is taken from the queue, never when it is made,
//     so a key that moves the focus sends the next keys to the new focus.
//  5. Input for a window whose top-level window (or itself) is disabled is
//     dropped: a disabled owner refuses input while its modal child is open.
//  6. At most one WM_TIMER per timer waits in the queue; timers fire only when
//     the queue is empty.
//  7. Nothing is drawn outside a composition: g.draw is rebuilt from scratch by
//     WsRender, which sends WM_ERASEBKGND and WM_PAINT to every visible window,
//     bottom to top, parents before children.
//  8. Window texts never exceed kMaxText bytes (but a read-only multi-line
//     EDIT's report, EM_SETLONGTEXT in ws_edit.cpp).
//
// Life of a window slot:
//
//     free --WsCreateWindow--> creating --WM_NCCREATE/WM_CREATE ok--> live
//      ^                           |refused                              |
//      |                           v                                     |
//      +------WM_NCDESTROY---- destroying <------WsDestroyWindow---------+
//
// Life of the input (see ws_script.cpp for the script's own states):
//
//     queue empty --backend input / due timer / script command--> messages
//     script ended or failed, or headless without a script --> WM_QUIT forever
#include "platform/ws.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/ws_internal.h"

namespace tl {
namespace {

constexpr int kMaxWindows = 4096;
constexpr uint32_t kGenUnit = 8192;
constexpr int kMaxExtra = 16;
constexpr uint64_t kDoubleClickMs = 500;

struct Window {
  uint32_t gen = 0;
  bool used = false;
  bool destroying = false;
  int cls = -1;
  WndProc proc = nullptr;
  uint32_t style = 0, exstyle = 0;
  Hwnd parent = 0, owner = 0;
  std::vector<Hwnd> children;
  Rect rect{0, 0, 0, 0};  // parent's client coordinates (desktop for top-level)
  Rect restore{0, 0, 0, 0};
  std::string text;
  int id = 0;
  FontId font = 0;
  intptr_t userdata = 0;
  intptr_t extra[kMaxExtra] = {};
  ScrollInfo sb[2];
  Hwnd pending_focus = 0;  // top-level: a focus asked for while it was hidden
};

struct ClassRec {
  WndClass wc;
};

struct Timer {
  Hwnd hwnd;
  uintptr_t id;
  uint32_t ms;
  TimerProc proc;
  uint64_t due;
  bool pending;
};

// A queued message; raw input is routed when taken (invariant 4).
struct QItem {
  Msg m;
  bool raw;
};

enum NcTrack { kNcNone, kNcClose, kNcScroll, kNcThumb };

struct State {
  bool started = false;
  const Backend* be = nullptr;
  int width = 0, height = 0;
  std::vector<Window> wins;
  std::vector<ClassRec> classes;
  std::vector<Hwnd> ztop;
  std::deque<QItem> queue;
  bool quit_pending = false;
  int quit_code = 0;
  Hwnd focus = 0, active = 0, capture = 0;
  Point cursor{0, 0};
  uint8_t keys[256] = {};
  bool inj_shift = false, inj_ctrl = false, inj_alt = false;
  uint32_t mouse_buttons = 0;  // MK_* as injected
  std::vector<Timer> timers;
  uintptr_t next_timer_id = 0x7F00;
  ClockFn clock = nullptr;
  void* clock_ctx = nullptr;
  uint64_t virtual_now = 0;
  bool dirty = true;
  bool rendering = false;
  DrawList draw;
  Hwnd last_down = 0;
  uint64_t last_down_time = 0;
  Point last_down_pt{0, 0};
  bool peek_fed = false;
  // Frame tracking (close box, scroll bars).
  NcTrack nc = kNcNone;
  Hwnd nc_win = 0;
  int nc_bar = 0;
  uint16_t nc_code = 0;
  int nc_grab = 0;  // thumb: the position dragged to
  int cascade = 0;
};

State g;

// ---- Handles ---------------------------------------------------------------

Window* Get(Hwnd h) {
  if (!g.started || h == 0) return nullptr;
  uint32_t slot = h % kGenUnit;
  if (slot == 0 || slot > uint32_t(kMaxWindows)) return nullptr;
  Window& w = g.wins[slot - 1];
  if (!w.used || w.gen != h / kGenUnit) return nullptr;
  return &w;
}

Hwnd HandleOf(const Window* w) {
  uint32_t slot = uint32_t(w - g.wins.data()) + 1;
  return w->gen * kGenUnit + slot;
}

int FindClass(const std::string& name) {
  for (size_t i = 0; i < g.classes.size(); i++) {
    const std::string& n = g.classes[i].wc.name;
    if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
          return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b));
        }))
      return int(i);
  }
  return -1;
}

bool IsTopLevel(const Window* w) { return !(w->style & WS_CHILD); }

// True when a is h or one of h's ancestors.
bool IsAncestorOrSelf(Hwnd a, Hwnd h) {
  for (Window* w = Get(h); w; w = Get(w->parent)) {
    if (HandleOf(w) == a) return true;
    if (IsTopLevel(w)) break;
  }
  return false;
}

// ---- Geometry ---------------------------------------------------------------

bool HasVBar(const Window* w) { return (w->style & WS_VSCROLL) && !w->sb[SB_VERT].hidden; }
bool HasHBar(const Window* w) { return (w->style & WS_HSCROLL) && !w->sb[SB_HORZ].hidden; }
bool IsScrollBarControl(const Window* w) {
  return w->cls >= 0 && g.classes[w->cls].wc.name == "SCROLLBAR";
}

Rect ClientRectDesktop(const Window* w);

// Desktop position of the window's own rectangle.
Rect WindowRectDesktop(const Window* w) {
  if (IsTopLevel(w)) return w->rect;
  const Window* p = Get(w->parent);
  if (!p) return w->rect;
  Rect pc = ClientRectDesktop(p);
  return RectOffset(w->rect, pc.left, pc.top);
}

// The client area in desktop coordinates.
Rect ClientRectDesktop(const Window* w) {
  Rect wr = WindowRectDesktop(w);
  Rect in = NcInsets(w->style, w->exstyle);
  Rect c{wr.left + in.left, wr.top + in.top, wr.right - in.right, wr.bottom - in.bottom};
  if (!IsScrollBarControl(w)) {
    if (HasVBar(w)) c.right -= kScrollSize;
    if (HasHBar(w)) c.bottom -= kScrollSize;
  }
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

void MarkDirty() { g.dirty = true; }

// ---- Z-order and activation --------------------------------------------------

void ZRemove(Hwnd h) { g.ztop.erase(std::remove(g.ztop.begin(), g.ztop.end(), h), g.ztop.end()); }

// Puts h on top of its layer, then its visible owned windows above it.
void ZRaise(Hwnd h, int depth = 0) {
  Window* w = Get(h);
  if (!w || !IsTopLevel(w) || depth > 64) return;
  ZRemove(h);
  bool topmost = w->exstyle & WS_EX_TOPMOST;
  size_t pos = g.ztop.size();
  if (!topmost) {
    pos = 0;
    while (pos < g.ztop.size() && !(Get(g.ztop[pos])->exstyle & WS_EX_TOPMOST)) pos++;
  }
  g.ztop.insert(g.ztop.begin() + long(pos), h);
  std::vector<Hwnd> owned;
  for (Hwnd t : g.ztop)
    if (Get(t)->owner == h) owned.push_back(t);
  for (Hwnd t : owned) ZRaise(t, depth + 1);
  MarkDirty();
}

bool CanActivate(const Window* w) {
  return w && IsTopLevel(w) && !w->destroying && (w->style & WS_VISIBLE) &&
         !(w->style & WS_DISABLED) && !(w->exstyle & WS_EX_NOACTIVATE);
}

void SetFocusRaw(Hwnd h);
Hwnd TakePendingFocus(Hwnd top);

void SetActive(Hwnd h, uintptr_t how) {
  if (h == g.active) return;
  Hwnd old = g.active;
  g.active = h;
  if (Get(old)) WsSendMessage(old, WM_ACTIVATE, WA_INACTIVE, intptr_t(h));
  if (g.active != h) return;  // the old window's handler moved the activation on
  if (Get(h)) {
    ZRaise(h);
    WsSendMessage(h, WM_ACTIVATE, how, intptr_t(old));
    // A procedure that keeps WM_ACTIVATE to itself still gets the focus it
    // asked for while hidden.
    if (g.active == h && !(g.focus && IsAncestorOrSelf(h, g.focus)))
      if (Hwnd pending = TakePendingFocus(h)) SetFocusRaw(pending);
  }
  // Invariant 3: the focus belongs to the active window.
  if (g.active == h && g.focus && !IsAncestorOrSelf(h, g.focus)) SetFocusRaw(0);
  MarkDirty();
}

// Activates the owner when it can be, else the top-most window that can.
void ActivateNext(Hwnd leaving, Hwnd owner) {
  Window* o = Get(owner);
  if (o && CanActivate(o) && HandleOf(o) != leaving) {
    SetActive(HandleOf(o), WA_ACTIVE);
    return;
  }
  for (auto it = g.ztop.rbegin(); it != g.ztop.rend(); ++it) {
    if (*it != leaving && CanActivate(Get(*it))) {
      SetActive(*it, WA_ACTIVE);
      return;
    }
  }
  SetActive(0, WA_ACTIVE);
}

// The focus a hidden top-level window was asked to give one of its controls,
// when that control can still take it; forgotten once taken.
Hwnd TakePendingFocus(Hwnd top) {
  Window* t = Get(top);
  if (!t) return 0;
  Hwnd p = t->pending_focus;
  t->pending_focus = 0;
  Window* w = Get(p);
  if (!w || w->destroying || !IsAncestorOrSelf(top, p) || !EffectivelyEnabled(p)) return 0;
  return p;
}

void SetFocusRaw(Hwnd h) {
  Hwnd old = g.focus;
  if (old == h) return;
  g.focus = h;
  if (Get(old)) WsSendMessage(old, WM_KILLFOCUS, h, 0);
  if (h && g.focus == h && Get(h)) WsSendMessage(h, WM_SETFOCUS, old, 0);
  MarkDirty();
}

// ---- Queue ------------------------------------------------------------------

uint64_t Now() {
  if (g.clock) return g.clock(g.clock_ctx);
  if (g.be && g.be->now) return g.be->now();
  return g.virtual_now;
}

void Push(const Msg& m, bool raw, bool front = false) {
  QItem q{m, raw};
  if (front)
    g.queue.push_front(q);
  else
    g.queue.push_back(q);
}

Msg MakeMsg(Hwnd h, uint32_t msg, uintptr_t wp, intptr_t lp) {
  return Msg{h, msg, wp, lp, Now(), g.cursor};
}

void FireTimers() {
  if (!g.queue.empty() || g.timers.empty()) return;
  uint64_t now = Now();
  for (Timer& t : g.timers) {
    if (t.pending || now < t.due) continue;
    t.pending = true;
    t.due = now + t.ms;
    Push(MakeMsg(t.hwnd, WM_TIMER, t.id, intptr_t(reinterpret_cast<uintptr_t>(t.proc))), false);
  }
}

int64_t NextTimerDelay() {
  if (g.timers.empty()) return -1;
  uint64_t now = Now(), best = UINT64_MAX;
  for (const Timer& t : g.timers)
    if (!t.pending) best = std::min(best, t.due);
  if (best == UINT64_MAX) return -1;
  return best <= now ? 0 : int64_t(best - now);
}

// Which frame part of a top-level or child window a desktop point is in.
uintptr_t NcHit(const Window* w, Point p, Rect* bar_rect, int* bar) {
  Rect wr = WindowRectDesktop(w);
  if (!wr.Contains(p.x, p.y)) return HTNOWHERE;
  Rect in = NcInsets(w->style, w->exstyle);
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    Rect cap{wr.left + in.left, wr.top + in.top - kCaptionHeight, wr.right - in.right,
             wr.top + in.top};
    if (cap.Contains(p.x, p.y)) {
      Rect close{cap.right - kCaptionHeight + 3, cap.top + 3, cap.right - 3, cap.bottom - 3};
      if ((w->style & WS_SYSMENU) && close.Contains(p.x, p.y)) return HTCLOSE;
      return HTCAPTION;
    }
  }
  Rect c = ClientRectDesktop(w);
  if (c.Contains(p.x, p.y)) return HTCLIENT;
  if (!IsScrollBarControl(w)) {
    Rect inner{wr.left + in.left, wr.top + in.top, wr.right - in.right, wr.bottom - in.bottom};
    if (HasVBar(w)) {
      Rect r{c.right, inner.top, inner.right, c.bottom};
      if (r.Contains(p.x, p.y)) {
        if (bar_rect) *bar_rect = r;
        if (bar) *bar = SB_VERT;
        return HTVSCROLL;
      }
    }
    if (HasHBar(w)) {
      Rect r{inner.left, c.bottom, c.right, inner.bottom};
      if (r.Contains(p.x, p.y)) {
        if (bar_rect) *bar_rect = r;
        if (bar) *bar = SB_HORZ;
        return HTHSCROLL;
      }
    }
  }
  return HTBORDER;
}

Hwnd DeepestAt(Hwnd h, Point p) {
  Window* w = Get(h);
  if (!w) return 0;
  if (ClientRectDesktop(w).Contains(p.x, p.y)) {
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
      Window* c = Get(*it);
      if (c && (c->style & WS_VISIBLE) && WindowRectDesktop(c).Contains(p.x, p.y))
        return DeepestAt(*it, p);
    }
  }
  return h;
}

// Routes a raw mouse event (invariants 4 and 5). False when it is dropped.
bool CookMouse(Msg* m) {
  g.cursor = m->pt;
  Point p = m->pt;
  uint32_t msg = m->message;
  bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN;

  // A frame drag in progress gets every mouse event.
  if (g.nc != kNcNone) {
    if (!Get(g.nc_win)) {
      g.nc = kNcNone;
      return false;
    }
    if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP) {
      m->hwnd = g.nc_win;
      m->message = msg == WM_MOUSEMOVE ? WM_NCMOUSEMOVE : WM_NCLBUTTONUP;
      m->wparam = NcHit(Get(g.nc_win), p, nullptr, nullptr);
      m->lparam = MakeLParam(p.x, p.y);
      return true;
    }
    return false;
  }

  Hwnd target = 0;
  if (g.capture && Get(g.capture)) {
    target = g.capture;
  } else {
    target = WsWindowFromPoint(p);
  }
  Hwnd menu = OpenPopupMenu();
  if (menu && down && (!target || WsGetTopLevel(target) != menu)) {
    WsPostMessage(menu, kMsgMenuCancel);
    return false;
  }
  if (!target) return false;
  Window* w = Get(target);
  Window* top = Get(WsGetTopLevel(target));
  if (down || msg == WM_MOUSEWHEEL) {
    if (!top || !EffectivelyEnabled(HandleOf(top))) return false;  // invariant 5
    if (down && HandleOf(top) != g.active && CanActivate(top))
      SetActive(HandleOf(top), WA_CLICKACTIVE);
    w = Get(target);
    if (!w) return false;
  }
  if (!EffectivelyEnabled(target) && target != g.capture) return false;

  if (target != g.capture) {
    Rect br;
    int bar = 0;
    uintptr_t hit = NcHit(w, p, &br, &bar);
    if (hit != HTCLIENT && hit != HTNOWHERE) {
      if (msg == WM_LBUTTONDOWN)
        m->message = WM_NCLBUTTONDOWN;
      else if (msg == WM_LBUTTONUP)
        m->message = WM_NCLBUTTONUP;
      else if (msg == WM_MOUSEMOVE)
        m->message = WM_NCMOUSEMOVE;
      else
        return false;
      m->hwnd = target;
      m->wparam = hit;
      m->lparam = MakeLParam(p.x, p.y);
      return true;
    }
  }
  Rect c = ClientRectDesktop(w);
  m->hwnd = target;
  if (msg == WM_MOUSEWHEEL) {
    m->lparam = MakeLParam(p.x, p.y);
    return true;
  }
  m->lparam = MakeLParam(p.x - c.left, p.y - c.top);
  m->wparam = g.mouse_buttons | (g.keys[VK_SHIFT] & 0x80 ? MK_SHIFT : 0) |
              (g.keys[VK_CONTROL] & 0x80 ? MK_CONTROL : 0);
  if (msg == WM_LBUTTONDOWN) {
    uint64_t now = m->time;
    bool dbl = target == g.last_down && now - g.last_down_time <= kDoubleClickMs &&
               std::abs(p.x - g.last_down_pt.x) <= 4 && std::abs(p.y - g.last_down_pt.y) <= 4 &&
               w->cls >= 0 && (g.classes[w->cls].wc.style & CS_DBLCLKS);
    if (dbl) {
      m->message = WM_LBUTTONDBLCLK;
      g.last_down = 0;
    } else {
      g.last_down = target;
      g.last_down_time = now;
      g.last_down_pt = p;
    }
  }
  return true;
}

// Routes a raw key or character to the focus (invariant 4).
bool CookKey(Msg* m) {
  if (m->message == WM_KEYDOWN || m->message == WM_KEYUP) {
    uint32_t vk = uint32_t(m->wparam) & 0xFF;
    g.keys[vk] = m->message == WM_KEYDOWN ? 0x80 : 0;
  }
  Hwnd target = g.focus;
  if (!Get(target)) target = g.active;
  if (!Get(target) || !EffectivelyEnabled(target)) return false;
  if (g.active && WsGetTopLevel(target) != g.active) return false;
  m->hwnd = target;
  return true;
}

// Takes (or reads) the next deliverable message. False when the queue is empty.
bool Fetch(Msg* m, bool remove) {
  while (!g.queue.empty()) {
    if (g.queue.front().raw) {
      // Taken off first: routing may run handlers that use the queue.
      QItem q = g.queue.front();
      g.queue.pop_front();
      bool keep = (q.m.message >= WM_KEYDOWN && q.m.message <= WM_SYSKEYUP) ? CookKey(&q.m)
                                                                            : CookMouse(&q.m);
      if (keep) {
        q.raw = false;
        g.queue.push_front(q);
      }
      continue;
    }
    QItem& f = g.queue.front();
    if (f.m.hwnd != 0 && !Get(f.m.hwnd)) {
      g.queue.pop_front();
      continue;
    }
    *m = f.m;
    if (remove) {
      g.queue.pop_front();
      if (m->message == WM_TIMER)
        for (Timer& t : g.timers)
          if (t.hwnd == m->hwnd && t.id == m->wparam) t.pending = false;
    }
    return true;
  }
  return false;
}

void Present() {
  if (g.dirty && g.be && g.be->interactive) WsRender();
}

// True when a message is available (taken into *m) after feeding input.
bool Gather(Msg* m, bool remove) {
  if (Fetch(m, remove)) return true;
  g.be->poll(0);
  FireTimers();
  return Fetch(m, remove);
}

bool QuitMessage(Msg* m, bool remove) {
  if (g.quit_pending) {
    *m = MakeMsg(0, WM_QUIT, uintptr_t(g.quit_code), 0);
    if (remove) g.quit_pending = false;
    return true;
  }
  return false;
}

// Runs the script's next step. A step that ran something but queued nothing
// (an answer, a wait) still wakes the caller with WM_NULL, so that a loop
// re-checks its exit condition before the next command runs.
void Step() {
  if (ScriptStep() && g.queue.empty()) {
    FireTimers();
    if (g.queue.empty()) Push(MakeMsg(0, WM_NULL, 0, 0), false);
  }
}

// The quit that answers every wait once input has ended.
void EndOfInput(Msg* m) {
  if (ScriptLoaded() && !WsScriptFailed() && WaitingBox())
    WsFail("message box \"" + WaitingBoxDescription() +
           "\" is open but the input script ended without an answer");
  *m = MakeMsg(0, WM_QUIT, WsScriptFailed() ? 3 : 0, 0);
}

}  // namespace

// ---- Internal services ---------------------------------------------------------

Rect NcInsets(uint32_t style, uint32_t exstyle) {
  int b = 0;
  if (style & WS_THICKFRAME)
    b = 4;
  else if ((style & WS_DLGFRAME) || (exstyle & WS_EX_DLGMODALFRAME))
    b = 3;
  else if (style & WS_BORDER)
    b = 1;
  int e = 0;
  if (exstyle & WS_EX_CLIENTEDGE) e += 2;
  if (exstyle & WS_EX_STATICEDGE) e += 1;
  int cap = (style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
  return Rect{b + e, b + e + cap, b + e, b + e};
}

void NotifyParent(Hwnd ctl, uint16_t code) {
  Window* w = Get(ctl);
  if (!w || !Get(w->parent) || IsTopLevel(w)) return;
  WsSendMessage(w->parent, WM_COMMAND, MakeWParam(uint16_t(w->id), code), intptr_t(ctl));
}

FontId ControlFont(Hwnd h) {
  Window* w = Get(h);
  return w && w->font ? w->font : FontStock(SYSTEM_FONT);
}

bool EffectivelyEnabled(Hwnd h) {
  Window* w = Get(h);
  if (!w) return false;
  for (; w; w = Get(w->parent)) {
    if (w->style & WS_DISABLED) return false;
    if (IsTopLevel(w)) break;
  }
  return true;
}

void ControlBackground(Hwnd h, uint32_t msg, Canvas* c, const Rect& r, Color fallback) {
  Window* w = Get(h);
  BrushId br = 0;
  if (w && !IsTopLevel(w) && Get(w->parent))
    br = BrushId(WsSendMessage(w->parent, msg, reinterpret_cast<uintptr_t>(c), intptr_t(h)));
  Color col = br ? BrushColor(br) : kNoColor;
  if (col != kNoColor)
    CanvasFill(c, r, col);
  else if (fallback != kNoColor)
    CanvasFill(c, r, fallback);
}

std::string* WindowTextRef(Hwnd h) {
  Window* w = Get(h);
  return w ? &w->text : nullptr;
}

ScrollInfo* WindowScrollInfo(Hwnd h, int bar) {
  Window* w = Get(h);
  if (!w) return nullptr;
  if (bar == SB_CTL) return IsScrollBarControl(w) ? &w->sb[0] : nullptr;
  if (bar != SB_HORZ && bar != SB_VERT) return nullptr;
  return &w->sb[bar];
}

bool BackendInteractive() { return g.be && g.be->interactive; }

void ClockWait(uint64_t ms) {
  if (!g.started) return;
  if (g.clock || !g.be->now) {
    if (!g.clock) g.virtual_now += ms;
    return;
  }
  uint64_t end = Now() + ms;
  for (uint64_t now = Now(); now < end; now = Now()) g.be->poll(int(end - now));
}

// ---- Start and stop ----------------------------------------------------------

bool WsInit(const WsConfig& cfg, std::string* err) {
  std::string dummy;
  if (!err) err = &dummy;
  if (g.started) {
    *err = "the window system is already started";
    return false;
  }
  std::string name = cfg.backend;
  if (name.empty()) {
    const char* env = std::getenv("TILLORA_BACKEND");
    name = env && *env ? env : "sdl";
  }
  const Backend* be = nullptr;
  if (name == "sdl")
    be = &kBackendSdl;
  else if (name == "headless")
    be = &kBackendHeadless;
  else {
    *err = "unknown window backend \"" + name + "\" (use sdl or headless)";
    return false;
  }
  int w = cfg.width, h = cfg.height;
  if (w < 0 || h < 0 || w > 16384 || h > 16384) {
    *err = "desktop size out of range";
    return false;
  }
  if (!be->open(&w, &h, cfg.title, err)) return false;
  g = State();
  g.be = be;
  g.width = w;
  g.height = h;
  g.wins.resize(kMaxWindows);
  g.started = true;
  if (!DesktopCreate(w, h)) {
    be->close();
    g = State();
    *err = "cannot make the desktop surface";
    return false;
  }
  WsRegisterClass(WndClass{"EDIT", CS_DBLCLKS, EditProc, kNoColor, 1});
  WsRegisterClass(WndClass{"BUTTON", CS_DBLCLKS, ButtonProc, kNoColor, 1});
  WsRegisterClass(WndClass{"STATIC", 0, StaticProc, kNoColor, 1});
  WsRegisterClass(WndClass{"LISTBOX", CS_DBLCLKS, ListBoxProc, kNoColor, 1});
  WsRegisterClass(WndClass{"SCROLLBAR", 0, ScrollBarProc, kNoColor, 1});
  RegisterDialogClasses();
  ScriptReset();
  return true;
}

void WsShutdown() {
  if (!g.started) return;
  WsScriptFinish();
  std::vector<Hwnd> tops = g.ztop;
  for (Hwnd h : tops)
    if (Get(h)) WsDestroyWindow(h);
  ScriptReset();
  DesktopDestroy();
  g.be->close();
  g = State();
}

bool WsStarted() { return g.started; }
const char* WsBackendName() { return g.started ? g.be->name : ""; }
Rect WsWorkArea() { return Rect{0, 0, g.width, g.height}; }

// ---- Classes and windows -------------------------------------------------------

bool WsRegisterClass(const WndClass& wc) {
  if (!g.started || wc.name.empty() || wc.extra < 0 || wc.extra > kMaxExtra) return false;
  if (FindClass(wc.name) >= 0) return false;
  g.classes.push_back(ClassRec{wc});
  return true;
}

bool WsClassExists(const std::string& name) { return g.started && FindClass(name) >= 0; }

Hwnd WsCreateWindow(uint32_t exstyle, const std::string& class_name, const std::string& text,
                    uint32_t style, int x, int y, int w, int h, Hwnd parent, int id,
                    intptr_t param) {
  if (!g.started) return 0;
  int cls = FindClass(class_name);
  if (cls < 0) return 0;
  bool child = style & WS_CHILD;
  Window* pw = Get(parent);
  if (child && !pw) return 0;
  if (pw && pw->destroying) return 0;
  int slot = -1;
  for (int i = 0; i < kMaxWindows; i++)
    if (!g.wins[i].used) {
      slot = i;
      break;
    }
  if (slot < 0) return 0;
  // A plain overlapped window always has a caption.
  if (!child && !(style & WS_POPUP)) style |= WS_CAPTION | WS_CLIPSIBLINGS;

  Window& win = g.wins[slot];
  uint32_t gen = (win.gen + 1) % (UINT32_MAX / kGenUnit);
  if (gen == 0) gen = 1;
  win = Window();
  win.gen = gen;
  win.used = true;
  win.cls = cls;
  win.proc = g.classes[cls].wc.proc ? g.classes[cls].wc.proc : WsDefWindowProc;
  win.style = style & ~WS_VISIBLE;
  win.exstyle = exstyle;
  win.text = text.substr(0, kMaxText);
  win.id = child ? id : 0;
  Hwnd self = HandleOf(&win);
  if (child) {
    win.parent = parent;
    pw->children.push_back(self);
  } else {
    win.owner = pw ? WsGetTopLevel(parent) : 0;
    if (x == CW_USEDEFAULT) {
      x = 40 + 24 * (g.cascade % 10);
      y = 40 + 24 * (g.cascade % 10);
      g.cascade++;
    }
    if (w == CW_USEDEFAULT) {
      w = g.width * 3 / 5;
      h = g.height * 3 / 5;
    }
    ZRaise(self);
  }
  if (x == CW_USEDEFAULT) x = y = 0;
  if (w == CW_USEDEFAULT) w = h = 0;
  if (y == CW_USEDEFAULT) y = 0;
  if (h == CW_USEDEFAULT) h = 0;
  win.rect = Rect{x, y, x + std::max(w, 0), y + std::max(h, 0)};

  CreateStruct cs{
      param, id, parent, w, h, x, y, style, exstyle, win.text.c_str(), class_name.c_str()};
  if (!WsSendMessage(self, WM_NCCREATE, 0, reinterpret_cast<intptr_t>(&cs)) ||
      WsSendMessage(self, WM_CREATE, 0, reinterpret_cast<intptr_t>(&cs)) == -1) {
    WsDestroyWindow(self);
    return 0;
  }
  if (!Get(self)) return 0;
  Rect c = WsGetClientRect(self);
  WsSendMessage(self, WM_SIZE, 0, MakeLParam(c.right, c.bottom));
  if (style & WS_MAXIMIZE)
    WsShowWindow(self, SW_SHOWMAXIMIZED);
  else if (style & WS_VISIBLE)
    WsShowWindow(self, SW_SHOW);
  MarkDirty();
  return Get(self) ? self : 0;
}

namespace {

void SendDestroy(Hwnd h) {
  Window* w = Get(h);
  if (!w) return;
  WsSendMessage(h, WM_DESTROY, 0, 0);
  w = Get(h);
  if (!w) return;
  std::vector<Hwnd> kids = w->children;
  for (Hwnd c : kids)
    if (Get(c)) {
      Get(c)->destroying = true;
      SendDestroy(c);
    }
}

void FreeRec(Hwnd h) {
  Window* w = Get(h);
  if (!w) return;
  std::vector<Hwnd> kids = w->children;
  for (Hwnd c : kids) FreeRec(c);
  WsSendMessage(h, WM_NCDESTROY, 0, 0);
  w = Get(h);
  if (!w) return;
  g.timers.erase(
      std::remove_if(g.timers.begin(), g.timers.end(), [h](const Timer& t) { return t.hwnd == h; }),
      g.timers.end());
  if (g.capture == h) g.capture = 0;
  if (g.nc_win == h) g.nc = kNcNone;
  if (g.focus == h) g.focus = 0;
  if (g.last_down == h) g.last_down = 0;
  if (Window* p = Get(w->parent); p && !IsTopLevel(w))
    p->children.erase(std::remove(p->children.begin(), p->children.end(), h), p->children.end());
  ZRemove(h);
  if (IsTopLevel(w))
    for (Window& o : g.wins)
      if (o.used && o.owner == h) o.owner = 0;
  uint32_t gen = w->gen;
  *w = Window();
  w->gen = gen;
}

}  // namespace

bool WsDestroyWindow(Hwnd h) {
  Window* w = Get(h);
  if (!w) return false;
  if (w->destroying) return true;
  w->destroying = true;
  // Owned windows go first.
  if (IsTopLevel(w)) {
    std::vector<Hwnd> owned;
    for (Hwnd t : g.ztop)
      if (Get(t) && Get(t)->owner == h) owned.push_back(t);
    for (Hwnd t : owned) WsDestroyWindow(t);
  }
  w = Get(h);
  if (!w) return true;
  Hwnd owner = w->owner;
  w->style &= ~WS_VISIBLE;
  if (g.focus && IsAncestorOrSelf(h, g.focus)) SetFocusRaw(0);
  if (g.capture && IsAncestorOrSelf(h, g.capture)) g.capture = 0;
  SendDestroy(h);
  FreeRec(h);
  // The WM_DESTROY handler may have activated another window already.
  if (g.active && !Get(g.active)) {
    g.active = 0;
    ActivateNext(h, owner);
  }
  MarkDirty();
  return true;
}

bool WsIsWindow(Hwnd h) { return Get(h) != nullptr; }

Hwnd WsGetParent(Hwnd h) {
  Window* w = Get(h);
  return w && !IsTopLevel(w) ? w->parent : 0;
}

Hwnd WsGetOwner(Hwnd h) {
  Window* w = Get(h);
  return w ? w->owner : 0;
}

Hwnd WsGetTopLevel(Hwnd h) {
  Window* w = Get(h);
  while (w && !IsTopLevel(w)) w = Get(w->parent);
  return w ? HandleOf(w) : 0;
}

std::vector<Hwnd> WsChildren(Hwnd h) {
  Window* w = Get(h);
  return w ? w->children : std::vector<Hwnd>();
}

std::vector<Hwnd> WsTopLevelWindows() { return g.started ? g.ztop : std::vector<Hwnd>(); }

std::string WsGetClassName(Hwnd h) {
  Window* w = Get(h);
  return w ? g.classes[w->cls].wc.name : std::string();
}

Hwnd WsGetDlgItem(Hwnd parent, int id) {
  Window* w = Get(parent);
  if (!w) return 0;
  for (Hwnd c : w->children)
    if (Get(c) && Get(c)->id == id) return c;
  return 0;
}

Hwnd WsFindControl(Hwnd root, int id) {
  Window* w = Get(root);
  if (!w) return 0;
  for (Hwnd c : w->children) {
    if (Get(c) && Get(c)->id == id) return c;
    if (Hwnd d = WsFindControl(c, id)) return d;
  }
  return 0;
}

int WsGetDlgCtrlID(Hwnd h) {
  Window* w = Get(h);
  return w ? w->id : 0;
}

intptr_t WsGetWindowLong(Hwnd h, int index) {
  Window* w = Get(h);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE:
      return intptr_t(w->style);
    case GWL_EXSTYLE:
      return intptr_t(w->exstyle);
    case GWLP_ID:
      return w->id;
    case GWLP_USERDATA:
      return w->userdata;
    case GWLP_WNDPROC:
      return intptr_t(reinterpret_cast<uintptr_t>(w->proc));
  }
  if (index >= 0 && index < g.classes[w->cls].wc.extra) return w->extra[index];
  return 0;
}

intptr_t WsSetWindowLong(Hwnd h, int index, intptr_t value) {
  Window* w = Get(h);
  if (!w) return 0;
  intptr_t old = WsGetWindowLong(h, index);
  switch (index) {
    case GWL_STYLE: {
      uint32_t keep = w->style & (WS_VISIBLE | WS_CHILD);
      w->style = (uint32_t(value) & ~(WS_VISIBLE | WS_CHILD)) | keep;
      MarkDirty();
      return old;
    }
    case GWL_EXSTYLE:
      w->exstyle = uint32_t(value);
      MarkDirty();
      return old;
    case GWLP_ID:
      w->id = int(value);
      return old;
    case GWLP_USERDATA:
      w->userdata = value;
      return old;
    case GWLP_WNDPROC:
      if (value) w->proc = reinterpret_cast<WndProc>(uintptr_t(value));
      return old;
  }
  if (index >= 0 && index < g.classes[w->cls].wc.extra) w->extra[index] = value;
  return old;
}

WndProc WsSubclass(Hwnd h, WndProc proc) {
  Window* w = Get(h);
  if (!w || !proc) return nullptr;
  WndProc old = w->proc;
  w->proc = proc;
  return old;
}

intptr_t WsCallWindowProc(WndProc proc, Hwnd h, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (!proc || !Get(h)) return 0;
  return proc(h, msg, wp, lp);
}

// ---- Default handling ------------------------------------------------------------

namespace {

void ScrollBy(Hwnd h, int bar, uint16_t code, int track_pos) {
  uint32_t msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  WsSendMessage(h, msg, MakeWParam(code, uint16_t(track_pos)), 0);
}

intptr_t NcButton(Hwnd h, Window* w, uint32_t msg, uintptr_t hit, Point p) {
  if (msg == WM_NCLBUTTONDOWN) {
    if (hit == HTCLOSE) {
      g.nc = kNcClose;
      g.nc_win = h;
      return 0;
    }
    if (hit == HTVSCROLL || hit == HTHSCROLL) {
      Rect br;
      int bar = 0;
      NcHit(w, p, &br, &bar);
      ScrollInfo& si = w->sb[bar];
      bool vert = bar == SB_VERT;
      ScrollPart part = ScrollHit(br, vert, si, p.x, p.y);
      g.nc_win = h;
      g.nc_bar = bar;
      if (part == kSbThumb) {
        g.nc = kNcThumb;
        g.nc_grab = si.pos;
        return 0;
      }
      uint16_t code = part == kSbArrowUp     ? SB_LINEUP
                      : part == kSbArrowDown ? SB_LINEDOWN
                      : part == kSbPageUp    ? SB_PAGEUP
                                             : SB_PAGEDOWN;
      g.nc = kNcScroll;
      ScrollBy(h, bar, code, 0);
    }
    return 0;
  }
  if (msg == WM_NCMOUSEMOVE) {
    if (g.nc == kNcThumb && g.nc_win == h) {
      Rect br = WsGetWindowRect(h);
      Rect c = ClientRectDesktop(w);
      bool vert = g.nc_bar == SB_VERT;
      Rect in = NcInsets(w->style, w->exstyle);
      Rect bar = vert ? Rect{c.right, br.top + in.top, br.right - in.right, c.bottom}
                      : Rect{br.left + in.left, c.bottom, c.right, br.bottom - in.bottom};
      int pos = ScrollTrackPos(bar, vert, w->sb[g.nc_bar], vert ? p.y : p.x);
      g.nc_grab = pos;
      ScrollBy(h, g.nc_bar, SB_THUMBTRACK, pos);
    }
    return 0;
  }
  if (msg == WM_NCLBUTTONUP) {
    NcTrack t = g.nc;
    g.nc = kNcNone;
    if (t == kNcClose && hit == HTCLOSE && g.nc_win == h)
      WsSendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (t == kNcThumb) ScrollBy(h, g.nc_bar, SB_THUMBPOSITION, g.nc_grab);
    if (t == kNcThumb || t == kNcScroll) ScrollBy(h, g.nc_bar, SB_ENDSCROLL, 0);
  }
  return 0;
}

}  // namespace

intptr_t WsDefWindowProc(Hwnd h, uint32_t msg, uintptr_t wp, intptr_t lp) {
  Window* w = Get(h);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE:
      return 1;
    case WM_CLOSE:
      WsDestroyWindow(h);
      return 0;
    case WM_SETTEXT: {
      const char* s = reinterpret_cast<const char*>(lp);
      w->text = s ? std::string(s, strnlen(s, kMaxText)) : std::string();
      MarkDirty();
      return 1;
    }
    case WM_GETTEXT: {
      char* buf = reinterpret_cast<char*>(lp);
      if (!buf || wp == 0) return 0;
      size_t n = std::min(size_t(wp) - 1, w->text.size());
      memcpy(buf, w->text.data(), n);
      buf[n] = 0;
      return intptr_t(n);
    }
    case WM_GETTEXTLENGTH:
      return intptr_t(w->text.size());
    case WM_ERASEBKGND: {
      Color bg = g.classes[w->cls].wc.background;
      Canvas* c = reinterpret_cast<Canvas*>(wp);
      if (bg != kNoColor && c) CanvasFill(c, CanvasBounds(c), bg);
      return 1;
    }
    case WM_SETFONT:
      w->font = FontId(wp);
      if (lp) MarkDirty();
      return 0;
    case WM_GETFONT:
      return intptr_t(w->font);
    case WM_SYSCOMMAND:
      switch (wp & 0xFFF0) {
        case SC_CLOSE:
          WsSendMessage(h, WM_CLOSE, 0, 0);
          break;
        case SC_MAXIMIZE:
          WsShowWindow(h, SW_SHOWMAXIMIZED);
          break;
        case SC_RESTORE:
          WsShowWindow(h, SW_RESTORE);
          break;
      }
      return 0;
    case WM_ACTIVATE:
      if (LoWord(wp) != WA_INACTIVE && !(g.focus && IsAncestorOrSelf(h, g.focus))) {
        Hwnd pending = TakePendingFocus(h);
        SetFocusRaw(pending ? pending : h);
      }
      return 0;
    case WM_MOUSEWHEEL:
      if (!IsTopLevel(w) && Get(w->parent)) return WsSendMessage(w->parent, msg, wp, lp);
      return 0;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      return -1;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCMOUSEMOVE:
      return NcButton(h, w, msg, wp, Point{LParamX(lp), LParamY(lp)});
  }
  return 0;
}

// ---- Texts ------------------------------------------------------------------------

bool WsSetWindowText(Hwnd h, const std::string& text) {
  if (!Get(h)) return false;
  std::string t = text.substr(0, kMaxText);
  return WsSendMessage(h, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(t.c_str())) != 0;
}

std::string WsGetWindowText(Hwnd h) {
  if (!Get(h)) return std::string();
  intptr_t n = WsSendMessage(h, WM_GETTEXTLENGTH, 0, 0);
  if (n <= 0) return std::string();
  n = std::min<intptr_t>(n, intptr_t(kMaxText));
  std::string buf(size_t(n) + 1, '\0');
  intptr_t got =
      WsSendMessage(h, WM_GETTEXT, uintptr_t(n) + 1, reinterpret_cast<intptr_t>(&buf[0]));
  buf.resize(size_t(std::clamp<intptr_t>(got, 0, n)));
  return buf;
}

int WsGetWindowTextLength(Hwnd h) {
  if (!Get(h)) return 0;
  return int(WsSendMessage(h, WM_GETTEXTLENGTH, 0, 0));
}

// ---- Showing, placing, enabling, focus -------------------------------------------

bool WsShowWindow(Hwnd h, int cmd) {
  Window* w = Get(h);
  if (!w) return false;
  bool was = w->style & WS_VISIBLE;
  bool activate = false;
  switch (cmd) {
    case SW_HIDE:
      if (!was) return false;
      w->style &= ~WS_VISIBLE;
      WsSendMessage(h, WM_SHOWWINDOW, 0, 0);
      if (g.focus && IsAncestorOrSelf(h, g.focus)) SetFocusRaw(0);
      if (g.active == h) ActivateNext(h, w->owner);
      MarkDirty();
      return was;
    case SW_MINIMIZE:  // a kiosk has nowhere to put a minimised window
      return was;
    case SW_SHOWMAXIMIZED:
      if (!(w->style & WS_MAXIMIZE)) w->restore = w->rect;
      w->style |= WS_MAXIMIZE;
      if (IsTopLevel(w)) {
        WsMoveWindow(h, 0, 0, g.width, g.height);
      } else if (Window* p = Get(w->parent)) {
        Rect pc = WsGetClientRect(HandleOf(p));
        WsMoveWindow(h, 0, 0, pc.right, pc.bottom);
      }
      activate = true;
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      if (w->style & WS_MAXIMIZE) {
        w->style &= ~WS_MAXIMIZE;
        Rect r = w->restore;
        WsMoveWindow(h, r.left, r.top, r.Width(), r.Height());
      }
      activate = true;
      break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      break;
    default:
      activate = true;
      break;
  }
  w = Get(h);
  if (!w) return was;
  if (!was) {
    w->style |= WS_VISIBLE;
    WsSendMessage(h, WM_SHOWWINDOW, 1, 0);
  }
  w = Get(h);
  if (w && activate && IsTopLevel(w)) {
    if (CanActivate(w))
      SetActive(h, WA_ACTIVE);
    else
      ZRaise(h);
  }
  MarkDirty();
  return was;
}

bool WsIsWindowVisible(Hwnd h) {
  for (Window* w = Get(h); w; w = Get(w->parent)) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (IsTopLevel(w)) return true;
  }
  return false;
}

bool WsMoveWindow(Hwnd h, int x, int y, int width, int height) {
  return WsSetWindowPos(h, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool WsSetWindowPos(Hwnd h, Hwnd after, int x, int y, int width, int height, uint32_t flags) {
  Window* w = Get(h);
  if (!w) return false;
  Rect r = w->rect;
  if (!(flags & SWP_NOMOVE)) r = RectOffset(r, x - r.left, y - r.top);
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(width, 0);
    r.bottom = r.top + std::max(height, 0);
  }
  bool moved = r.left != w->rect.left || r.top != w->rect.top;
  bool sized = r.Width() != w->rect.Width() || r.Height() != w->rect.Height();
  w->rect = r;
  if (!(flags & SWP_NOZORDER) && IsTopLevel(w)) {
    if (after == HWND_TOPMOST) {
      w->exstyle |= WS_EX_TOPMOST;
      ZRaise(h);
    } else if (after == HWND_NOTOPMOST) {
      w->exstyle &= ~WS_EX_TOPMOST;
      ZRaise(h);
    } else if (after == HWND_BOTTOM) {
      ZRemove(h);
      g.ztop.insert(g.ztop.begin(), h);
    } else {
      ZRaise(h);
    }
  }
  if (sized || (flags & SWP_FRAMECHANGED)) {
    Rect c = WsGetClientRect(h);
    WsSendMessage(h, WM_SIZE, 0, MakeLParam(c.right, c.bottom));
  }
  if (moved && Get(h)) WsSendMessage(h, WM_MOVE, 0, MakeLParam(r.left, r.top));
  if (Get(h)) {
    if (flags & SWP_SHOWWINDOW)
      WsShowWindow(h, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
      WsShowWindow(h, SW_HIDE);
  }
  MarkDirty();
  return true;
}

Rect WsGetWindowRect(Hwnd h) {
  Window* w = Get(h);
  return w ? WindowRectDesktop(w) : Rect{0, 0, 0, 0};
}

Rect WsGetClientRect(Hwnd h) {
  Window* w = Get(h);
  if (!w) return Rect{0, 0, 0, 0};
  Rect c = ClientRectDesktop(w);
  return Rect{0, 0, c.Width(), c.Height()};
}

Point WsClientToScreen(Hwnd h, Point p) {
  Window* w = Get(h);
  if (!w) return p;
  Rect c = ClientRectDesktop(w);
  return Point{p.x + c.left, p.y + c.top};
}

Point WsScreenToClient(Hwnd h, Point p) {
  Window* w = Get(h);
  if (!w) return p;
  Rect c = ClientRectDesktop(w);
  return Point{p.x - c.left, p.y - c.top};
}

void WsAdjustWindowRect(Rect* r, uint32_t style, uint32_t exstyle) {
  if (!r) return;
  if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CAPTION;
  Rect in = NcInsets(style, exstyle);
  r->left -= in.left;
  r->top -= in.top;
  r->right += in.right;
  r->bottom += in.bottom;
}

bool WsEnableWindow(Hwnd h, bool enable) {
  Window* w = Get(h);
  if (!w) return false;
  bool was_disabled = w->style & WS_DISABLED;
  if (enable != was_disabled) return was_disabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    if (g.focus && IsAncestorOrSelf(h, g.focus)) SetFocusRaw(0);
    if (g.capture && IsAncestorOrSelf(h, g.capture)) g.capture = 0;
  }
  if (Get(h)) WsSendMessage(h, WM_ENABLE, enable ? 1 : 0, 0);
  MarkDirty();
  return was_disabled;
}

bool WsIsWindowEnabled(Hwnd h) {
  Window* w = Get(h);
  return w && !(w->style & WS_DISABLED);
}

Hwnd WsSetFocus(Hwnd h) {
  if (h == 0) {
    Hwnd old = g.focus;
    SetFocusRaw(0);
    return old;
  }
  Window* w = Get(h);
  if (!w || w->destroying || !EffectivelyEnabled(h)) return 0;
  Hwnd top = WsGetTopLevel(h);
  if (top != g.active) {
    Window* t = Get(top);
    if (t && top != h && !t->destroying && !(t->style & WS_VISIBLE)) {
      // Kept until the window is shown and activated.
      t->pending_focus = h;
      return h;
    }
    if (!CanActivate(t)) return 0;
    SetActive(top, WA_ACTIVE);
    if (g.active != top || !Get(h)) return 0;
  }
  if (Window* t = Get(top)) t->pending_focus = 0;
  Hwnd old = g.focus;
  SetFocusRaw(h);
  return old ? old : h;
}

Hwnd WsGetFocus() { return Get(g.focus) ? g.focus : 0; }

Hwnd WsSetActiveWindow(Hwnd h) {
  Hwnd old = g.active;
  Window* w = Get(h);
  if (h && !CanActivate(w)) return 0;
  SetActive(h, WA_ACTIVE);
  return old;
}

Hwnd WsGetActiveWindow() { return Get(g.active) ? g.active : 0; }

bool WsSetForegroundWindow(Hwnd h) {
  Window* w = Get(h);
  if (!w || !IsTopLevel(w)) return false;
  if (CanActivate(w)) SetActive(h, WA_ACTIVE);
  ZRaise(h);
  return true;
}

Hwnd WsWindowFromPoint(Point p) {
  if (!g.started) return 0;
  for (auto it = g.ztop.rbegin(); it != g.ztop.rend(); ++it) {
    Window* w = Get(*it);
    if (w && (w->style & WS_VISIBLE) && WindowRectDesktop(w).Contains(p.x, p.y))
      return DeepestAt(*it, p);
  }
  return 0;
}

Hwnd WsNextTabStop(Hwnd parent, Hwnd from, bool backwards) {
  Window* p = Get(parent);
  if (!p || p->children.empty()) return 0;
  const std::vector<Hwnd>& k = p->children;
  long n = long(k.size());
  long start = std::find(k.begin(), k.end(), from) - k.begin();
  if (start >= n) start = backwards ? 0 : n - 1;
  for (long i = 1; i <= n; i++) {
    long j = backwards ? (start - i + n * 2) % n : (start + i) % n;
    Window* c = Get(k[size_t(j)]);
    if (c && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
      return k[size_t(j)];
  }
  return 0;
}

Hwnd WsSetCapture(Hwnd h) {
  Hwnd old = g.capture;
  if (Get(h)) g.capture = h;
  return old;
}

void WsReleaseCapture() { g.capture = 0; }
Hwnd WsGetCapture() { return Get(g.capture) ? g.capture : 0; }
Point WsGetCursorPos() { return g.cursor; }

int16_t WsGetKeyState(uint32_t vk) { return (g.keys[vk & 0xFF] & 0x80) ? int16_t(0x8000) : 0; }

// ---- Painting ----------------------------------------------------------------------

namespace {

void PaintCaption(Canvas* c, const Window* w, bool active, int width, const Rect& in) {
  Rect cap{in.left, in.top - kCaptionHeight, width - in.right, in.top};
  CanvasFill(c, cap, WsGetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  FontId f = FontStock(SYSTEM_FONT);
  CanvasSetFont(c, f);
  CanvasSetBkMode(c, BK_TRANSPARENT);
  CanvasSetTextColor(c, WsGetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  Rect tr{cap.left + 6, cap.top, cap.right - kCaptionHeight - 4, cap.bottom};
  CanvasDrawText(c, w->text, tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (w->style & WS_SYSMENU) {
    Rect b{cap.right - kCaptionHeight + 3, cap.top + 3, cap.right - 3, cap.bottom - 3};
    CanvasFill(c, b, WsGetSysColor(COLOR_BTNFACE));
    CanvasEdge(c, b, false);
    // A small cross drawn as two diagonals of 2-pixel squares.
    Color ink = WsGetSysColor(COLOR_BTNTEXT);
    int s = b.Width() - 10, x0 = b.left + 5, y0 = b.top + 5;
    for (int i = 0; i < s; i++) {
      CanvasFill(c, Rect{x0 + i, y0 + i, x0 + i + 2, y0 + i + 2}, ink);
      CanvasFill(c, Rect{x0 + s - 1 - i, y0 + i, x0 + s + 1 - i, y0 + i + 2}, ink);
    }
  }
}

void PaintFrame(const Window* w, Hwnd h, const Rect& wr, const Rect& clip) {
  Canvas c;
  CanvasInit(&c, &g.draw, wr.left, wr.top, wr.Width(), wr.Height(), clip);
  Rect all{0, 0, wr.Width(), wr.Height()};
  Rect in = NcInsets(w->style, w->exstyle);
  int b = 0;
  if (w->style & WS_THICKFRAME)
    b = 4;
  else if ((w->style & WS_DLGFRAME) || (w->exstyle & WS_EX_DLGMODALFRAME))
    b = 3;
  else if (w->style & WS_BORDER)
    b = 1;
  if (b == 1) {
    CanvasFrame(&c, all, WsGetSysColor(COLOR_WINDOWFRAME));
  } else if (b > 1) {
    CanvasFill(&c, all, WsGetSysColor(COLOR_BTNFACE));
    CanvasEdge(&c, all, false);
  }
  Rect inner{b, b, all.right - b, all.bottom - b};
  if (w->exstyle & WS_EX_CLIENTEDGE) {
    Rect e = inner;
    if ((w->style & WS_CAPTION) == WS_CAPTION) e.top += kCaptionHeight;
    CanvasEdge(&c, e, true);
  } else if (w->exstyle & WS_EX_STATICEDGE) {
    Rect e = inner;
    if ((w->style & WS_CAPTION) == WS_CAPTION) e.top += kCaptionHeight;
    CanvasFrame(&c, e, WsGetSysColor(COLOR_BTNSHADOW));
  }
  if ((w->style & WS_CAPTION) == WS_CAPTION) PaintCaption(&c, w, g.active == h, all.right, in);
  if (!IsScrollBarControl(w)) {
    Rect cl = ClientRectDesktop(w);
    cl = RectOffset(cl, -wr.left, -wr.top);
    Rect inr{in.left, in.top, all.right - in.right, all.bottom - in.bottom};
    bool en = EffectivelyEnabled(h);
    if (HasVBar(w))
      ScrollPaint(&c, Rect{cl.right, inr.top, inr.right, cl.bottom}, true, w->sb[SB_VERT], en);
    if (HasHBar(w))
      ScrollPaint(&c, Rect{inr.left, cl.bottom, cl.right, inr.bottom}, false, w->sb[SB_HORZ], en);
    if (HasVBar(w) && HasHBar(w))
      CanvasFill(&c, Rect{cl.right, cl.bottom, inr.right, inr.bottom},
                 WsGetSysColor(COLOR_BTNFACE));
  }
}

void PaintTree(Hwnd h, const Rect& parent_clip, int depth) {
  Window* w = Get(h);
  if (!w || !(w->style & WS_VISIBLE) || depth > 64) return;
  Rect wr = WindowRectDesktop(w);
  Rect clip = RectIntersect(wr, parent_clip);
  if (clip.Empty()) return;
  PaintFrame(w, h, wr, clip);
  Rect cr = ClientRectDesktop(w);
  Rect cclip = RectIntersect(cr, clip);
  if (!cclip.Empty()) {
    FontId f = w->font ? w->font : FontStock(SYSTEM_FONT);
    Canvas c;
    CanvasInit(&c, &g.draw, cr.left, cr.top, cr.Width(), cr.Height(), cclip);
    c.font = f;
    WsSendMessage(h, WM_ERASEBKGND, reinterpret_cast<uintptr_t>(&c), 0);
    if (!Get(h)) return;
    CanvasInit(&c, &g.draw, cr.left, cr.top, cr.Width(), cr.Height(), cclip);
    c.font = f;
    WsSendMessage(h, WM_PAINT, reinterpret_cast<uintptr_t>(&c), 0);
    w = Get(h);
    if (!w) return;
    std::vector<Hwnd> kids = w->children;
    for (Hwnd k : kids) PaintTree(k, cclip, depth + 1);
  }
}

}  // namespace

void WsInvalidate(Hwnd) { MarkDirty(); }

void WsUpdateWindow(Hwnd) {
  if (g.started && g.be->interactive) WsRender();
}

void WsRender() {
  if (!g.started || g.rendering) return;
  g.rendering = true;
  FontsFrameBegin();
  g.draw.Clear();
  Rect desk{0, 0, g.width, g.height};
  Canvas c;
  CanvasInit(&c, &g.draw, 0, 0, g.width, g.height, desk);
  CanvasFill(&c, desk, WsGetSysColor(COLOR_DESKTOP));
  std::vector<Hwnd> tops = g.ztop;
  for (Hwnd h : tops) PaintTree(h, desk, 0);
  RenderDrawList(g.draw, DesktopSurface());
  FontsFrameEnd();
  g.be->present(DesktopSurface());
  g.dirty = false;
  g.rendering = false;
}

void WsScrollWindow(Hwnd h, int dx, int dy) {
  Window* w = Get(h);
  if (!w) return;
  for (Hwnd k : w->children)
    if (Window* c = Get(k)) c->rect = RectOffset(c->rect, dx, dy);
  MarkDirty();
}

Color WsGetSysColor(int index) {
  switch (index) {
    case COLOR_DESKTOP:
      return Rgb(40, 70, 100);
    case COLOR_ACTIVECAPTION:
      return Rgb(0, 84, 166);
    case COLOR_INACTIVECAPTION:
      return Rgb(160, 170, 185);
    case COLOR_MENU:
      return Rgb(250, 250, 250);
    case COLOR_WINDOW:
      return Rgb(255, 255, 255);
    case COLOR_WINDOWFRAME:
      return Rgb(100, 100, 100);
    case COLOR_MENUTEXT:
      return Rgb(0, 0, 0);
    case COLOR_WINDOWTEXT:
      return Rgb(0, 0, 0);
    case COLOR_CAPTIONTEXT:
      return Rgb(255, 255, 255);
    case COLOR_HIGHLIGHT:
      return Rgb(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT:
      return Rgb(255, 255, 255);
    case COLOR_BTNFACE:
      return Rgb(240, 240, 240);
    case COLOR_BTNSHADOW:
      return Rgb(160, 160, 160);
    case COLOR_GRAYTEXT:
      return Rgb(109, 109, 109);
    case COLOR_BTNTEXT:
      return Rgb(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT:
      return Rgb(240, 240, 240);
    case COLOR_BTNHIGHLIGHT:
      return Rgb(255, 255, 255);
    case COLOR_3DDKSHADOW:
      return Rgb(105, 105, 105);
    case COLOR_3DLIGHT:
      return Rgb(227, 227, 227);
  }
  return Rgb(0, 0, 0);
}

int WsGetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return g.width;
    case SM_CYSCREEN:
      return g.height;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return kScrollSize;
    case SM_CYCAPTION:
      return kCaptionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
  }
  return 0;
}

int WsSetScrollPos(Hwnd h, int bar, int pos, bool redraw) {
  ScrollInfo* si = WindowScrollInfo(h, bar);
  if (!si) return 0;
  int old = si->pos;
  si->pos = ScrollClamp(*si, pos);
  if (redraw) MarkDirty();
  return old;
}

int WsGetScrollPos(Hwnd h, int bar) {
  ScrollInfo* si = WindowScrollInfo(h, bar);
  return si ? si->pos : 0;
}

bool WsSetScrollRange(Hwnd h, int bar, int min, int max, bool redraw) {
  ScrollInfo* si = WindowScrollInfo(h, bar);
  if (!si || max < min) return false;
  si->min = min;
  si->max = max;
  si->pos = ScrollClamp(*si, si->pos);
  if (redraw) MarkDirty();
  return true;
}

bool WsGetScrollRange(Hwnd h, int bar, int* min, int* max) {
  ScrollInfo* si = WindowScrollInfo(h, bar);
  if (!si) return false;
  if (min) *min = si->min;
  if (max) *max = si->max;
  return true;
}

bool WsSetScrollPage(Hwnd h, int bar, int page) {
  ScrollInfo* si = WindowScrollInfo(h, bar);
  if (!si || page < 0) return false;
  si->page = page;
  si->pos = ScrollClamp(*si, si->pos);
  MarkDirty();
  return true;
}

bool WsShowScrollBar(Hwnd h, int bar, bool show) {
  Window* w = Get(h);
  if (!w || (bar != SB_HORZ && bar != SB_VERT)) return false;
  uint32_t bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  bool before = (w->style & bit) && !w->sb[bar].hidden;
  if (show) {
    w->style |= bit;
    w->sb[bar].hidden = false;
  } else {
    w->sb[bar].hidden = true;
  }
  if (before != show) {
    Rect c = WsGetClientRect(h);
    WsSendMessage(h, WM_SIZE, 0, MakeLParam(c.right, c.bottom));
  }
  MarkDirty();
  return true;
}

// ---- Messages ------------------------------------------------------------------------

intptr_t WsSendMessage(Hwnd h, uint32_t msg, uintptr_t wp, intptr_t lp) {
  Window* w = Get(h);
  if (!w) return 0;
  return w->proc(h, msg, wp, lp);
}

bool WsPostMessage(Hwnd h, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (!g.started || (h != 0 && !Get(h))) return false;
  if (msg == WM_QUIT) {
    WsPostQuitMessage(int(wp));
    return true;
  }
  Push(MakeMsg(h, msg, wp, lp), false);
  return true;
}

void WsPostQuitMessage(int code) {
  if (!g.started) return;
  g.quit_pending = true;
  g.quit_code = code;
}

bool WsPeekMessage(Msg* m, bool remove) {
  if (!g.started || !m) return false;
  if (Gather(m, remove)) return true;
  if (QuitMessage(m, remove)) return true;
  Present();
  if (ScriptLoaded() && !ScriptFinished()) {
    // Hand over one script command per empty queue, so that a loop that
    // polls sees each command's effect (and can stop) before the next.
    if (g.peek_fed) {
      g.peek_fed = false;
      return false;
    }
    g.peek_fed = true;
    Step();
    if (Gather(m, remove)) return true;
    if (!ScriptFinished()) return false;
  }
  if (ScriptLoaded() && ScriptFinished()) {
    EndOfInput(m);
    return true;
  }
  return false;
}

bool WsPeekQueued(Msg* m, bool remove) {
  if (!g.started || !m) return false;
  return Fetch(m, remove) || QuitMessage(m, remove);
}

bool WsGetMessage(Msg* m) {
  Msg dummy;
  if (!m) m = &dummy;
  if (!g.started) {
    *m = Msg{0, WM_QUIT, 0, 0, 0, {0, 0}};
    return false;
  }
  g.peek_fed = false;
  for (;;) {
    if (Gather(m, true)) return m->message != WM_QUIT;
    if (QuitMessage(m, true)) return false;
    Present();
    if (ScriptLoaded() && !ScriptFinished()) {
      Step();
      continue;
    }
    if (ScriptLoaded() || !g.be->interactive) {
      EndOfInput(m);
      return false;
    }
    int64_t wait = NextTimerDelay();
    g.be->poll(wait < 0 ? -1 : int(std::min<int64_t>(wait, 1 << 30)));
  }
}

bool WsTranslateMessage(const Msg* m) {
  if (!m || !g.started) return false;
  if (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN) return false;
  uint32_t vk = uint32_t(m->wparam) & 0xFF;
  intptr_t lp = m->lparam;
  bool shift = lp & KF_SHIFT, ctrl = lp & KF_CTRL, alt = lp & KF_ALT, text = lp & KF_TEXT;
  int ch = -1;
  if (ctrl && !alt) {
    if (vk >= 'A' && vk <= 'Z')
      ch = int(vk - 'A' + 1);
    else if (vk == VK_OEM_4)
      ch = 27;
    else if (vk == VK_OEM_5)
      ch = 28;
    else if (vk == VK_OEM_6)
      ch = 29;
    else if (vk == VK_RETURN)
      ch = 10;
    else if (vk == VK_BACK)
      ch = 127;
  } else if (vk == VK_BACK) {
    ch = 8;
  } else if (vk == VK_TAB) {
    ch = 9;
  } else if (vk == VK_RETURN) {
    ch = 13;
  } else if (vk == VK_ESCAPE) {
    ch = 27;
  } else if (!text && !alt) {
    static const char kDigitsShifted[] = ")!@#$%^&*(";
    if (vk == VK_SPACE)
      ch = ' ';
    else if (vk >= 'A' && vk <= 'Z')
      ch = shift ? int(vk) : int(vk + 32);
    else if (vk >= '0' && vk <= '9')
      ch = shift ? kDigitsShifted[vk - '0'] : int(vk);
    else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
      ch = int('0' + vk - VK_NUMPAD0);
    else {
      struct OemKey {
        uint32_t vk;
        char plain, shifted;
      };
      static const OemKey kOem[] = {
          {VK_MULTIPLY, '*', '*'},   {VK_ADD, '+', '+'},       {VK_SUBTRACT, '-', '-'},
          {VK_DECIMAL, '.', '.'},    {VK_DIVIDE, '/', '/'},    {VK_OEM_1, ';', ':'},
          {VK_OEM_PLUS, '=', '+'},   {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'},
          {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},     {VK_OEM_3, '`', '~'},
          {VK_OEM_4, '[', '{'},      {VK_OEM_5, '\\', '|'},    {VK_OEM_6, ']', '}'},
          {VK_OEM_7, '\'', '"'}};
      for (const OemKey& k : kOem)
        if (k.vk == vk) ch = shift ? k.shifted : k.plain;
    }
  }
  if (ch < 0) return false;
  Push(Msg{m->hwnd, WM_CHAR, uintptr_t(ch), lp & ~KF_UP, m->time, m->pt}, false, true);
  return true;
}

intptr_t WsDispatchMessage(const Msg* m) {
  if (!m || !g.started) return 0;
  if (m->message == WM_TIMER && m->lparam) {
    TimerProc p = reinterpret_cast<TimerProc>(uintptr_t(m->lparam));
    p(m->hwnd, WM_TIMER, m->wparam, Now());
    return 0;
  }
  if (!Get(m->hwnd)) return 0;
  return WsSendMessage(m->hwnd, m->message, m->wparam, m->lparam);
}

bool WsModalLoop(const bool* done) {
  while (!*done) {
    Msg m;
    if (!WsGetMessage(&m)) {
      WsPostQuitMessage(int(m.wparam));
      return false;
    }
    WsTranslateMessage(&m);
    WsDispatchMessage(&m);
  }
  return true;
}

// ---- Timers ----------------------------------------------------------------------------

uintptr_t WsSetTimer(Hwnd h, uintptr_t id, uint32_t ms, TimerProc proc) {
  if (!g.started) return 0;
  if (h != 0 && !Get(h)) return 0;
  if (h == 0) {
    if (!proc) return 0;
    id = ++g.next_timer_id;
  }
  ms = std::max<uint32_t>(ms, 1);
  for (Timer& t : g.timers)
    if (t.hwnd == h && t.id == id) {
      t.ms = ms;
      t.proc = proc;
      t.due = Now() + ms;
      return id;
    }
  if (g.timers.size() >= 1024) return 0;
  g.timers.push_back(Timer{h, id, ms, proc, Now() + ms, false});
  return id;
}

bool WsKillTimer(Hwnd h, uintptr_t id) {
  size_t before = g.timers.size();
  g.timers.erase(std::remove_if(g.timers.begin(), g.timers.end(),
                                [&](const Timer& t) { return t.hwnd == h && t.id == id; }),
                 g.timers.end());
  // A WM_TIMER already queued for it is dropped too.
  for (auto it = g.queue.begin(); it != g.queue.end();)
    if (!it->raw && it->m.message == WM_TIMER && it->m.hwnd == h && it->m.wparam == id)
      it = g.queue.erase(it);
    else
      ++it;
  return g.timers.size() != before;
}

void WsSetClock(ClockFn fn, void* ctx) {
  g.clock = fn;
  g.clock_ctx = ctx;
}

uint64_t WsNow() { return Now(); }

void WsAdvanceClock(uint64_t ms) {
  if (g.started && !g.clock && !g.be->now) g.virtual_now += ms;
}

// ---- Input ---------------------------------------------------------------------------------

void WsInjectMouse(uint32_t msg, int x, int y) {
  if (!g.started) return;
  if (msg == WM_LBUTTONDOWN) g.mouse_buttons |= MK_LBUTTON;
  if (msg == WM_LBUTTONUP) g.mouse_buttons &= ~MK_LBUTTON;
  if (msg == WM_RBUTTONDOWN) g.mouse_buttons |= MK_RBUTTON;
  if (msg == WM_RBUTTONUP) g.mouse_buttons &= ~MK_RBUTTON;
  Msg m{0, msg, 0, 0, Now(), Point{x, y}};
  Push(m, true);
}

void WsInjectClick(int x, int y) {
  WsInjectMouse(WM_LBUTTONDOWN, x, y);
  WsInjectMouse(WM_LBUTTONUP, x, y);
}

void WsInjectWheel(int x, int y, int notches) {
  if (!g.started) return;
  Msg m{0, WM_MOUSEWHEEL, MakeWParam(0, uint16_t(int16_t(notches * 120))), 0, Now(), Point{x, y}};
  Push(m, true);
}

void WsInjectKey(uint32_t vk, bool down, bool text_separate) {
  if (!g.started) return;
  vk &= 0xFF;
  if (vk == VK_SHIFT) g.inj_shift = down;
  if (vk == VK_CONTROL) g.inj_ctrl = down;
  if (vk == VK_MENU) g.inj_alt = down;
  intptr_t lp = 1;
  if (g.inj_shift) lp |= KF_SHIFT;
  if (g.inj_ctrl) lp |= KF_CTRL;
  if (g.inj_alt) lp |= KF_ALT;
  if (text_separate) lp |= KF_TEXT;
  if (!down) lp |= KF_UP;
  Push(Msg{0, down ? WM_KEYDOWN : WM_KEYUP, vk, lp, Now(), g.cursor}, true);
}

void WsInjectChar(uint8_t ch) {
  if (!g.started) return;
  Push(Msg{0, WM_CHAR, ch, 1, Now(), g.cursor}, true);
}

}  // namespace tl
