// Documents on a screen: the lines grid built from the screen's line fields
// and LNASSIGN$, the lines loaded from the current data file into it, a line
// moved between the screen and the grid, and the save with the screen's
// parameters. The grid itself is data/grid.h; the records a save writes and
// its all-or-nothing guarantee are data/document.h.
//
// Everything here works on the current window level's screen (capture.h)
// and the current data file (_CURFIL).
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"
#include "data/grid.h"

namespace tl {

// Directions of DocumentLineStore.
constexpr int kLineToScreen = 0;
constexpr int kLineFromScreen = 1;

// Builds g (freed first) for the current screen: one column per screen field
// from first to last when first < last, then one per item of list (the
// screen's LNASSIGN$), each titled by its item of titles (a comma list; empty
// items and an empty list give the bound field's dictionary name), then
// capacity rows (0: 100); the mode from MODE$. *width gets the sum of
// (width + 1) over the line-field columns. 0; 168 (too many columns, or a
// field outside the screen); 154 (no memory); 177 when no screen is current;
// an item's evaluation error.
Status GridCreate(Grid* g, uint16_t first, uint16_t last, DynString titles, DynString list,
                  uint16_t capacity, uint16_t* width);
// The current file's document key from image 1 (key 1), with line (kNoLine:
// none) after it; see DocumentKeyOf.
DynString DocumentKey(uint16_t line);
// Inserts the document's line records at the current row (made at least 1):
// those from key (empty: DocumentKey(1)) within bound (empty:
// DocumentKey(kNoLine)) on the screen's key, in key order, at most as many
// as there are rows from the current one to the capacity. Each record is read
// into both images, READLINS$ item 1 runs, the row takes the values of the
// line fields (as a read shows them) and of the LNASSIGN$ items, then item 2
// runs. The current row comes back to where it was. 0 (also when there is
// nothing to load); the first error of 128 or more stops the load.
Status DocumentLinesLoad(Grid* g, DynString key, DynString bound);
// kLineFromScreen: the current row's cells take the line fields' texts and
// the LNASSIGN$ items' values. kLineToScreen: each cell (blank for a row not
// stored) goes back into its line field (mask 118), or, for an LNASSIGN$
// column bound to a field of the current file, into that field. 0 or the
// first error (168: no current row).
Status DocumentLineStore(Grid* g, int direction);
// When item 1 of lndel (the screen's LNDEL$) holds, removes the current row
// and runs item 2. 0, or the first error.
Status DocumentLineDelete(Grid* g, DynString lndel);
// Saves the current screen's document (DocumentSaveRecords) with its key,
// update-relation list (RELOPT%), WRITECAB0$ (macros expanded), NUMCAB$,
// WRITECABS$ and its "WRITECAB<k>$" conditions, WRITELINS$ and SAVED$.
// 0 or the first error (the document on file is then as it was).
Status DocumentSave(Grid* g);
// The update-relation list of the current screen's RELOPT% (as the
// maintenance engine takes it): "NONE" none, another text itself, empty by
// the number of relations loaded since the screen was compiled. New string
// or view.
DynString DocumentRelationList();

// Chains the grid references (_GRIDn) into the system-value provider, after
// ScreensInstall; harmless to repeat.
void DocumentsInstall();

}  // namespace tl
