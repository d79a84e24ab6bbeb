// The screens layer's answers to this layer, and the built-in ones.
#include "ui/hooks.h"

#include <algorithm>

#include "app/startup.h"
#include "core/tables.h"
#include "lang/var.h"
#include "ui/font.h"
#include "ui/window.h"

namespace tl {

namespace {

// Answers the windowing layer's questions about grid, margins, position and colours, through the
// functions held in g_hooks or with a built-in result for a null member. The table is consulted at
// each call, so newly installed hooks count from the next question on.
UiScreenHooks g_hooks = {};

}  // namespace

void UiSetScreenHooks(const UiScreenHooks& hooks) { g_hooks = hooks; }

const UiScreenHooks& UiGetScreenHooks() { return g_hooks; }

void UiFitCell(int width, int height, int* cell_width, int* cell_height) {
  if (g_hooks.fit_cell) {
    g_hooks.fit_cell(width, height, cell_width, cell_height);
    return;
  }
  const ScreenGeometry& g = DefaultScreenGeometry();
  // On the default 80 x 25 grid without margins this is 80 across and 26 down, so 1280 x 1040
  // pixels give a cell of 16 x 40; remainders are dropped.
  int across = g.columns + 2 * g.margin_left, down = g.rows + g.margin_top + 1;
  *cell_width = across > 0 ? width / across : width;
  *cell_height = down > 0 ? height / down : height;
}

void UiPanelMargins(int* left, int* top, int* bottom) {
  *left = *top = *bottom = 0;
  if (g_hooks.panel_margins) g_hooks.panel_margins(left, top, bottom);
}

Point UiDefaultPosition(uint32_t flags) {
  return g_hooks.default_position ? g_hooks.default_position(flags)
                                  : UiBuiltinDefaultPosition(flags);
}

// Without a hook even a request to store a colour answers -1.
int UiControlColour(Hwnd window, int id, int colour) {
  return g_hooks.control_colour ? g_hooks.control_colour(window, id, colour) : -1;
}

Color UiColourValue(int colour) {
  return g_hooks.colour_value && colour >= 0 ? g_hooks.colour_value(colour) : kNoColor;
}

Point UiBuiltinDefaultPosition(uint32_t flags) {
  constexpr int kStepX = 100, kStepY = 60;
  Hwnd cur = WindowCurrent();
  PixelSize cell = CellSize();
  if (!cur) {
    const ScreenGeometry& g = DefaultScreenGeometry();
    PixelSize scr = ScreenSize(0);
    // On a 1024 x 768 screen, 80 x 25 cells of 8 x 16 give (192, 184). A grid larger than the
    // screen goes negative and is clamped to 0 below.
    Point p{(scr.width - g.columns * cell.width) / 2, (scr.height - g.rows * cell.height) / 2};
    if (SysIntTest(kSysScrStat, 8)) {
      p.x += kStepX;
      p.y += kStepY;
    }
    return Point{std::max(p.x, 0), std::max(p.y, 0)};
  }
  Rect wr = WsGetWindowRect(cur);
  Hwnd focus = WsGetFocus();
  if ((flags & 0x40) && focus && WsGetParent(focus)) {
    Rect fr = WsGetWindowRect(focus);
    Point p{fr.right, fr.top};
    int max_rows = SysInt(kSysWMaxRow);
    // With the window's top at 100, 10 rows and 16-pixel cells, y is at most 260.
    if (max_rows != 0) p.y = std::min(p.y, wr.top + max_rows * cell.height);
    return p;
  }
  return Point{wr.left + kStepX, wr.top + kStepY};
}

}  // namespace tl
