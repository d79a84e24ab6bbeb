// Documents on file: one header record plus line records in the same data
// file, told apart by the field N_LINE (blank in the header, the line number
// in each line); all of them share the first part of key 1, the document's
// key. This module writes and deletes a document's records; the screen side
// (which fields feed the grid, the screen's parameters) is
// screens/document.h, and the lines grid data/grid.h.
//
// Saving replaces the document's records through the document journal
// (docjournal.h): a save either completes or, failed or killed, leaves the
// document as it was before.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"
#include "data/grid.h"

namespace tl {

// Line argument of DocumentKeyOf meaning "no line".
constexpr uint16_t kNoLine = 0xFFFF;
// Most header copies one save writes.
constexpr uint16_t kMaxHeaderCopies = 999;

// The key value of image 1 of file on key (0: key 1) without the part that
// is the field N_LINE, followed, unless line is kNoLine, by line as a number
// right-aligned in the width of N_LINE. New string; an error string 168 for
// an invalid file or key, 145.
DynString DocumentKeyOf(uint16_t file, uint16_t key, uint16_t line);

// Deletes every record of file whose key-1 value begins with key, each with
// RecordStore (delete, with the update relations of list). Stops on an error
// or when no such record is left. 0 or the error.
Status DocumentDeleteLines(uint16_t file, DynString key, DynString list);

// What a save needs besides the grid (the screen's parameters).
struct DocumentSaveSpec {
  uint16_t file = 0;      // the document's data file (0: the current file)
  DynString key{};        // the document's key (DocumentKeyOf, no line)
  DynString list{};       // update-relation list of RecordStore
  DynString writecab0{};  // WRITECAB0$, macros expanded
  int32_t numcab = 0;     // NUMCAB$
  DynString writecabs{};  // WRITECABS$
  DynString writelins{};  // WRITELINS$
  DynString saved{};      // SAVED$
  // The condition to add header copy k when WRITECABS$ gives none (the
  // screen parameter "WRITECAB<k>$"); empty when there is none. Null: none.
  DynString (*header_condition)(void* context, uint16_t k) = nullptr;
  void* context = nullptr;
};

// Saves the document: trims the grid, replaces the document's records (the
// old ones deleted, then the header copies of the header loop and one line
// record per row, N_LINE numbering them from 1, the columns bound to fields
// of the file filling those fields, WRITELINS$ run before each line),
// flushes the file, clears the grid's modified flags and runs SAVED$. Image 1
// holds the header as edited when called and again afterwards. 0; or the
// first error of 128 or more, in which case the file holds the document as
// it was before the save (docjournal.h) and the grid keeps its rows (trimmed)
// and its modified flags.
Status DocumentSaveRecords(Grid* g, const DocumentSaveSpec& spec);

// The value a bound cell gives its record field: the cell read as the
// column's type displays it, in the stored form (numbers typed with the
// user's separators, dates in display form). New string or error string.
DynString GridCellStored(const GridColumn& c, DynString cell);

}  // namespace tl
