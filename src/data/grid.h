// The lines grid of a document being edited: a table of fixed-width text
// cells, one row per document line and one column per line value. The screen
// shows and edits it; saving writes its rows back as line records
// (screens/document.h).
//
// A grid is built in two steps: its columns are declared one by one
// (GridColumnAdd), then its rows are allocated at once (GridAllocate). Row r
// (1-based) starts at (r - 1) × row width; column c at its offset in the row.
// Cells hold text: a value is stored as an alphanumeric field of the column's
// width, left-aligned and blank-padded.
//
// Invariants of an allocated grid:
//   1. 0 <= rows used <= capacity; 0 <= current row <= capacity (0: none).
//   2. Every row from rows used + 1 to the capacity is blank, so growing the
//      rows used (GridCellSet beyond the last row) needs no clearing.
//   3. The system integers _LLST and _LNUM follow rows used and the current
//      row of the grid that last changed them.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"

namespace tl {

constexpr uint16_t kGridMaxColumns = 64;
constexpr uint16_t kGridDefaultCapacity = 100;
constexpr uint16_t kGridTitleMax = 32;  // bytes of a column title or name, NUL included
// Row argument meaning the current row.
constexpr uint16_t kGridCurrent = 0;
// flags: the grid was changed since it was loaded or saved.
constexpr uint16_t kGridModified = 0x03;
// Modes, from the screen's MODE$ ("ALONE,DOCUMENT,NAVIGATION").
constexpr uint8_t kGridAlone = 1;
constexpr uint8_t kGridDocument = 2;
constexpr uint8_t kGridNavigation = 4;

// Where a column's value comes from.
constexpr uint16_t kColumnLineField = 1;  // a screen line field (source: its field number)
constexpr uint16_t kColumnAssign = 2;     // an item of LNASSIGN$ (source: its item number)

struct GridColumn {
  uint16_t offset = 0;  // in the row
  uint16_t width = 0;
  uint16_t kind = 0;    // kColumnLineField or kColumnAssign
  uint16_t source = 0;  // screen field number or LNASSIGN$ item number
  uint16_t file = 0;    // data-file binding (0: unbound)
  uint16_t field = 0;
  char type = 'A';                   // the value's type code
  char title[kGridTitleMax] = {};    // shown over the column
  char name[kGridTitleMax] = {};     // the variable or item naming the column
};

struct Grid {
  GridColumn columns[kGridMaxColumns];
  uint16_t column_count = 0;
  uint16_t row_width = 0;
  uint8_t* rows = nullptr;  // capacity × row width bytes, once allocated
  uint16_t capacity = 0;
  uint16_t current = 0;    // 1-based; 0 = none
  uint16_t rows_used = 0;
  uint16_t error = 0;  // first error met while building
  uint16_t flags = 0;
  uint8_t mode = kGridDocument;
};

// Frees the rows and empties the grid (no columns).
void GridFree(Grid* g);
// Declares the next column (offset = row width so far). 0; 168 when the grid
// has kGridMaxColumns columns, its rows are already allocated, or the row
// would pass 65,535 bytes (the first such error is kept in error).
Status GridColumnAdd(Grid* g, const GridColumn& column);
// Allocates capacity rows (0: kGridDefaultCapacity), all blank. 0; 154
// (recorded) when they cannot be had; 168 when the grid has no column or
// already has rows.
Status GridAllocate(Grid* g, uint16_t capacity);

// The cell text (a view into the row, valid until the grid changes); empty
// outside the rows used or the columns. Row kGridCurrent: the current row.
DynString GridCellGet(const Grid* g, uint16_t row, uint16_t column);
// Stores value, cut or blank-padded to the column's width. A row beyond the
// rows used first extends them (the rows between stay blank; _LLST follows).
// Marks the grid modified. 0; 168 for a row of 0 (no current row) or beyond
// the capacity, a column of 0 or above the count, or a grid without rows.
Status GridCellSet(Grid* g, uint16_t row, uint16_t column, DynString value);
// Inserts (n > 0) or removes (n < 0) |n| rows at the current row (row 1 when
// there is none): the rows from there on move by n, the vacated rows become
// blank, rows falling beyond the capacity are lost. The rows used change by
// n, held within the capacity; the current row stays. 163 when n is 0, the
// grid has no rows, an insertion point beyond rows used + 1, the new count
// below 0 or above capacity + 1, or a removal of rows that are not used.
// Marks the grid modified.
Status GridRowShift(Grid* g, int n);
// Drops trailing blank rows; at least one row stays (when there was one).
// The current row is kept within the rows used.
void GridTrim(Grid* g);
// No rows, no current row; marked modified.
void GridClear(Grid* g);
// Makes row the current one (0: none), kept within 0..capacity; _LNUM follows.
void GridSetCurrent(Grid* g, uint16_t row);
// Whether every cell of the row is blank (rows outside the grid are).
bool GridRowBlank(const Grid* g, uint16_t row);

// The grid that _GRIDn and column names read (null: none).
void GridSetActive(Grid* g);
Grid* GridActive();
// A reference to a cell of the active grid's current row: "_GRID" followed
// by a column number (a kind marker "$", "#" or "%" may follow), or the name
// of a column (its screen-field variable or
// LNASSIGN$ item). 0 with *value the cell (a view); kNothing when the name is
// no such reference or there is no active grid.
Status GridReference(DynString name, DynString* value);

}  // namespace tl
