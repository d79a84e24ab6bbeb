// The archive of the closings: a shop must never lose its sales, so before a
// confirmed close deletes the ticket file, the cash file or the registry,
// their files are copied into a dated folder under the data folder,
// "archive\YYYY-MM-DD-n" (n counting the closes of the day from 1). The
// console reads an archived data file with -C on that folder (the
// dictionary is copied with the files).
//
// Invariants:
//   1. Every copy is whole and on disk (written beside its target, synced,
//      renamed, the folder synced) before the caller deletes the original.
//   2. An archive folder is never reused: a new close takes the next n.
//   3. A failed copy stops the close: the caller deletes nothing.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"

namespace tl {

constexpr const char* kPosArchiveFolder = "archive";
constexpr uint16_t kPosArchiveMaxPerDay = 999;

// One close's archive folder: chosen at the first copy, kept for the others.
struct PosArchive {
  char folder[256] = {};  // runtime path; empty until the first copy
};

// Copies the data file and the index of file (a dictionary file number),
// closed, into the close's archive folder (made at the first copy, with a
// copy of the dictionary). 0; 137 (recorded, the file in the context) when a
// copy fails; 159 when no folder name is free today.
Status PosArchiveDataFile(PosArchive* a, uint16_t file);
// Copies one file (a runtime path; a missing file is skipped) into the
// close's archive folder. 0 or 137 / 159 as above.
Status PosArchiveFile(PosArchive* a, DynString path);

}  // namespace tl
