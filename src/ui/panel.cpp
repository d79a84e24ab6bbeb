// Button panel layout and colour options.
#include "ui/panel.h"

#include <algorithm>

#include "core/text.h"

namespace tl {

namespace {

// The count of buttons of size s (with a quarter of it as room) in a length.
int Fit(int length, int size) { return length / std::max(1, size + size / 4); }

// Step 1 on a single item: the colour, and *label the text before the first
// "/"; -1 when the item carries no colour option.
int ItemColour(DynString item, DynString* label) {
  uint16_t slash = StrFindChar(item, 0, '/', false);
  if (slash == kNotFound || slash + 1 >= item.length || item.data[slash + 1] != '#') return -1;
  int n = 0;
  for (uint16_t i = slash + 2; i < item.length && item.data[i] >= '0' && item.data[i] <= '9'; i++)
    n = std::min(n * 10 + (item.data[i] - '0'), 0x7FFF);
  *label = StrMake(item.data, slash);
  return n;
}

}  // namespace

PanelLayout ButtonPanelLayout(int aw, int ah, int n, int c0, int r0, int bw, int bh, uint16_t flags,
                              int left, int top) {
  aw = std::max(aw, 0);
  ah = std::max(ah, 0);
  n = std::max(n, 0);
  bool auto_c = c0 <= 0, auto_r = r0 <= 0;
  if (bw <= 0) bw = 200;
  if (bh <= 0) bh = 50;
  if (!auto_c && aw < bw * c0) bw = std::max(1, (aw - aw / 16) / c0);
  if (!auto_r && ah < bh * r0) bh = std::max(1, (ah - ah / 64) / r0);
  int rows = auto_r ? Fit(ah, bh) : r0;
  int cols = auto_c ? std::max(1, Fit(aw, bw)) : c0;
  if (auto_c && cols == 1) bw = std::max(bw, aw - aw / 4);
  // Shrinking stops at 1 pixel, where the counts no longer change.
  while (cols * rows != 0 && cols * rows < n && (auto_c || auto_r)) {
    int old_bw = bw, old_bh = bh;
    if (auto_c) bw = std::max(1, bw * 90 / 100);
    if (auto_r) bh = std::max(1, bh * 90 / 100);
    cols = std::max(1, Fit(aw, bw));
    rows = Fit(ah, bh);
    if (bw == old_bw && bh == old_bh) break;
  }
  if (auto_r && (flags & kPanelSpreadRows))
    while (rows > 1 && cols * (rows - 1) >= n) rows--;
  if (auto_c && (flags & kPanelSpreadColumns) && n != 0)
    while (cols > 1 && (cols - 1) * rows >= n) cols--;
  int gx = 6, gy = 6;
  if (flags & kPanelSpreadColumns) gx = cols ? (aw - std::min(aw, cols * bw)) / cols : 0;
  if (flags & kPanelSpreadRows) gy = rows ? (ah - std::min(ah, rows * bh)) / rows : 0;
  PanelLayout p;
  p.columns = cols;
  p.rows = rows;
  p.button_width = bw;
  p.button_height = bh;
  p.gap_x = gx;
  p.gap_y = gy;
  p.x0 = gx / 2 + ((flags & kPanelFromLeftEdge) ? 0 : left);
  p.y0 = gy / 2 + top;
  return p;
}

int ColourOption(DynString* text) {
  if (!text || StrIsError(*text)) return -1;
  DynString t = *text;
  uint16_t comma = StrFindChar(t, 0, ',', false);
  if (comma == kNotFound) {
    DynString label;
    int c = ItemColour(t, &label);
    if (c >= 0) *text = label;
    return c;
  }
  if (t.length == 0 || t.data[0] != '/') return -1;
  DynString label;
  int c = ItemColour(StrMake(t.data, comma), &label);
  if (c < 0 || label.length != 0) return -1;
  *text = StrMake(t.data + comma + 1, uint16_t(t.length - comma - 1));
  return c;
}

}  // namespace tl
