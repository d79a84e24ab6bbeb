// Scroll bars: the geometry, painting and hit testing shared by window scroll
// bars (drawn in the frame by the core) and the SCROLLBAR control, and the
// control's window procedure.
//
// A bar is: arrow | page area | thumb | page area | arrow. With a page size p
// the highest position is max - p + 1, and the thumb is p / (range + 1) of the
// track; without one, the thumb is square.
#include <algorithm>

#include "platform/ws.h"
#include "platform/ws_internal.h"

namespace tl {

namespace {

// Coordinates are absolute on the bar's own axis, y when vertical and x otherwise, and each part
// is half-open. Geometry keeps start <= track0 <= thumb0 <= thumb1 <= track1 <= end, which
// painting and hit testing both rely on.
struct BarGeom {
  int start, end;      // along the bar
  int arrow;           // arrow box length
  int track0, track1;  // between the arrows
  int thumb0, thumb1;  // the thumb
};

// With min 0, max 99 and page 10 this gives 90. A page longer than the range would fall below min,
// so min is the floor; that also keeps the bounds of ScrollClamp in order.
int MaxPos(const ScrollInfo& si) {
  int top = si.page > 0 ? si.max - si.page + 1 : si.max;
  return std::max(top, si.min);
}

BarGeom Geometry(const Rect& r, bool vertical, const ScrollInfo& si) {
  BarGeom g;
  g.start = vertical ? r.top : r.left;
  g.end = vertical ? r.bottom : r.right;
  int len = g.end - g.start;
  int thick = vertical ? r.Width() : r.Height();
  // Arrows are square until the bar is shorter than two of them. A bar 20 long and 16 thick gets
  // two arrows of 10 and an empty track.
  g.arrow = std::min(thick, len / 2);
  g.track0 = g.start + g.arrow;
  g.track1 = g.end - g.arrow;
  int track = g.track1 - g.track0;
  int range = si.max - si.min + 1;
  // The product is taken in 64 bits because track times page can overflow an int. A bar 200 long
  // and 16 thick has a track of 168; page 10 of range 100 gives a thumb of 16.
  int thumb = si.page > 0 && range > 0 ? int(int64_t(track) * si.page / range) : thick;
  // The thumb keeps at least 8 pixels to stay grabbable. On a track shorter than that the lower
  // bound drops to the track itself, since std::clamp needs its bounds in order.
  thumb = std::clamp(thumb, std::min(8, track), track);
  int span = MaxPos(si) - si.min;
  // The position is scaled over the free travel, not the whole track, so the highest position puts
  // the thumb's end exactly at track1. With track 168, thumb 16 and position 45 of 90, the offset
  // is 152 * 45 / 90 = 76. A zero span would divide by zero.
  int off = span > 0 ? int(int64_t(track - thumb) * (si.pos - si.min) / span) : 0;
  g.thumb0 = g.track0 + std::clamp(off, 0, track - thumb);
  g.thumb1 = g.thumb0 + thumb;
  return g;
}

Rect Along(const Rect& r, bool vertical, int a, int b) {
  return vertical ? Rect{r.left, a, r.right, b} : Rect{a, r.top, b, r.bottom};
}

// A small filled triangle pointing up/down/left/right, centred in box.
void Arrow(Canvas* c, const Rect& box, bool vertical, bool forward, Color ink) {
  int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  int n = std::max(2, std::min(box.Width(), box.Height()) / 4);
  for (int i = 0; i < n; i++) {
    // Forward arrows start with the widest row and end in the tip, the others the reverse. For n =
    // 4 a forward arrow has rows of 7, 5, 3 and 1 pixels.
    int k = forward ? n - 1 - i : i;  // row k has 2k+1 pixels
    if (vertical) {
      int y = cy - n / 2 + i;
      CanvasFill(c, Rect{cx - k, y, cx + k + 1, y + 1}, ink);
    } else {
      int x = cx - n / 2 + i;
      CanvasFill(c, Rect{x, cy - k, x + 1, cy + k + 1}, ink);
    }
  }
}

}  // namespace

int ScrollClamp(const ScrollInfo& si, int pos) { return std::clamp(pos, si.min, MaxPos(si)); }

void ScrollPaint(Canvas* c, const Rect& r, bool vertical, const ScrollInfo& si, bool enabled) {
  if (r.Empty()) return;
  BarGeom g = Geometry(r, vertical, si);
  Color face = WsGetSysColor(COLOR_BTNFACE);
  Color ink = WsGetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  CanvasFill(c, r, WsGetSysColor(COLOR_3DLIGHT));
  Rect a0 = Along(r, vertical, g.start, g.track0), a1 = Along(r, vertical, g.track1, g.end);
  for (int i = 0; i < 2; i++) {
    Rect a = i ? a1 : a0;
    CanvasFill(c, a, face);
    CanvasEdge(c, a, false);
    Arrow(c, a, vertical, i == 1, ink);
  }
  // When disabled or with nowhere to scroll, only the light track shows between the arrows.
  if (enabled && MaxPos(si) > si.min) {
    Rect t = Along(r, vertical, g.thumb0, g.thumb1);
    CanvasFill(c, t, face);
    CanvasEdge(c, t, false);
  }
}

ScrollPart ScrollHit(const Rect& r, bool vertical, const ScrollInfo& si, int x, int y) {
  if (!r.Contains(x, y)) return kSbNone;
  BarGeom g = Geometry(r, vertical, si);
  int v = vertical ? y : x;
  // The tests run from the start of the bar to its end, so each one assumes that the earlier ones
  // failed; reordering them changes the answer.
  if (v < g.track0) return kSbArrowUp;
  if (v >= g.track1) return kSbArrowDown;
  if (v < g.thumb0) return kSbPageUp;
  if (v >= g.thumb1) return kSbPageDown;
  return kSbThumb;
}

// Inverse of the offset computed in Geometry, with the thumb centred on v. For the bar above
// starting at 0, v = 100 gives 100 - 16 - 8 = 76, and 76 * 90 / 152 = 45.
int ScrollTrackPos(const Rect& r, bool vertical, const ScrollInfo& si, int v) {
  BarGeom g = Geometry(r, vertical, si);
  int thumb = g.thumb1 - g.thumb0;
  int free_len = (g.track1 - g.track0) - thumb;
  // A thumb that fills the track has no travel, and the division below would be by zero.
  if (free_len <= 0) return si.min;
  int off = std::clamp(v - g.track0 - thumb / 2, 0, free_len);
  return ScrollClamp(si, si.min + int(int64_t(off) * (MaxPos(si) - si.min) / free_len));
}

// ---- The SCROLLBAR control ---------------------------------------------------------

namespace {

// Drag state of one control, owned by its window through window long 0: allocated in WM_NCCREATE
// and deleted in WM_NCDESTROY.
struct BarState {
  bool tracking;
  bool thumb;
  int last_pos;
};

BarState* BarOf(Hwnd w) { return reinterpret_cast<BarState*>(WsGetWindowLong(w, 0)); }

// The position travels in 16 bits, so 70000 would arrive as 4464. The notification is sent, not
// posted, so the parent has handled it when this returns.
void Tell(Hwnd w, uint16_t code, int pos) {
  Hwnd parent = WsGetParent(w);
  if (!parent) return;
  bool vert = WsGetWindowLong(w, GWL_STYLE) & SBS_VERT;
  WsSendMessage(parent, vert ? WM_VSCROLL : WM_HSCROLL, MakeWParam(code, uint16_t(pos)),
                intptr_t(w));
}

}  // namespace

// Mouse input never changes the stored position here; it only notifies the parent. The position
// moves when someone sets it, for example through SBM_SETPOS.
intptr_t ScrollBarProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  ScrollInfo* si = WindowScrollInfo(w, SB_CTL);
  bool vert = WsGetWindowLong(w, GWL_STYLE) & SBS_VERT;
  switch (msg) {
    case WM_NCCREATE:
      WsSetWindowLong(w, 0, reinterpret_cast<intptr_t>(new BarState{false, false, 0}));
      return 1;
    case WM_NCDESTROY:
      delete BarOf(w);
      // Clearing the slot makes BarOf return null afterwards, which the mouse cases test for.
      WsSetWindowLong(w, 0, 0);
      return 0;
    case WM_PAINT:
      if (si) {
        Canvas* c = reinterpret_cast<Canvas*>(wp);
        ScrollPaint(c, CanvasBounds(c), vert, *si, EffectivelyEnabled(w));
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      BarState* st = BarOf(w);
      if (!si || !st) return 0;
      ScrollPart part = ScrollHit(WsGetClientRect(w), vert, *si, LParamX(lp), LParamY(lp));
      if (part == kSbNone) return 0;
      // Capture keeps moves and the button release coming here when the pointer leaves the bar, so
      // the drag can end.
      WsSetCapture(w);
      st->tracking = true;
      st->thumb = part == kSbThumb;
      // A thumb pressed and released without a move then reports the current position.
      st->last_pos = si->pos;
      if (!st->thumb)
        Tell(w,
             part == kSbArrowUp     ? SB_LINEUP
             : part == kSbArrowDown ? SB_LINEDOWN
             : part == kSbPageUp    ? SB_PAGEUP
                                    : SB_PAGEDOWN,
             0);
      return 0;
    }
    case WM_MOUSEMOVE: {
      BarState* st = BarOf(w);
      if (!si || !st || !st->tracking || !st->thumb) return 0;
      int pos = ScrollTrackPos(WsGetClientRect(w), vert, *si, vert ? LParamY(lp) : LParamX(lp));
      st->last_pos = pos;
      Tell(w, SB_THUMBTRACK, pos);
      return 0;
    }
    case WM_LBUTTONUP: {
      BarState* st = BarOf(w);
      if (!st || !st->tracking) return 0;
      WsReleaseCapture();
      // Cleared before the parent is told, so a mouse move arriving during those calls no longer
      // counts as dragging.
      st->tracking = false;
      if (st->thumb) Tell(w, SB_THUMBPOSITION, st->last_pos);
      Tell(w, SB_ENDSCROLL, 0);
      return 0;
    }
    case SBM_SETPOS:
      return WsSetScrollPos(w, SB_CTL, int(wp), lp != 0);
    case SBM_GETPOS:
      return WsGetScrollPos(w, SB_CTL);
    case SBM_SETRANGE:
      return WsSetScrollRange(w, SB_CTL, int(wp), int(lp), false) ? 1 : 0;
    case SBM_GETRANGE:
      WsGetScrollRange(w, SB_CTL, reinterpret_cast<int*>(wp), reinterpret_cast<int*>(lp));
      return 0;
  }
  return WsDefWindowProc(w, msg, wp, lp);
}

bool WsScrollTarget(uint16_t code, int pos, int line, int page, int track, int first, int last,
                    int* target) {
  switch (code) {
    case SB_LINEUP:
      pos -= line;
      break;
    case SB_LINEDOWN:
      pos += line;
      break;
    case SB_PAGEUP:
      pos -= page;
      break;
    case SB_PAGEDOWN:
      pos += page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      pos = track;
      break;
    case SB_TOP:
      pos = first;
      break;
    case SB_BOTTOM:
      pos = last;
      break;
    default:
      return false;
  }
  *target = pos;
  return true;
}

}  // namespace tl
