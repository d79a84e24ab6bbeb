// The canvas: turns drawing calls into requests on the frame's list, clipped
// and in desktop coordinates; the solid-brush table; text layout (DrawText and
// word wrapping).
//
// Invariants: a stored request has a non-empty clip inside the canvas's clip;
// brush ids below kFirstUserBrush are stock brushes and are never freed.
#include <algorithm>

#include "platform/canvas.h"
#include "platform/ws.h"
#include "platform/ws_internal.h"

namespace tl {

// Rectangles that do not overlap give all zeros rather than a negative size: spans 0..10 and
// 20..30 would otherwise yield left 20, right 10.
Rect RectIntersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.Empty()) return Rect{0, 0, 0, 0};
  return r;
}

Rect RectOffset(const Rect& r, int dx, int dy) {
  return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Negative amounts shrink the rectangle. Nothing is clamped: a width of 4 inflated by -3 becomes
// -2, so callers that shrink small rectangles must check Empty.
Rect RectInflate(const Rect& r, int dx, int dy) {
  return Rect{r.left - dx, r.top - dy, r.right + dx, r.bottom + dy};
}

// ---- Brushes ------------------------------------------------------------------

namespace {

// Id 0 is left to mean "no brush", and the gap above the system colours resolves to kNoColor.
constexpr uint32_t kFirstUserBrush = 64;  // 1..COLOR_COUNT: the system colour brushes
constexpr size_t kMaxBrushes = 4096;

struct BrushSlot {
  bool used;
  Color color;
};
// The table never shrinks, because an id is a position in it; deleting only marks a slot unused.
std::vector<BrushSlot> brushes;  // index = id - kFirstUserBrush
int brush_count = 0;

}  // namespace

// The lowest free slot is reused first, so a deleted id can soon name another brush and must not
// be kept. Returns 0 once kMaxBrushes slots are all in use.
BrushId BrushCreateSolid(Color c) {
  for (size_t i = 0; i < brushes.size(); i++)
    if (!brushes[i].used) {
      brushes[i] = BrushSlot{true, c & 0xFFFFFF};
      brush_count++;
      return BrushId(i + kFirstUserBrush);
    }
  if (brushes.size() >= kMaxBrushes) return 0;
  brushes.push_back(BrushSlot{true, c & 0xFFFFFF});
  brush_count++;
  return BrushId(brushes.size() - 1 + kFirstUserBrush);
}

void BrushDelete(BrushId b) {
  if (b < kFirstUserBrush) return;
  size_t i = b - kFirstUserBrush;
  // Unknown and already deleted ids are ignored, which keeps brush_count from being lowered twice
  // for one brush.
  if (i < brushes.size() && brushes[i].used) {
    brushes[i].used = false;
    brush_count--;
  }
}

Color BrushColor(BrushId b) {
  // A stock brush's id is its system colour index, so its colour is looked up at each use instead
  // of being stored.
  if (b >= 1 && b < uint32_t(COLOR_COUNT)) return WsGetSysColor(int(b));
  if (b < kFirstUserBrush) return kNoColor;
  size_t i = b - kFirstUserBrush;
  return i < brushes.size() && brushes[i].used ? brushes[i].color : kNoColor;
}

int BrushCount() { return brush_count; }

BrushId WsGetSysColorBrush(int index) {
  return index >= 1 && index < COLOR_COUNT ? BrushId(index) : 0;
}

// ---- Canvas -----------------------------------------------------------------------

void CanvasInit(Canvas* c, DrawList* list, int ox, int oy, int w, int h, const Rect& clip) {
  c->list = list;
  c->ox = ox;
  c->oy = oy;
  c->bounds = Rect{0, 0, w, h};
  c->clip = clip;
  c->font = 0;
  c->text_color = Rgb(0, 0, 0);
  c->bk_color = Rgb(255, 255, 255);
  c->bk_mode = BK_OPAQUE;
  c->brush = WsGetSysColorBrush(COLOR_WINDOW);
  c->pen = Rgb(0, 0, 0);
}

namespace {

// Appends a request for r (client coordinates); false when fully clipped.
DrawCmd* Add(Canvas* c, DrawOp op, const Rect& r) {
  if (!c || !c->list) return nullptr;
  // The request keeps the full rectangle as well as the clipped one, so a partly hidden shape or
  // text keeps its true position.
  Rect d = RectOffset(r, c->ox, c->oy);
  Rect clip = RectIntersect(d, c->clip);
  if (clip.Empty()) return nullptr;
  c->list->cmds.push_back(DrawCmd{});
  // This points into the list's vector and is good only until the next request is added; callers
  // fill it in at once.
  DrawCmd* cmd = &c->list->cmds.back();
  cmd->op = op;
  cmd->r = d;
  cmd->clip = clip;
  cmd->c1 = cmd->c2 = kNoColor;
  return cmd;
}

FontId EffectiveFont(const Canvas* c) { return c->font ? c->font : FontStock(SYSTEM_FONT); }

}  // namespace

void CanvasFill(Canvas* c, const Rect& r, Color color) {
  // Tested before the mask below, which would turn the "no colour" marker into an ordinary colour.
  if (color == kNoColor) return;
  if (DrawCmd* d = Add(c, DrawOp::Fill, r)) d->c1 = color & 0xFFFFFF;
}

void CanvasFillBrush(Canvas* c, const Rect& r, BrushId b) { CanvasFill(c, r, BrushColor(b)); }

void CanvasFrame(Canvas* c, const Rect& r, Color color) {
  if (color == kNoColor || r.Empty()) return;
  if (DrawCmd* d = Add(c, DrawOp::Frame, r)) d->c1 = color & 0xFFFFFF;
}

// Draws two nested one-pixel rings. In each ring the bottom and right sides come last and so own
// the corners they share with the top and left. Sunken swaps the light and dark sides.
void CanvasEdge(Canvas* c, const Rect& r, bool sunken) {
  Color hi = WsGetSysColor(COLOR_BTNHIGHLIGHT), sh = WsGetSysColor(COLOR_BTNSHADOW),
        dk = WsGetSysColor(COLOR_3DDKSHADOW), lt = WsGetSysColor(COLOR_3DLIGHT);
  Color outer_tl = sunken ? sh : lt, outer_br = sunken ? hi : dk;
  Color inner_tl = sunken ? dk : hi, inner_br = sunken ? lt : sh;
  for (int i = 0; i < 2; i++) {
    Rect e = RectInflate(r, -i, -i);
    // A rectangle one or two pixels wide or high has room for the outer ring only.
    if (e.Empty()) return;
    Color tl = i ? inner_tl : outer_tl, br = i ? inner_br : outer_br;
    CanvasFill(c, Rect{e.left, e.top, e.right, e.top + 1}, tl);
    CanvasFill(c, Rect{e.left, e.top, e.left + 1, e.bottom}, tl);
    CanvasFill(c, Rect{e.left, e.bottom - 1, e.right, e.bottom}, br);
    CanvasFill(c, Rect{e.right - 1, e.top, e.right, e.bottom}, br);
  }
}

void CanvasRoundRect(Canvas* c, const Rect& r, int ew, int eh) {
  Color fill = BrushColor(c ? c->brush : 0);
  // A shape with only a fill or only an outline is still stored, with kNoColor in the field that
  // is missing.
  if (!c || (fill == kNoColor && c->pen == kNoColor)) return;
  if (DrawCmd* d = Add(c, DrawOp::RoundRect, r)) {
    d->c1 = fill;
    d->c2 = c->pen;
    // Add returned a request, so the rectangle has a positive size and the clamp's upper limit
    // cannot fall below 0.
    d->a = std::clamp(ew, 0, r.Width());
    d->b = std::clamp(eh, 0, r.Height());
  }
}

void CanvasFocusRect(Canvas* c, const Rect& r) { Add(c, DrawOp::FocusRect, r); }

void CanvasText(Canvas* c, int x, int y, const char* text, size_t n) {
  if (!c || n == 0) return;
  n = std::min(n, kMaxText);
  FontId f = EffectiveFont(c);
  TextMetrics tm = FontMetrics(f);
  int w = FontTextWidth(f, text, n);
  if (DrawCmd* d = Add(c, DrawOp::Text, Rect{x, y, x + w, y + tm.height})) {
    d->font = f;
    d->c1 = c->text_color & 0xFFFFFF;
    // Transparent mode is stored as a missing background colour, so the request needs no separate
    // mode field.
    d->c2 = c->bk_mode == BK_OPAQUE ? c->bk_color & 0xFFFFFF : kNoColor;
    // An offset and not a pointer, since the shared text buffer may move as it grows. It must be
    // taken before the append.
    d->text_off = uint32_t(c->list->text.size());
    d->text_len = uint32_t(n);
    c->list->text.append(text, n);
  }
}

void CanvasText(Canvas* c, int x, int y, const std::string& text) {
  CanvasText(c, x, y, text.data(), text.size());
}

void CanvasImage(Canvas* c, const Rect& r, ImageId img) {
  if (!img) return;
  if (DrawCmd* d = Add(c, DrawOp::Image, r)) d->image = img;
}

FontId CanvasSetFont(Canvas* c, FontId f) {
  FontId old = c->font;
  c->font = f;
  return old;
}
Color CanvasSetTextColor(Canvas* c, Color color) {
  Color old = c->text_color;
  c->text_color = color;
  return old;
}
Color CanvasSetBkColor(Canvas* c, Color color) {
  Color old = c->bk_color;
  c->bk_color = color;
  return old;
}
int CanvasSetBkMode(Canvas* c, int mode) {
  int old = c->bk_mode;
  // An unknown mode is ignored, and the current one is still returned.
  if (mode == BK_OPAQUE || mode == BK_TRANSPARENT) c->bk_mode = mode;
  return old;
}
BrushId CanvasSelectBrush(Canvas* c, BrushId b) {
  BrushId old = c->brush;
  c->brush = b;
  return old;
}
Color CanvasSetPen(Canvas* c, Color color) {
  Color old = c->pen;
  c->pen = color;
  return old;
}
FontId CanvasFont(const Canvas* c) { return EffectiveFont(c); }

void CanvasClip(Canvas* c, const Rect& r) {
  // Calls can only narrow the clip. To widen it again, save c->clip first and put it back, as
  // CanvasDrawText does.
  c->clip = RectIntersect(c->clip, RectOffset(r, c->ox, c->oy));
}

TextMetrics CanvasTextMetrics(const Canvas* c) { return FontMetrics(EffectiveFont(c)); }

int CanvasTextWidth(const Canvas* c, const char* text, size_t n) {
  return FontTextWidth(EffectiveFont(c), text, n);
}

Rect CanvasBounds(const Canvas* c) { return c->bounds; }

// ---- Text layout ---------------------------------------------------------------------

std::vector<std::string> WrapText(FontId f, const std::string& text, int width) {
  std::vector<std::string> lines;
  // The loop runs while i <= n so that an empty text still gives one empty line.
  size_t i = 0, n = text.size();
  while (i <= n) {
    size_t e = i;
    while (e < n && text[e] != '\r' && text[e] != '\n') e++;
    std::string para = text.substr(i, e - i);
    // A width of 0 or less turns wrapping off, leaving only the text's own line breaks.
    if (width <= 0 || FontTextWidth(f, para) <= width) {
      lines.push_back(para);
    } else {
      // Greedy: as many words as fit; a word wider than the line is cut.
      size_t p = 0;
      while (p < para.size()) {
        // best is the end of the last word that fits. With 10-pixel characters and a width of 60,
        // "aa bb cc" measures 20, 50, then 80, so the line is "aa bb" and "cc" starts the next.
        size_t best = p, q = p;
        while (q < para.size()) {
          size_t word_end = q;
          while (word_end < para.size() && para[word_end] == ' ') word_end++;
          while (word_end < para.size() && para[word_end] != ' ') word_end++;
          if (FontTextWidth(f, para.data() + p, word_end - p) > width) break;
          best = q = word_end;
        }
        if (best == p) {  // one long word: as many characters as fit, at least one
          // Taking at least one character guarantees progress even when the width is less than a
          // single glyph. In the same example "abcdefgh" is cut into "abcdef" and "gh".
          best = p + 1;
          while (best < para.size() && FontTextWidth(f, para.data() + p, best + 1 - p) <= width)
            best++;
        }
        lines.push_back(para.substr(p, best - p));
        // Spaces at the break are dropped, while those at the start of a paragraph stay.
        p = best;
        while (p < para.size() && para[p] == ' ') p++;
      }
    }
    if (e >= n) break;
    // A CR LF pair counts as one break, so "a\r\n\r\nb" gives "a", an empty line and "b".
    i = e + ((text[e] == '\r' && e + 1 < n && text[e + 1] == '\n') ? 2 : 1);
    if (i == n) break;  // a final line break adds no empty line
  }
  return lines;
}

int CanvasDrawText(Canvas* c, const std::string& text, const Rect& r, uint32_t flags) {
  if (!c) return 0;
  FontId f = EffectiveFont(c);
  TextMetrics tm = FontMetrics(f);
  std::vector<std::string> lines;
  if (flags & DT_SINGLELINE) {
    std::string one;
    // Line breaks are removed, not replaced by spaces: "a\nb" is drawn as "ab".
    for (char ch : text)
      if (ch != '\r' && ch != '\n') one += ch;
    lines.push_back(one);
  } else {
    lines = WrapText(f, text, (flags & DT_WORDBREAK) ? r.Width() : 0);
  }
  // The height of all lines, even those that fall outside r, so callers can measure with
  // DT_CALCRECT before choosing a rectangle.
  int total = int(lines.size()) * tm.height;
  if (flags & DT_CALCRECT) return total;
  int y = r.top;
  if (flags & DT_SINGLELINE) {
    if (flags & DT_VCENTER)
      y = r.top + (r.Height() - tm.height) / 2;
    else if (flags & DT_BOTTOM)
      y = r.bottom - tm.height;
  }
  // Saved because CanvasClip narrows the canvas for good. DT_NOCLIP lets text leave r, but the
  // canvas's own clip still applies.
  Rect saved = c->clip;
  if (!(flags & DT_NOCLIP)) CanvasClip(c, r);
  for (const std::string& line : lines) {
    int w = FontTextWidth(f, line);
    int x = r.left;
    if (flags & DT_CENTER)
      x = r.left + (r.Width() - w) / 2;
    else if (flags & DT_RIGHT)
      x = r.right - w;
    CanvasText(c, x, y, line);
    y += tm.height;
  }
  c->clip = saved;
  return total;
}

}  // namespace tl
