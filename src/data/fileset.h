// File sets: the data files a screen or window works with, opened together
// with their modes, and the way back to the set that was open before.
//
// A file set is a ","-list of entries FILE or FILE;MODE: FILE a file number
// or name (FileByReference: an empty FILE is the current file), MODE an open
// mode number (datafile.h). Blank-only entries are skipped. It becomes a mode
// string of one byte per defined file (byte f - 1 for file f): 0 for a file
// not listed, else its MODE or 1 (read-only) without one; the last entry also
// gets 0x08 (it becomes the current file) and, without a MODE, mode 0 in
// place of 1, so it is read-write. A file listed twice takes its last mode.
//
// The mode strings of the sets opened so far sit on a stack, environment
// section 33 (kEnvSecFsel). Invariant: every FileSetOpen that returns an error
// before it pushes leaves the stack and every file as they were.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"

namespace tl {

// The mode string of a file-set text. New string; error strings: 166 (File
// Opening, recorded under DataFile with the entry as the context) for an
// entry that names no defined file, 163 (BADINPUTDATA, recorded) for a MODE
// that is not a number of 0..255, 145 when the area is full. The empty text
// gives a string of zeros (every file closed).
DynString FileSetModes(DynString text);

// Opens a file set, or goes back with "RESTORE". A set is turned into its
// mode string (an error returns at once: nothing pushed, nothing applied),
// pushed and applied. "RESTORE" pops the current set and applies the one
// below it, or closes every file when none is left; with an empty stack it is
// 141 (INTERNALERROR, recorded, context "RESTORE"). The result of
// FileSetApply, or 159 when the stack is full.
Status FileSetOpen(DynString text);

// Opens or closes every defined file to match the mode string, from the last
// file down to file 1: a non-zero byte opens the file with that mode
// (DataFileOpen: nothing happens when it is open with exactly that mode; a
// reorganisation left half done is settled first), a zero byte or a byte
// beyond the string closes it. The first error of 128 or more stops and is
// returned; otherwise the result of the last open or close (the status of
// file 1's initial move when it is opened).
Status FileSetApply(DynString modes);

// Number of sets on the stack.
uint16_t FileSetDepth();

}  // namespace tl
