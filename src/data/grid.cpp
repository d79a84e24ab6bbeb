// The lines grid (invariants in grid.h).
#include "data/grid.h"

#include <cstdlib>
#include <cstring>

#include "core/tables.h"
#include "lang/var.h"

namespace tl {

namespace {

// Borrowed, not owned: the grid must outlive its time here or go through GridFree, which clears
// the pointer.
Grid* g_active = nullptr;

// Rows count from 1, so callers must rule out row 0, which would point before the buffer.
uint8_t* RowAt(const Grid* g, uint16_t row) {
  return g->rows + size_t(row - 1) * g->row_width;
}

// Row count changes go through here to keep the system variable kSysLLst equal to rows_used.
void SetUsed(Grid* g, uint16_t rows) {
  g->rows_used = rows;
  SysIntSet(kSysLLst, int16_t(rows));
}

// The result can still be 0 when no row is current, so callers check the range afterwards.
uint16_t Resolve(const Grid* g, uint16_t row) { return row == kGridCurrent ? g->current : row; }

}  // namespace

void GridFree(Grid* g) {
  std::free(g->rows);
  if (g_active == g) g_active = nullptr;
  *g = Grid{};
}

// Columns are packed in the order added. Once rows exist a new column is refused, since a wider
// row would shift every stored cell. For widths 10 and 4 the offsets are 0 and 10, and row_width
// is 14.
Status GridColumnAdd(Grid* g, const GridColumn& column) {
  if (g->column_count >= kGridMaxColumns || g->rows ||
      uint32_t(g->row_width) + column.width > 0xFFFF) {
    // Only the first failure is kept in the grid, so a caller can add many columns and check once.
    if (!g->error) g->error = DATAOUTBOUND;
    return DATAOUTBOUND;
  }
  GridColumn& c = g->columns[g->column_count++];
  c = column;
  // Forces an end on both texts, since GridReference runs strlen on the name.
  c.title[kGridTitleMax - 1] = c.name[kGridTitleMax - 1] = 0;
  c.offset = g->row_width;
  g->row_width = uint16_t(g->row_width + column.width);
  return 0;
}

Status GridAllocate(Grid* g, uint16_t capacity) {
  if (g->column_count == 0 || g->rows) return DATAOUTBOUND;
  if (capacity == 0) capacity = kGridDefaultCapacity;
  // A grid of zero-width columns still has rows (of no bytes).
  size_t bytes = size_t(capacity) * g->row_width;
  // malloc may return null for zero bytes, which the check below would take for a lack of memory.
  g->rows = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
  if (!g->rows) {
    if (!g->error) g->error = MEMORYALLOCERR;
    return ErrorRecord(1, ModStructFuncs, MEMORYALLOCERR, MEMORYALLOCERR);
  }
  std::memset(g->rows, ' ', bytes);
  g->capacity = capacity;
  g->current = 0;
  SetUsed(g, 0);
  return 0;
}

DynString GridCellGet(const Grid* g, uint16_t row, uint16_t column) {
  row = Resolve(g, row);
  if (!g->rows || row == 0 || row > g->rows_used || column == 0 || column > g->column_count)
    return StrMake("", 0);
  const GridColumn& c = g->columns[column - 1];
  return StrMake(RowAt(g, row) + c.offset, c.width);
}

Status GridCellSet(Grid* g, uint16_t row, uint16_t column, DynString value) {
  row = Resolve(g, row);
  // The limit is the capacity, not rows_used: writing below the last used row extends the grid.
  if (!g->rows || row == 0 || row > g->capacity || column == 0 || column > g->column_count)
    return DATAOUTBOUND;
  if (row > g->rows_used) SetUsed(g, row);  // the rows between are blank (invariant 2)
  const GridColumn& c = g->columns[column - 1];
  uint8_t* cell = RowAt(g, row) + c.offset;
  // A long value is cut to the column width, a short one is padded with blanks, and an error
  // string blanks the cell.
  uint16_t n = StrIsError(value) ? 0 : (value.length < c.width ? value.length : c.width);
  if (n) std::memcpy(cell, value.data, n);
  std::memset(cell + n, ' ', c.width - n);
  g->flags |= kGridModified;
  return 0;
}

// Inserts n blank rows at the current row, or removes -n rows starting there; with no current row
// it works at row 1. The current row number itself does not change.
Status GridRowShift(Grid* g, int n) {
  if (n == 0 || !g->rows) return BADINPUTDATA;
  const int cap = g->capacity, used = g->rows_used;
  const int at = g->current ? g->current : 1;
  const int after = used + n;
  // One row past the capacity is accepted, so inserting a single row into a full grid works and
  // drops the last row.
  if (at > used + 1 || after < 0 || after > cap + 1) return BADINPUTDATA;
  // Removing rows that are not there would lower the count of rows that are.
  if (n < 0 && at - 1 - n > used) return BADINPUTDATA;
  const size_t w = g->row_width;
  uint8_t* base = RowAt(g, uint16_t(at));
  if (n > 0) {
    // Rows at..used move down by n; what passes the capacity is lost.
    int keep = used - at + 1;
    // With capacity 5, 4 rows used, at 2 and n 2, rows 2 to 4 would end at row 6; keep drops from
    // 3 to 2 and old row 4 is lost.
    if (at - 1 + n + keep > cap) keep = cap - (at - 1 + n);
    if (keep > 0) std::memmove(base + n * w, base, size_t(keep) * w);
    int blank = at - 1 + n > cap ? cap - at + 1 : n;
    std::memset(base, ' ', size_t(blank) * w);
  } else {
    // Rows at-n..used move up by -n; the rows left at the end become blank.
    int k = -n;
    // With 5 rows used, at 2 and n -2, moved is 2: rows 4 and 5 go to 2 and 3, then rows 4 and 5
    // are blanked, so unused rows stay blank as GridCellSet expects.
    int moved = used - (at - 1) - k;
    if (moved > 0) std::memmove(base, base + size_t(k) * w, size_t(moved) * w);
    std::memset(RowAt(g, uint16_t(used - k + 1)), ' ', size_t(k) * w);
  }
  SetUsed(g, uint16_t(after > cap ? cap : after));
  g->flags |= kGridModified;
  return 0;
}

// Rows outside the buffer count as blank, as do all rows of a grid whose columns have no width.
bool GridRowBlank(const Grid* g, uint16_t row) {
  if (!g->rows || row == 0 || row > g->capacity) return true;
  const uint8_t* r = RowAt(g, row);
  for (uint16_t i = 0; i < g->row_width; ++i)
    if (r[i] != ' ') return false;
  return true;
}

// Drops blank rows from the end only; blank rows between filled ones stay, and row 1 stays even
// when blank. With rows 3 to 5 blank and row 4 current, both the count and the current row become
// 2.
void GridTrim(Grid* g) {
  uint16_t used = g->rows_used;
  while (used > 1 && GridRowBlank(g, used)) --used;
  if (used != g->rows_used) SetUsed(g, used);
  if (g->current > used) GridSetCurrent(g, used);
}

void GridClear(Grid* g) {
  // Clears the full capacity, not just the used rows, and keeps the columns and the buffer.
  if (g->rows) std::memset(g->rows, ' ', size_t(g->capacity) * g->row_width);
  SetUsed(g, 0);
  GridSetCurrent(g, 0);
  g->flags |= kGridModified;
}

void GridSetCurrent(Grid* g, uint16_t row) {
  // The current row may lie beyond rows_used, up to the capacity, so a new row can be entered
  // there; 0 means none.
  g->current = row > g->capacity ? g->capacity : row;
  SysIntSet(kSysLNum, int16_t(g->current));
}

void GridSetActive(Grid* g) { g_active = g; }
Grid* GridActive() { return g_active; }

// kNothing means the name is not a column of the active grid. A valid column with no used current
// row still returns 0, with an empty value.
Status GridReference(DynString name, DynString* value) {
  Grid* g = g_active;
  if (!g || StrIsError(name) || name.length == 0) return kNothing;
  const char* p = name.data;
  uint16_t column = 0;
  // A longer name starting with _GRID is read only as a column number, never looked up among the
  // column names.
  if (name.length > 5 && std::memcmp(p, "_GRID", 5) == 0) {
    // A kind marker may follow the number (_GRID3$ reads the cell as text).
    uint16_t end = name.length;
    if (p[end - 1] == '$' || p[end - 1] == '#' || p[end - 1] == '%') --end;
    if (end == 5) return kNothing;
    for (uint16_t i = 5; i < end; ++i) {
      if (p[i] < '0' || p[i] > '9' || column > 6553) return kNothing;
      column = uint16_t(column * 10 + (p[i] - '0'));
    }
  } else {
    // The first column with exactly this name wins; case matters.
    for (uint16_t c = 1; c <= g->column_count && !column; ++c) {
      const char* n = g->columns[c - 1].name;
      if (std::strlen(n) == name.length && std::memcmp(n, p, name.length) == 0) column = c;
    }
  }
  if (column == 0 || column > g->column_count) return kNothing;
  *value = GridCellGet(g, kGridCurrent, column);
  return 0;
}

}  // namespace tl
