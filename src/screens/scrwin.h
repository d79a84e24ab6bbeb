// Screen windows: the placement grid (standing and pending records), the
// conversions between grid positions and pixels, the window kinds and their
// creation, the default position, the cell that fits a window, and the
// controls of a screen (field controls, labels, command enabling, colour
// slots).
#pragma once
#include <cstdint>

#include "core/strarea.h"
#include "platform/ws.h"
#include "ui/window.h"

namespace tl {

struct Placement {
  int16_t columns, rows;
  int16_t left, top, bottom;  // margins (columns, rows; panels read them as pixels)
  int16_t spacing;            // percent added to the character height
};

// The record in force: the pending one once its column count is set, else
// the standing one.
const Placement& PlacementInForce();
// Updates the record in force (-1 leaves a value) and returns it.
Placement SetPlacement(int left, int top, int bottom, int spacing);
// Sets the grid size of the standing (pending false) or pending record.
// Columns 0 clear the left margin; rows 0 clear top, bottom and spacing.
void SetGridSize(int columns, int rows, bool pending);
// Drops the pending record (a window got its grid).
void PlacementPendingClear();
void PlacementReset();

int ColumnX(int column);
int RowY(int row);
int ColumnsWidth(int n);
int RowsHeight(int n);
int ColumnXFromRight(int column);
int RowYFromBottom(int row);
PixelSize ScreenWindowSize(int columns, int rows);

// Window kinds.
constexpr int kKindLnMant = 1, kKindMant = 2, kKindMantDlg = 3, kKindGrid = 4, kKindDialog = 5,
              kKindDevSel = 6, kKindProgress = 7, kKindMain = 11;
// The class name of a kind (a view); the application code for kinds without
// one; error string 163 for 12 and more.
DynString ScreenWindowClass(int kind);
// The style of a kind.
uint32_t ScreenWindowStyle(int kind);
// Creates a screen window; 0 (163 recorded) for a kind of 12 or more, or when
// the window cannot be made. columns/rows -1: the placement grid.
Hwnd ScreenWindowCreate(int kind, uint32_t flags, DynString title, Hwnd parent, int columns,
                        int rows, WndProc proc);
Point DefaultWindowPosition(uint32_t flags);
// The cell with which the placement grid fills width x height (of the screen
// when both are 0).
void FitCell(int width, int height, int* cell_width, int* cell_height);

// Field controls of fields first..last of the current level's screen in its
// window. 0 or 179.
Status CreateFieldControls(uint16_t first, uint16_t last);
// The width in pixels of a field control of w characters.
int FieldControlWidth(int w, int cw);
// A static label in a box of text-length cells at row, column: its text
// starts there, or ends at the box's end when right_aligned (a definition
// label that ends where its input starts); 0 when it cannot be made.
Hwnd CreateLabel(Hwnd window, int row, int column, DynString text, bool right_aligned);
// Enables or disables command button 3000 + n of the current window.
Status EnableCommand(int n, bool on);
// Colour slot of a control of a screen window (see UiScreenHooks).
int ControlColour(Hwnd window, int id, int colour);

}  // namespace tl
