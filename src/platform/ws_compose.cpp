// Frames and composition: the z-order of the top-level windows, window and
// client rectangles, the frames (borders, captions with their close box,
// window scroll bars) with their hit testing and mouse tracking, placing
// windows, the damage (the parts of the desktop that must be drawn again),
// and WsRender, which composes the damaged parts of the desktop.
//
// Invariants:
//  1. g.ztop lists every live top-level window once, bottom to top: the
//     topmost windows (WS_EX_TOPMOST) above all others, and a raised window's
//     visible owned windows above it.
//  2. A window's rectangle is kept in its parent's client coordinates
//     (desktop for top-level); the client area is the rectangle less the
//     frame insets (NcInsets) and the visible scroll bars.
//  3. Nothing is drawn outside a composition: g.draw is rebuilt from scratch by
//     WsRender. For each damaged rectangle (or once for the whole desktop) it
//     fills the desktop and sends WM_ERASEBKGND and WM_PAINT to every visible
//     window that meets the rectangle, bottom to top, parents before
//     children, each clipped to its parent and to the rectangle; so the
//     pixels inside are exactly those of a full composition, and the pixels
//     outside are left as the last composition drew them.
//  4. Every change that shows on screen damages the pixels it changes before
//     the next composition: a window's visible part before it moves, shrinks
//     or hides and after it moves, grows, shows or is raised; the whole window
//     when its frame, caption, text, font, scroll bars, enabling, procedure,
//     user data, activation or focus change (and on WsInvalidate), even where
//     the caller asks for no redraw; the whole desktop on
//     WsInvalidate(0) and when the pool overflows. Damage raised while
//     composing is dropped (a paint changes nothing that shows). The queue
//     composes a damaged desktop before it waits (interactive backends only).
//  5. At most one frame drag is tracked at a time; while it lasts it gets every
//     mouse event, and it ends when its window goes.
//  6. The damage pool holds at most kMaxDamage rectangles, inside the desktop
//     and none inside another; a rectangle that finds it full joins the one it
//     grows least, and once their areas add up to the desktop's the whole
//     desktop is damaged instead.
//
// Damage, between compositions:
//
//     whole --WsRender--> clean --DamageRect/DamageWindow--> some (1..8)
//       ^                   ^                                  |  |
//       |                   +-------------WsRender-------------+  |
//       +--DamageAll, WsInvalidate(0), or areas >= the desktop's--+
//
// Frame tracking (g.nc), for the left button on a frame:
//
//     none --down on close box--> close --up--> none (WM_SYSCOMMAND SC_CLOSE
//       |                                            when still on the box)
//       +--down on arrow or page--> scroll --up--> none (SB_ENDSCROLL)
//       +--down on thumb--> thumb --move: SB_THUMBTRACK
//                            +--up--> none (SB_THUMBPOSITION, SB_ENDSCROLL)
#include <algorithm>

#include "platform/ws.h"
#include "platform/ws_internal.h"

namespace tl {
namespace wscore {

// ---- Geometry ---------------------------------------------------------------

bool HasVBar(const Window* w) { return (w->style & WS_VSCROLL) && !w->sb[SB_VERT].hidden; }
bool HasHBar(const Window* w) { return (w->style & WS_HSCROLL) && !w->sb[SB_HORZ].hidden; }
bool IsScrollBarControl(const Window* w) {
  return w->cls >= 0 && g.classes[w->cls].wc.name == "SCROLLBAR";
}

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

// ---- Damage (invariants 4 and 6) -------------------------------------------

namespace {

int64_t Area(const Rect& r) { return r.Empty() ? 0 : int64_t(r.Width()) * r.Height(); }

bool Inside(const Rect& a, const Rect& b) {  // a lies within b
  return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
}

Rect Union(const Rect& a, const Rect& b) {
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

}  // namespace

void DamageAll() {
  if (g.rendering) return;
  g.damage.all = true;
  g.damage.n = 0;
}

void DamageRect(const Rect& area) {
  Damage& d = g.damage;
  if (!g.started || g.rendering || d.all) return;
  Rect desk{0, 0, g.width, g.height};
  Rect r = RectIntersect(area, desk);
  if (r.Empty()) return;
  for (;;) {
    int k = 0;
    for (int i = 0; i < d.n; i++) {
      if (Inside(r, d.r[i])) return;
      if (!Inside(d.r[i], r)) d.r[k++] = d.r[i];
    }
    d.n = k;
    if (d.n < kMaxDamage) {
      d.r[d.n++] = r;
      break;
    }
    // Full: r joins the rectangle it grows least, and the pair goes in anew
    // (it may now hold others).
    int best = 0;
    int64_t growth = INT64_MAX;
    for (int i = 0; i < d.n; i++) {
      int64_t gr = Area(Union(r, d.r[i])) - Area(d.r[i]);
      if (gr < growth) {
        growth = gr;
        best = i;
      }
    }
    r = Union(r, d.r[best]);
    d.r[best] = d.r[--d.n];
  }
  int64_t total = 0;
  for (int i = 0; i < d.n; i++) total += Area(d.r[i]);
  if (total >= Area(desk)) DamageAll();
}

void DamageWindow(Hwnd h) {
  Window* w = Get(h);
  if (!w) return;
  Rect r = WindowRectDesktop(w);
  for (Window* x = w;;) {
    if (!(x->style & WS_VISIBLE)) return;
    if (IsTopLevel(x)) break;
    Window* p = Get(x->parent);
    if (!p) return;
    r = RectIntersect(r, ClientRectDesktop(p));
    x = p;
  }
  DamageRect(r);
}

bool DamagePending() { return g.damage.all || g.damage.n > 0; }

// ---- Z-order -----------------------------------------------------------------

void ZRemove(Hwnd h) { g.ztop.erase(std::remove(g.ztop.begin(), g.ztop.end(), h), g.ztop.end()); }

// Puts h on top of its layer, then its visible owned windows above it.
void ZRaise(Hwnd h, int depth) {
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
  DamageWindow(h);
}

// ---- Frame hit testing and tracking ---------------------------------------------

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

namespace {

void ScrollBy(Hwnd h, int bar, uint16_t code, int track_pos) {
  uint32_t msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  WsSendMessage(h, msg, MakeWParam(code, uint16_t(track_pos)), 0);
}

}  // namespace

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

}  // namespace wscore

using namespace wscore;

// ---- Frames -------------------------------------------------------------------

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

// ---- Placing ---------------------------------------------------------------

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
  DamageWindow(h);  // where it was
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
      DamageWindow(h);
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
  DamageWindow(h);  // where it is now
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

Hwnd WsWindowFromPoint(Point p) {
  if (!g.started) return 0;
  for (auto it = g.ztop.rbegin(); it != g.ztop.rend(); ++it) {
    Window* w = Get(*it);
    if (w && (w->style & WS_VISIBLE) && WindowRectDesktop(w).Contains(p.x, p.y))
      return DeepestAt(*it, p);
  }
  return 0;
}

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

void WsInvalidate(Hwnd h) {
  if (h == 0)
    DamageAll();
  else
    DamageWindow(h);
}

void WsUpdateWindow(Hwnd) {
  if (g.started && g.be->interactive) WsRender();
}

void WsRender() {
  if (!g.started || g.rendering || !DamagePending()) return;
  Damage d = g.damage;
  g.damage = Damage();
  g.damage.all = false;
  g.rendering = true;
  FontsFrameBegin();
  g.draw.Clear();
  Rect desk{0, 0, g.width, g.height};
  int passes = d.all ? 1 : d.n;
  for (int i = 0; i < passes; i++) {
    Rect area = d.all ? desk : d.r[i];
    Canvas c;
    CanvasInit(&c, &g.draw, 0, 0, g.width, g.height, area);
    CanvasFill(&c, desk, WsGetSysColor(COLOR_DESKTOP));
    std::vector<Hwnd> tops = g.ztop;
    for (Hwnd h : tops) PaintTree(h, area, 0);
  }
  RenderDrawList(g.draw, DesktopSurface());
  FontsFrameEnd();
  g.be->present(DesktopSurface());
  g.rendering = false;
}

void WsScrollWindow(Hwnd h, int dx, int dy) {
  Window* w = Get(h);
  if (!w) return;
  for (Hwnd k : w->children)
    if (Window* c = Get(k)) c->rect = RectOffset(c->rect, dx, dy);
  DamageWindow(h);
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
  // Damaged even without redraw: a full composition would show the change.
  (void)redraw;
  DamageWindow(h);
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
  (void)redraw;  // as in WsSetScrollPos
  DamageWindow(h);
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
  DamageWindow(h);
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
  DamageWindow(h);
  return true;
}
}  // namespace tl
