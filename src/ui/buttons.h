// Buttons and text boxes, and the groups made of them: the status bar, the
// row or column of record command buttons, button grids laid out as button
// panels, and the OK button of a dialog.
#pragma once
#include <cstdint>

#include "core/strarea.h"
#include "platform/ws.h"

namespace tl {

// ButtonCreate flags.
constexpr uint16_t kButtonPicture = 2;  // the caption names a picture file
// Bit of _SYSCOMPAT: captions are first tried as picture files.
constexpr uint16_t kSysCompatPictures = 32;

// TextBoxCreate flags.
constexpr uint16_t kTextMultiLine = 1;  // multi-line editor with both scroll bars
constexpr uint16_t kTextDisabled = 2;
constexpr uint16_t kTextKeepFont = 4;  // no current font
constexpr uint16_t kTextDigits = 8;    // digits only, right-aligned
constexpr uint16_t kTextCheckBox = 16;

// StatusBar flags.
constexpr uint16_t kBarIndexButton = 16;  // button 3101, 60 pixels, at the left edge
constexpr uint16_t kBarLeftText = 32;     // disabled text box 1480, 7 cells
constexpr uint16_t kBarStatusText = 64;   // disabled text box 1481 to the right edge

// A child button of parent. Flag 2: a picture button whose caption names a
// picture file (a picture that cannot be loaded leaves it without image).
// Otherwise, with colour >= 0 and a colour slot for the control
// (ControlColour), an owner-drawn button painted by the parent; else a push
// button. The caption loses one pair of enclosing quotes. With bit 32 of
// _SYSCOMPAT a caption that names a file of the current folder (with any
// extension) makes a picture button of that file; only plain file names are
// tried. 0 when the button cannot be made (bad parent, full window table).
Hwnd ButtonCreate(Hwnd parent, int x, int y, int width, int height, DynString caption, int id,
                  int colour, uint16_t flags);
// An edit control with a client edge (a check box with flag 16), child,
// visible, tab stop; flags as above. Multi-line editors take texts up to
// 65,535 bytes. Unless flag 4, it gets the current font. 0 on failure.
Hwnd TextBoxCreate(Hwnd parent, int x, int y, int width, int height, int id, uint16_t flags);

// The bottom row of a window, one cell high, in the current font: flag 16
// the button 3101 (60 pixels, empty caption) at the left edge; flag 32 a
// disabled text box 1480 of 7 cells starting 1 pixel from the left; flag 64
// a disabled text box 1481 from the end of the previous piece (60 pixels, or
// 7 cells with flag 32) to the right edge. 0; 179 when a piece cannot be made
// or the window is invalid.
Status StatusBar(Hwnd window, uint16_t flags);

// One button per command word of a comma list (identifier 3000 + the word's
// position from 1; caption the same field of captions), only the positions
// listed in shown when it is not empty. Width: the parent's client width
// divided by the number of words when bits 2..3 of flags are 1, 60 pixels
// when they are 2 or 3, the width divided by the number of shown buttons
// when 0. The buttons make a row at y, each one width further right; when
// bits 4..5 are 1 they make a column, each one height lower. The first starts
// 2 pixels from the left, or centred when flags are not 0 and do not ask for
// a column. height <= 0 means two cells. 0; 179 when a button cannot be made;
// the code of an error string.
Status ButtonBar(Hwnd parent, uint16_t flags, DynString commands, DynString captions,
                 DynString shown, int y, int height);

// A button panel: one button per label of the comma list, identifiers from
// first_id, laid out by ButtonPanelLayout in the parent's client area less
// the panel margins, with columns columns (<= 0: automatic; then also the
// rows) and buttons cell_width x cell_height pixels (0: the longest caption
// plus 5 cells wide, 2 cells high; -1: the layout's automatic size). A list
// that begins with a colour option alone gives that colour to every label
// without one of its own. Each button is made by ButtonCreate with its
// label's colour and gets the system font. 0; 179 when a button cannot be
// made; the code of an error string.
Status ButtonGrid(Hwnd parent, int columns, int cell_width, int cell_height, DynString labels,
                  int first_id, uint16_t flags);
// The same with the panel margins given (pixels) instead of those of the
// placement record: a window with a grid of its own, such as a pick list.
Status ButtonGridAt(Hwnd parent, int columns, int cell_width, int cell_height, DynString labels,
                    int first_id, uint16_t flags, int left, int top, int bottom);

// Adds the "Ok" button (identifier 3100) when the window has none: 12 cells
// wide, one cell high, 14 cells from the right edge, its bottom half a cell
// above the bottom of the client area, in the current font. 0; 179 when it
// cannot be made.
Status ConfirmButton(Hwnd window);

// Paints an owner-drawn button in a colour: a rounded rectangle over the
// whole button and the caption in "Courier New", shrunk cell by cell until it
// fits, centred; the focus rectangle when the button has the focus. A
// disabled button (ODS_DISABLED) is drawn dimmed: the colour half-way to the
// button face, the caption in the grey-text colour. Nothing for a null request.
void ButtonDrawColoured(const DrawItem* item, Color colour);

}  // namespace tl
