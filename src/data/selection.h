// Record selections: lists of record numbers of one data file, gathered in
// key order by a bounded, filtered walk, then read back by their place in the
// list. Loading a document's lines uses them (screens/document.h).
//
// Eight slots serve every file. A file's DataFileCtrl holds the slot it uses
// (selection, 1..8; 0 = none) and up to two earlier ones (saved_selections,
// newest first), pushed by a new selection and popped by its release.
// Invariants:
//   1. A slot in use belongs to one file, whose selection or saved selection
//      names it. Opening or closing a file resets its control block; the
//      slots it named are then taken back by the next SelectionBuild.
//   2. A slot's list holds count record numbers in a block of a multiple of
//      32 entries.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"

namespace tl {

constexpr uint16_t kSelectionSlots = 8;
constexpr uint32_t kSelectionStep = 32;
// Mode of SelectionBuild: the start value's last character is raised by one,
// so the walk starts after the keys that begin with it.
constexpr uint8_t kSelectAfter = 2;

// Selects up to capacity records of file (0 or 255: the current file) on key
// (kCurrentKey: the current key): both record images are saved, start is
// found (soft), and each record from there that lies within bound (empty: no
// bound) and satisfies condition (empty: all) is listed, in key order. With
// records listed the file's last status becomes 0 and the images hold the
// last one listed. With none, or on an error, no selection is left (the
// file's earlier one stays current) and the images and position come back as
// they were. 0; 2 (nothing selected); 168 (recorded) when no slot is free or
// the file already keeps two earlier selections; 145 (recorded) when a list
// cannot grow; the walk's error.
Status SelectionBuild(uint16_t file, uint16_t key, DynString start, DynString bound,
                      uint32_t capacity, uint8_t mode, DynString condition);
// Reads the index-th (1-based) record of the file's current selection into
// image (1, 2 or 3 = both). 0; 2 when index is 0 or beyond the count or the
// file has no selection; the read's error.
Status SelectionRead(uint16_t file, uint8_t image, uint32_t index);
// Entries of the file's current selection (0 without one).
uint32_t SelectionCount(uint16_t file);
// Frees the file's current selection and makes the previous one current. 0;
// 2 when the file has none; 168 for an invalid file.
Status SelectionRelease(uint16_t file);
// Frees every selection of every file (dictionary release, tests).
void SelectionReleaseAll();

}  // namespace tl
