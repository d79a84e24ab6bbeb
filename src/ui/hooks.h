// What this layer asks of the screens layer above it: the placement grid
// (its cell fitting, panel margins and the default position of a new window)
// and the colour slots of the current screen. The screens layer installs
// its functions at start; until then (and in tests that install nothing)
// each question has a built-in answer that follows the default grid of the
// start-up (80 x 25 cells, no margins) and knows no colours.
#pragma once
#include <cstdint>

#include "platform/ws.h"

namespace tl {

struct UiScreenHooks {
  // The character cell with which the placement grid fills an area of
  // width x height pixels (FitCell).
  void (*fit_cell)(int width, int height, int* cell_width, int* cell_height);
  // The left, top and bottom margins of the placement record in force, read
  // as pixels by the button panels.
  void (*panel_margins)(int* left, int* top, int* bottom);
  // The top-left corner for a new window (DefaultWindowPosition): flag 0x40
  // places it beside the control that has the focus.
  Point (*default_position)(uint32_t flags);
  // The colour slot of a control (ControlColour): colour >= 0 stores it and
  // returns it, or -1 when no slot is free; colour -1 reads it (-1 when none).
  int (*control_colour)(Hwnd window, int id, int colour);
  // The platform colour of a colour number; kNoColor for none.
  Color (*colour_value)(int colour);
};

// Installs the hooks; null members take the built-in answers.
void UiSetScreenHooks(const UiScreenHooks& hooks);
const UiScreenHooks& UiGetScreenHooks();

// The answers, through the hooks or built in.
void UiFitCell(int width, int height, int* cell_width, int* cell_height);
void UiPanelMargins(int* left, int* top, int* bottom);
Point UiDefaultPosition(uint32_t flags);
int UiControlColour(Hwnd window, int id, int colour);
Color UiColourValue(int colour);

// The built-in default position: with no window open, centred on the screen
// for a window of the default grid; with flag 0x40 and a control holding the
// focus, right of that control (no lower than _WMAXROW rows below the current
// window's top when _WMAXROW is set); otherwise 100 pixels right and 60 down
// from the current window. Bit 8 of _SCRSTAT moves the centred place by the
// same step.
Point UiBuiltinDefaultPosition(uint32_t flags);

}  // namespace tl
