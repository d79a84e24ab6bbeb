// The message queue and input routing: posting, sending, peeking, getting
// and dispatching messages, timers and the clock, focus and activation,
// capture, and the input that comes from the backends and the input scripts.
//
// Invariants:
//  1. The active window is 0 or a live top-level window; the focus window is 0
//     or a live window whose top-level ancestor is the active window.
//  2. Input is routed when it is taken from the queue, never when it is made,
//     so a key that moves the focus sends the next keys to the new focus.
//  3. Input for a window whose top-level window (or itself) is disabled is
//     dropped: a disabled owner refuses input while its modal child is open.
//  4. At most one WM_TIMER per timer waits in the queue; timers fire only when
//     the queue is empty.
//  5. Messages for a window that has gone are dropped when taken; WM_QUIT is
//     not queued but kept aside, and delivered once the queue is empty.
//  6. A change of activation damages the old and the new active window (their
//     captions), a change of focus the old and the new focus window (focus
//     rectangles, carets); the queue composes the damage before it waits.
//
// Life of the input (see ws_script.cpp for the script's own states):
//
//     queue empty --backend input / due timer / script command--> messages
//     script ended or failed, or headless without a script --> WM_QUIT forever
#include <algorithm>
#include <cstdlib>

#include "platform/ws.h"
#include "platform/ws_internal.h"

namespace tl {
namespace wscore {

// ---- Activation and focus ------------------------------------------------------

bool CanActivate(const Window* w) {
  return w && IsTopLevel(w) && !w->destroying && (w->style & WS_VISIBLE) &&
         !(w->style & WS_DISABLED) && !(w->exstyle & WS_EX_NOACTIVATE);
}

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
  // Invariant 1: the focus belongs to the active window.
  if (g.active == h && g.focus && !IsAncestorOrSelf(h, g.focus)) SetFocusRaw(0);
  // Both captions change colour.
  DamageWindow(old);
  DamageWindow(h);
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
  DamageWindow(old);
  DamageWindow(h);
}

// ---- Queue ------------------------------------------------------------------

uint64_t Now() {
  if (g.clock) return g.clock(g.clock_ctx);
  if (g.be && g.be->now) return g.be->now();
  return g.virtual_now;
}

void Push(const Msg& m, bool raw, bool front) {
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

}  // namespace wscore

using namespace wscore;

namespace {

constexpr uint64_t kDoubleClickMs = 500;

// Routes a raw mouse event (invariants 2 and 3). False when it is dropped.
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
    if (!top || !EffectivelyEnabled(HandleOf(top))) return false;  // invariant 3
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

// Routes a raw key or character to the focus (invariant 2).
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
  if (DamagePending() && g.be && g.be->interactive) WsRender();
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

void ClockWait(uint64_t ms) {
  if (!g.started) return;
  if (g.clock || !g.be->now) {
    if (!g.clock) g.virtual_now += ms;
    return;
  }
  uint64_t end = Now() + ms;
  for (uint64_t now = Now(); now < end; now = Now()) g.be->poll(int(end - now));
}

// ---- Focus, activation and capture -------------------------------------------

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
