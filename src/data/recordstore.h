// Update relations and the record write step of the maintenance windows.
//
// Update relations are statements that adjust other files when a record is
// added, changed or deleted (stock quantities, totals). They come from the
// update-relation file: the application prefix followed by "RELUP.DAT", or by
// "RELUPSQL.DAT" when _AUXSTAT has 0x800, found along the default folders
// (item 0.5). Its lines: columns 1-2 the file number, 3-4 the relation number
// within that file, 5- the statement text (leading blanks removed); lines of
// the same file and number are joined with ";".
//
// The loaded texts live in environment section 7: a file's relation n is
// entry base + n, base being the file's relation base (DataFileCtrl). The
// entries of one file lie together, from its base up to the next file's base
// (or the end of the section). Invariants:
//   1. A relation base, when set, is at most the section's entry count.
//   2. When the section is cut back below a file's base, that base is unset,
//      so the file's relations are loaded again next time (not read from
//      entries that now belong to someone else).
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"

namespace tl {

constexpr uint16_t kEnvSecUpdRel = 7;
constexpr uint16_t kNoRelationBase = 0xFFFF;

// Store flags of RecordStore.
constexpr uint16_t kStoreNew = 0x100;        // run the relations on the new record
constexpr uint16_t kStoreOld = 0x200;        // run the relations on the old record
constexpr uint16_t kStoreAdd = 0x500;        // add (contains kStoreNew)
constexpr uint16_t kStoreDelete = 0x600;     // delete (contains kStoreOld)
constexpr uint16_t kStoreRewrite = 0x700;    // rewrite (both)
constexpr uint16_t kStoreOperation = 0x700;  // the bits that choose the write
constexpr uint16_t kStoreKeyCheck = 0x800;   // check the key first
constexpr uint16_t kStoreNoRelations = 0x1000;

// Results of RecordStore besides 0 and the record engine's statuses.
constexpr Status kStoreKeyBlank = 1;  // key check: nothing written
constexpr Status kStoreBadKey = 5;    // the key-1 value exists already

// Bits of system integers read here.
constexpr uint16_t kUpOldRecord = 0x01;   // _UPSTAT: relations on old records see image 2
constexpr uint16_t kUpDuplicates = 0x40;  // _UPSTAT: additions may repeat a key-1 value
constexpr uint16_t kAuxSql = 0x800;       // _AUXSTAT: RELUPSQL.DAT; bulk mode in relations

// Loads file's update relations once: nothing when its base is set or
// option is "NONE". The base becomes the section's entry count, and each line
// of the file's number is appended to entry base + number (joined with ";").
// A missing update-relation file loads nothing (the base is set all the same,
// so it is not looked for again). 0; 168 for an invalid file; 159 when the
// section is full (the entries added are removed again, the base stays
// unset); 146 for a line of 65,535 bytes or more.
Status UpdateRelationsLoad(uint16_t file, DynString option);
// The statements of the relations named by list, joined with ";": relation 0
// first, then the numbers of the ","-list in order, each at most once, each
// from this file's own entries; empty entries and numbers the file has no
// entry for are left out. A list of digits, commas and blanks is taken as it
// stands; any other text is evaluated first (for example "1+(N_LINE{}>0)").
// Empty when the file's relations are not loaded. New string; an error
// string of the evaluation, 146 or 145.
DynString UpdateRelationsText(uint16_t file, DynString list);
// Cuts section 7 back to count entries; then every file whose base is count
// or more (file included) has its base unset. 0, or the removal's error.
Status UpdateRelationsRelease(uint16_t file, uint16_t count);

// Writes image 1 of file (0 or 255: the current file) as the maintenance
// windows do:
//  1. kStoreKeyCheck: a blank key-1 value, or a key check expression that
//     gives the same text on a blank image 1 as on the real one, gives 1;
//     an addition whose key-1 value is already in the file gives 5 (unless
//     _UPSTAT 0x40). Either ends the store with nothing written.
//  2. The addition or rewrite.
//  3. Unless kStoreNoRelations, the statements of UpdateRelationsText(list).
//  4. kStoreOld: the deletion (kStoreDelete), then the statements on the old
//     record with _SGN = -1 (image 2 in place of image 1 while they run when
//     _UPSTAT has 0x01; image 1 restored).
//  5. kStoreNew: the statements on the new record with _SGN = +1.
// While statements run, _UPSTAT 0x20 (bulk mode of relation calls) follows
// _AUXSTAT 0x800; it is cleared, and _SGN put back, afterwards. Returns 0, 1,
// 5, the write's status (6 for a repeated key, 2 for a rewrite or deletion
// without a current record, which ends the store before any relation) or the
// first error (168, the record engine's, the statements').
Status RecordStore(uint16_t flags, uint16_t file, DynString list, DynString key_check);

}  // namespace tl
