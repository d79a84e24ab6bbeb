// Button panels: the layout of a grid of buttons in an area, and the colour
// option a button label may carry ("/#" and a colour number).
// Pure functions: no window, no state.
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

// Panel flags.
constexpr uint16_t kPanelSpreadRows = 1;     // spread the rows over the height
constexpr uint16_t kPanelSpreadColumns = 2;  // spread the columns over the width
constexpr uint16_t kPanelFromLeftEdge = 4;   // start at the left edge, not after the margin

struct PanelLayout {
  int columns, rows;
  int button_width, button_height;
  int gap_x, gap_y;
  int x0, y0;  // the first button; button (i, j) is at x0 + i * (bw + gx), y0 + j * (bh + gy)
};

// Lays out count buttons in an area of area_width x area_height pixels.
// columns and rows (-1: automatic) and the button size (-1: automatic, 200 x
// 50) are what the caller asks for; automatic counts follow from the sizes,
// and while the grid is too small for count, every automatic size shrinks by
// 10 %. A single automatic column is widened to three quarters of the area.
// The margins place the grid (the left one is skipped with flag 4). Integer
// arithmetic throughout; sizes never go below 1 pixel, so it always ends.
PanelLayout ButtonPanelLayout(int area_width, int area_height, int count, int columns, int rows,
                              int button_width, int button_height, uint16_t flags,
                              int left_margin = 0, int top_margin = 0);

// The colour option of a label or of a comma list of labels. A single label
// ending in options ("Bread/#3") gives the number of its first option when
// that starts with "#" and becomes the text before the first "/". A list
// whose first item is a colour option alone ("/#8,A,B/#3") gives that colour
// and loses the item with its comma. Anything else gives -1 and is left as
// it is. "/" inside quotes does not count. *text is changed to a view of
// itself; nothing is allocated.
int ColourOption(DynString* text);

}  // namespace tl
