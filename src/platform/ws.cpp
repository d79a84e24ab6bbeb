// The window system core: the window table, the classes and the life of a
// window (creation, destruction, styles, texts, showing and enabling), the
// default window procedure, and starting and stopping the whole system. The
// message queue and input routing live in ws_queue.cpp, the frames and the
// composition of the desktop in ws_compose.cpp; the three share the state in
// ws_internal.h.
//
// Invariants:
//  1. A handle is slot + 1 + 8192 * generation; a slot's generation grows each
//     time it is reused, so a stale handle never names a newer window.
//  2. A live window is either a child (WS_CHILD, parent valid, listed once in the
//     parent's children in creation order) or top-level (listed once in
//     g.ztop, bottom to top, topmost windows above all others).
//  3. A window being destroyed gets no new children, no focus and no
//     activation; its owned windows go before it, its children after its own
//     WM_DESTROY, and its slot keeps its generation when freed.
//  4. Window texts never exceed kMaxText bytes (but a read-only multi-line
//     EDIT's report, EM_SETLONGTEXT in ws_edit.cpp).
//  5. Creating, showing, hiding, destroying a window and changing its styles,
//     text, font, enabling, procedure, user data or extra words damage its
//     visible part (taken before it hides or goes, after it shows), so the
//     next composition repaints it (ws_compose.cpp, invariant 4).
//
// Life of a window slot:
//
//     free --WsCreateWindow--> creating --WM_NCCREATE/WM_CREATE ok--> live
//      ^                           |refused                              |
//      |                           v                                     |
//      +------WM_NCDESTROY---- destroying <------WsDestroyWindow---------+
#include "platform/ws.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ws_internal.h"

namespace tl {
namespace wscore {

// The functions below share this one state. WsInit fills it and WsShutdown replaces it with an
// empty one, so a Window pointer must not be kept across either. Message handlers run inside many
// of these calls and may destroy windows, which is why the code looks a handle up again with Get
// after sending.
State g;

// ---- Handles ---------------------------------------------------------------

Window* Get(Hwnd h) {
  if (!g.started || h == 0) return nullptr;
  // With a unit of 8192, handle 8195 splits into generation 1 and slot 3, which is g.wins[2].
  // Remainder 0 names no slot.
  uint32_t slot = h % kGenUnit;
  if (slot == 0 || slot > uint32_t(kMaxWindows)) return nullptr;
  Window& w = g.wins[slot - 1];
  // Both tests are needed: a freed slot keeps its generation, so only the used flag rejects its
  // last handle, while a reused slot is told apart by its generation.
  if (!w.used || w.gen != h / kGenUnit) return nullptr;
  return &w;
}

// The slot comes from the pointer's distance to the start of g.wins, so w must point into that
// table and not at a copy of a record.
Hwnd HandleOf(const Window* w) {
  uint32_t slot = uint32_t(w - g.wins.data()) + 1;
  return w->gen * kGenUnit + slot;
}

// Compares names without regard to case. Windows keep the returned index in cls, so entries of
// g.classes must not be moved or removed while windows exist.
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
  // The walk ends at the first top-level window, so an owner does not count as an ancestor of the
  // windows it owns.
  for (Window* w = Get(h); w; w = Get(w->parent)) {
    if (HandleOf(w) == a) return true;
    if (IsTopLevel(w)) break;
  }
  return false;
}

}  // namespace wscore

using namespace wscore;

// ---- Internal services ---------------------------------------------------------
void NotifyParent(Hwnd ctl, uint16_t code) {
  Window* w = Get(ctl);
  if (!w || !Get(w->parent) || IsTopLevel(w)) return;
  // The id is cut to 16 bits, so 65537 arrives as 1. The parent's handler runs before this returns
  // and may destroy the control, so callers must look it up again.
  WsSendMessage(w->parent, WM_COMMAND, MakeWParam(uint16_t(w->id), code), intptr_t(ctl));
}

FontId ControlFont(Hwnd h) {
  Window* w = Get(h);
  return w && w->font ? w->font : FontStock(SYSTEM_FONT);
}

// A control counts as disabled when any parent up to its top-level window is, even with its own
// bit clear. WsIsWindowEnabled looks at the window's own bit alone.
bool EffectivelyEnabled(Hwnd h) {
  Window* w = Get(h);
  if (!w) return false;
  for (; w; w = Get(w->parent)) {
    if (w->style & WS_DISABLED) return false;
    if (IsTopLevel(w)) break;
  }
  return true;
}

// The parent is asked through msg, with the canvas in wp and the control in lp, and answers with a
// brush. No brush, or one without a colour, leads to the fallback; if that is kNoColor too,
// nothing is painted.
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

// The pointer leads into the window's record. Writing through it neither cuts the text to kMaxText
// nor damages the window; both are left to the caller.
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

// ---- Start and stop ----------------------------------------------------------

bool WsInit(const WsConfig& cfg, std::string* err) {
  std::string dummy;
  if (!err) err = &dummy;
  if (g.started) {
    *err = "the window system is already started";
    return false;
  }
  std::string name = cfg.backend;
  // The configured name wins over the environment variable, and an empty variable counts as unset.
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
  // Zero passes here. The backend receives pointers to both sizes and may change them, so the
  // values used from here on are those left after open.
  if (w < 0 || h < 0 || w > 16384 || h > 16384) {
    *err = "desktop size out of range";
    return false;
  }
  if (!be->open(&w, &h, cfg.title, err)) return false;
  // The state is replaced only once the backend has opened, so a failed open leaves g untouched.
  g = State();
  g.be = be;
  g.width = w;
  g.height = h;
  // The whole table is allocated at once. Creating a window therefore never moves the records, and
  // a Window pointer held while another window is created stays in place.
  g.wins.resize(kMaxWindows);
  // This must come before the class registrations, since WsRegisterClass refuses while the system
  // is not started.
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
  // A copy is walked because each destruction changes g.ztop. The Get test skips windows that
  // already went with their owner. All this happens while the desktop and backend still exist, as
  // the destroy handlers run here.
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
  // The limit on extra is what keeps the index checks of WsGetWindowLong and WsSetWindowLong
  // inside a window's extra array.
  if (!g.started || wc.name.empty() || wc.extra < 0 || wc.extra > kMaxExtra) return false;
  if (FindClass(wc.name) >= 0) return false;
  g.classes.push_back(ClassRec{wc});
  return true;
}

bool WsClassExists(const std::string& name) { return g.started && FindClass(name) >= 0; }

// Fills a slot and links the window to its parent or into the z-order before the first message, so
// handlers can already use its handle. Then come WM_NCCREATE, WM_CREATE, WM_SIZE and, if asked
// for, showing. Handlers may destroy the window at each step, so 0 can come back even after
// WM_CREATE succeeded.
Hwnd WsCreateWindow(uint32_t exstyle, const std::string& class_name, const std::string& text,
                    uint32_t style, int x, int y, int w, int h, Hwnd parent, int id,
                    intptr_t param) {
  if (!g.started) return 0;
  int cls = FindClass(class_name);
  if (cls < 0) return 0;
  bool child = style & WS_CHILD;
  // For a child this is the parent, for other windows the source of the owner. A bad handle
  // refuses a child but merely leaves a top-level window without an owner.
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
  // UINT32_MAX / 8192 is 524287, so generations run from 1 to 524286 and then start again at 1,
  // which keeps generation * 8192 + slot within 32 bits. Generation 0 is skipped, so no number
  // below 8192 is a live handle.
  uint32_t gen = (win.gen + 1) % (UINT32_MAX / kGenUnit);
  if (gen == 0) gen = 1;
  win = Window();
  win.gen = gen;
  win.used = true;
  win.cls = cls;
  win.proc = g.classes[cls].wc.proc ? g.classes[cls].wc.proc : WsDefWindowProc;
  // WS_VISIBLE is held back until WsShowWindow sets it at the end. Were it set now, that call
  // would take the window as already shown and send no WM_SHOWWINDOW.
  win.style = style & ~WS_VISIBLE;
  win.exstyle = exstyle;
  win.text = text.substr(0, kMaxText);
  win.id = child ? id : 0;
  Hwnd self = HandleOf(&win);
  if (child) {
    win.parent = parent;
    pw->children.push_back(self);
  } else {
    // A child control passed as parent is resolved to its top-level window, so owners are
    // themselves top-level.
    win.owner = pw ? WsGetTopLevel(parent) : 0;
    if (x == CW_USEDEFAULT) {
      // The first window lands at 40, the second at 64, the tenth at 256, and the eleventh at 40
      // again. A default x also replaces the y given.
      x = 40 + 24 * (g.cascade % 10);
      y = 40 + 24 * (g.cascade % 10);
      g.cascade++;
    }
    if (w == CW_USEDEFAULT) {
      // A default width also replaces the height: a 1024 x 768 desktop gives 614 x 460.
      w = g.width * 3 / 5;
      h = g.height * 3 / 5;
    }
    ZRaise(self);
  }
  // Top-level defaults for x and w are resolved by now, so these lines serve children, and a y or
  // h left default on its own. They keep the marker value out of the rectangle.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (w == CW_USEDEFAULT) w = h = 0;
  if (y == CW_USEDEFAULT) y = 0;
  if (h == CW_USEDEFAULT) h = 0;
  win.rect = Rect{x, y, x + std::max(w, 0), y + std::max(h, 0)};

  // The structure carries the resolved position and the style with WS_VISIBLE still in it,
  // although the record does not have that bit yet.
  CreateStruct cs{
      param, id, parent, w, h, x, y, style, exstyle, win.text.c_str(), class_name.c_str()};
  // A refused WM_NCCREATE skips WM_CREATE. Either refusal goes through WsDestroyWindow, so the
  // procedure still gets WM_DESTROY and WM_NCDESTROY and must cope with a half-made window.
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
  DamageWindow(self);
  return Get(self) ? self : 0;
}

namespace {

// Goes from parent to children, so a WM_DESTROY handler still finds its child windows in place.
// The list is copied after the handler ran, because that handler may have destroyed some of them.
void SendDestroy(Hwnd h) {
  Window* w = Get(h);
  if (!w) return;
  WsSendMessage(h, WM_DESTROY, 0, 0);
  w = Get(h);
  if (!w) return;
  std::vector<Hwnd> kids = w->children;
  for (Hwnd c : kids)
    if (Get(c)) {
      // Marking the child first makes a WsDestroyWindow call on it from a handler return at once,
      // and refuses new children under it.
      Get(c)->destroying = true;
      SendDestroy(c);
    }
}

// Works from the leaves up: children are freed before their parent gets WM_NCDESTROY. Each child
// removes itself from the parent's list, hence the copy.
void FreeRec(Hwnd h) {
  Window* w = Get(h);
  if (!w) return;
  std::vector<Hwnd> kids = w->children;
  for (Hwnd c : kids) FreeRec(c);
  WsSendMessage(h, WM_NCDESTROY, 0, 0);
  w = Get(h);
  if (!w) return;
  // From here on, whatever still refers to the handle is cleared: timers, capture, focus, the
  // parent's list, the z-order and the owner fields of other windows.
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
  // The generation survives the reset so that the next window in this slot gets a different
  // handle.
  uint32_t gen = w->gen;
  *w = Window();
  w->gen = gen;
}

}  // namespace

// Runs in two passes over the tree, SendDestroy to tell every window and FreeRec to release the
// records. A repeated call during destruction reports true and does nothing.
bool WsDestroyWindow(Hwnd h) {
  Window* w = Get(h);
  if (!w) return false;
  if (w->destroying) return true;
  w->destroying = true;
  // Owned windows go first.
  if (IsTopLevel(w)) {
    // The owned windows are collected first, since destroying them changes g.ztop during the walk.
    std::vector<Hwnd> owned;
    for (Hwnd t : g.ztop)
      if (Get(t) && Get(t)->owner == h) owned.push_back(t);
    for (Hwnd t : owned) WsDestroyWindow(t);
  }
  w = Get(h);
  if (!w) return true;
  // Read now because the record is cleared before ActivateNext needs the owner.
  Hwnd owner = w->owner;
  // Damage has to be taken while the window still counts as visible, so it precedes clearing the
  // bit.
  DamageWindow(h);
  w->style &= ~WS_VISIBLE;
  if (g.focus && IsAncestorOrSelf(h, g.focus)) SetFocusRaw(0);
  if (g.capture && IsAncestorOrSelf(h, g.capture)) g.capture = 0;
  SendDestroy(h);
  FreeRec(h);
  // The WM_DESTROY handler may have activated another window already.
  if (g.active && !Get(g.active)) {
    // Reached only when the active window is among those just freed. A window activated by a
    // handler passes the Get test and is kept.
    g.active = 0;
    ActivateNext(h, owner);
  }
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

// Looks at direct children only. With duplicate ids the one created first wins.
Hwnd WsGetDlgItem(Hwnd parent, int id) {
  Window* w = Get(parent);
  if (!w) return 0;
  for (Hwnd c : w->children)
    if (Get(c) && Get(c)->id == id) return c;
  return 0;
}

// Searches depth first: a match inside the first child is returned before the second child is even
// looked at.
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
  // The index counts whole intptr_t entries, not bytes, and must be below the count the class
  // registered. Others read as 0.
  if (index >= 0 && index < g.classes[w->cls].wc.extra) return w->extra[index];
  return 0;
}

intptr_t WsSetWindowLong(Hwnd h, int index, intptr_t value) {
  Window* w = Get(h);
  if (!w) return 0;
  intptr_t old = WsGetWindowLong(h, index);
  switch (index) {
    case GWL_STYLE: {
      // These two bits cannot be changed here. WS_CHILD decides whether the window sits in a
      // parent's list or in g.ztop, and WS_VISIBLE must go through WsShowWindow with its message
      // and activation.
      uint32_t keep = w->style & (WS_VISIBLE | WS_CHILD);
      w->style = (uint32_t(value) & ~(WS_VISIBLE | WS_CHILD)) | keep;
      DamageWindow(h);
      return old;
    }
    case GWL_EXSTYLE:
      w->exstyle = uint32_t(value);
      DamageWindow(h);
      return old;
    case GWLP_ID:
      w->id = int(value);
      return old;
    case GWLP_USERDATA:
      w->userdata = value;
      DamageWindow(h);  // its paint may read it
      return old;
    case GWLP_WNDPROC:
      // Zero leaves the procedure in place, so a window is never without one.
      if (value) w->proc = reinterpret_cast<WndProc>(uintptr_t(value));
      DamageWindow(h);
      return old;
  }
  if (index >= 0 && index < g.classes[w->cls].wc.extra) w->extra[index] = value;
  DamageWindow(h);
  return old;
}

// The returned procedure is meant for WsCallWindowProc, through which the new one passes on
// messages it does not handle.
WndProc WsSubclass(Hwnd h, WndProc proc) {
  Window* w = Get(h);
  if (!w || !proc) return nullptr;
  WndProc old = w->proc;
  w->proc = proc;
  DamageWindow(h);  // the new procedure may paint it (or colour its children) otherwise
  return old;
}

intptr_t WsCallWindowProc(WndProc proc, Hwnd h, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (!proc || !Get(h)) return 0;
  return proc(h, msg, wp, lp);
}

// ---- Default handling ------------------------------------------------------------

intptr_t WsDefWindowProc(Hwnd h, uint32_t msg, uintptr_t wp, intptr_t lp) {
  Window* w = Get(h);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE:
      // Zero would make WsCreateWindow refuse the window.
      return 1;
    case WM_CLOSE:
      WsDestroyWindow(h);
      return 0;
    case WM_SETTEXT: {
      const char* s = reinterpret_cast<const char*>(lp);
      w->text = s ? std::string(s, strnlen(s, kMaxText)) : std::string();
      DamageWindow(h);
      return 1;
    }
    case WM_GETTEXT: {
      char* buf = reinterpret_cast<char*>(lp);
      if (!buf || wp == 0) return 0;
      // wp counts the terminating zero: with wp 5 and the text "Orders", four bytes are copied,
      // then the zero, and the result is 4.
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
      // Damaged even when asked not to redraw: a full composition would show
      // the new font, so a partial one must too.
      w->font = FontId(wp);
      DamageWindow(h);
      return 0;
    case WM_GETFONT:
      return intptr_t(w->font);
    case WM_SYSCOMMAND:
      // The low four bits are masked off, so a command still matches when they carry something
      // extra.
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
      // Focus already inside the window is left alone. Otherwise it goes to what TakePendingFocus
      // gives, or to the window itself.
      if (LoWord(wp) != WA_INACTIVE && !(g.focus && IsAncestorOrSelf(h, g.focus))) {
        Hwnd pending = TakePendingFocus(h);
        SetFocusRaw(pending ? pending : h);
      }
      return 0;
    case WM_MOUSEWHEEL:
      // An unhandled wheel message climbs one parent at a time, until a procedure handles it or
      // the top-level window is reached.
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
  // Going through the message lets a control's own procedure store the text. The pointer is to a
  // local copy, so a procedure must copy the bytes before it returns.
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
  // A window procedure may answer any number, so the count is clamped to the room in the buffer.
  buf.resize(size_t(std::clamp<intptr_t>(got, 0, n)));
  return buf;
}

int WsGetWindowTextLength(Hwnd h) {
  if (!Get(h)) return 0;
  return int(WsSendMessage(h, WM_GETTEXTLENGTH, 0, 0));
}

// ---- Showing and enabling ----------------------------------------------------

bool WsShowWindow(Hwnd h, int cmd) {
  Window* w = Get(h);
  if (!w) return false;
  bool was = w->style & WS_VISIBLE;
  bool activate = false;
  switch (cmd) {
    case SW_HIDE:
      if (!was) return false;
      DamageWindow(h);
      w->style &= ~WS_VISIBLE;
      WsSendMessage(h, WM_SHOWWINDOW, 0, 0);
      if (g.focus && IsAncestorOrSelf(h, g.focus)) SetFocusRaw(0);
      if (g.active == h) ActivateNext(h, w->owner);
      return was;
    case SW_MINIMIZE:  // a kiosk has nowhere to put a minimised window
      return was;
    case SW_SHOWMAXIMIZED:
      // The rectangle is saved only on the first maximise. Saving it again would overwrite the
      // size to restore with the maximised one.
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
  // Moving the window may have run handlers that destroyed it, so the pointer is fetched again.
  // The same holds after WM_SHOWWINDOW.
  w = Get(h);
  if (!w) return was;
  if (!was) {
    w->style |= WS_VISIBLE;
    WsSendMessage(h, WM_SHOWWINDOW, 1, 0);
  }
  w = Get(h);
  if (w && activate && IsTopLevel(w)) {
    // A window that cannot be activated is still brought to the front.
    if (CanActivate(w))
      SetActive(h, WA_ACTIVE);
    else
      ZRaise(h);
  }
  DamageWindow(h);
  return was;
}

bool WsIsWindowVisible(Hwnd h) {
  // Visible means that the window and every parent up to its top-level window have the bit.
  for (Window* w = Get(h); w; w = Get(w->parent)) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (IsTopLevel(w)) return true;
  }
  return false;
}

bool WsEnableWindow(Hwnd h, bool enable) {
  Window* w = Get(h);
  if (!w) return false;
  bool was_disabled = w->style & WS_DISABLED;
  // Unequal values mean there is nothing to change: enabling (true) a window that was not disabled
  // (false) returns here without sending WM_ENABLE.
  if (enable != was_disabled) return was_disabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    // A disabled window may not keep input, so focus and capture held by it or its descendants are
    // dropped before WM_ENABLE is sent.
    if (g.focus && IsAncestorOrSelf(h, g.focus)) SetFocusRaw(0);
    if (g.capture && IsAncestorOrSelf(h, g.capture)) g.capture = 0;
  }
  if (Get(h)) WsSendMessage(h, WM_ENABLE, enable ? 1 : 0, 0);
  DamageWindow(h);
  return was_disabled;
}

bool WsIsWindowEnabled(Hwnd h) {
  Window* w = Get(h);
  return w && !(w->style & WS_DISABLED);
}

}  // namespace tl
