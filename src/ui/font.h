// The font stack and the character cell. Window and control geometry is
// measured in cells of the current font: the entry on top of the stack, or
// the screen's own cell when the stack is empty.
//
// An entry holds a cell (width and height in pixels), a weight and a face
// name; the font drawn for it is height - 3 pixels high and a little
// narrower than the cell (width - max(width / 16 rounded, 1)), so that
// characters keep a gap between them.
#pragma once
#include <cstdint>

#include "core/strarea.h"
#include "platform/ws.h"
#include "ui/window.h"

namespace tl {

constexpr int kFontStackSize = 7;
constexpr int kFontFaceMax = 31;  // longer face names are dropped

struct FontEntry {
  int16_t height;  // cell height; 0: none (the screen's cell is used)
  int16_t width;   // cell width
  int16_t weight;  // 400 normal, 700 bold
  char face[kFontFaceMax + 1];
};

// Pushes an entry. -1 for height or width takes the cell with which the
// default grid fills the screen; weight 0 means 400 and 1 means 700; a face
// name of 32 characters or more gives an empty name (the system's choice).
// An eighth entry is ignored.
void FontPush(int height, int width, int weight, DynString face);
// Removes the top entry; nothing when the stack is empty.
void FontPop();
// Changes the top entry's cell size (-1 as for FontPush); nothing when the
// stack is empty.
void FontSetTop(int height, int width);
int FontDepth();
// Copies the top entry into *out; false when the stack is empty.
bool FontTop(FontEntry* out);

// The current cell: the top entry's when it has a height, else the screen's
// (the system font's average character width + 1 and height + 3).
PixelSize CellSize();
// The font of the current cell: the top entry's, or the fixed OEM font when
// the stack is empty. Never 0 while any font can be opened.
FontId FontCurrent();
// The font drawn for a cell of cell_width x cell_height with the weight and
// face (kept in a small cache: the same request gives the same font).
FontId FontForCell(int cell_width, int cell_height, int weight, const char* face);
// Sets a control's font: kind 0 the system font, kind 2 the current font.
// 0; 163 (BADINPUTDATA) for another kind, the control keeping its font; 179
// for an invalid control.
Status FontApply(Hwnd control, int kind);

// Pushes the console font of the start-up: the request read from
// "VMFONT.PPN" when there was one, then "Courier New", weight 400, with the
// cell that fits the default grid into the screen on top. For
// AppParams.push_console_font.
void UiPushConsoleFont();

}  // namespace tl
