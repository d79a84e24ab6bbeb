// Relations between data files: finding the record of file b that a record
// of file a points to, creating, changing or deleting it on the way, and bulk
// changes over a key range.
//
// A relation from file a to file b is described in a's relation text (the
// dictionary's kind-2 lines, dict.h) by an entry NAME=VALUE with NAME of the
// form bRrKk (decimal numbers: file b, relation number r, key number k of
// file b), for example 2R1K1=CODE{items}. VALUE is an expression computing,
// from a's current record, the value searched on key k of b. Entries are
// ":"-separated (quoted sections are not searched); a NAME must start its
// entry, so 12R1K1 is never taken for relation 1 to file 2.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"

namespace tl {

// Flags of RelationFollow (and of FILEREL, which always adds 0x01).
constexpr uint16_t kRelPrepare = 0x01;    // not found: blank images with the value in the key
constexpr uint16_t kRelSoft = 0x02;       // status 1 reads the next greater record
constexpr uint16_t kRelCreate = 0x04;     // add the record when it is missing
constexpr uint16_t kRelCondition = 0x08;  // the data expression is a condition
constexpr uint16_t kRelDelete = 0x0C;     // both: delete the record found

// Bits of system integers read here.
constexpr uint16_t kUpBulk = 0x20;        // _UPSTAT: relation calls use KeyRangeUpdate
constexpr uint16_t kScrBrowse = 0x40;     // _SCRSTAT: step to the next related record
constexpr int16_t kLastKeyBackward = 23;  // _LASTKEY of a step backwards (Page Up)

// Key number k of file b in relation r of file a: the number after the first
// entry name bRrK of a's relation text. 0 when there is none (or a file is
// not defined).
uint16_t RelationKey(uint16_t a, uint16_t b, uint16_t r);
// The VALUE of the entry bRrKk (k = RelationKey) in a's relation text, as a
// view; empty when absent.
DynString RelationExpression(uint16_t a, uint16_t b, uint16_t r);

// Follows relation r from file a (0 or 255: the current file) to file b:
//  1. _RELRES = 0. The relation's expression is evaluated to the value v;
//     an empty v does nothing (0).
//  2. In bulk mode (_UPSTAT 0x20) with a data expression: KeyRangeUpdate.
//  3. Otherwise v is searched on key k of b (find flags: flags & 0x03; the
//     soft bit is dropped for a blank v unless _SCRSTAT 0x40 is set).
//  4. Delete (0x0C) and found: _RELRES = 12, the record is deleted.
//  5. Otherwise, unless 0x08: found with a data expression, or not found with
//     0x04: the data expression is executed (on blank images holding v in the
//     key when the record is created; _RELRES = 4 after a status of 2), then
//     the record is rewritten or added.
//  6. With 0x02 and _SCRSTAT 0x40 (a status of 2 or less): one step to the
//     next record (the previous one when _LASTKEY is 23) or, with 0x08, steps
//     until the data expression holds; _RELRES = 2, _SCRSTAT 0x40 cleared.
// The status of the search (or of the last step of 6); or an error: 163
// (BADINPUTDATA, recorded) when the relation is not defined, 168 for a file
// that is not defined, the evaluation's or the record engine's error.
Status RelationFollow(uint16_t a, uint16_t b, uint16_t r, uint16_t flags, DynString data);

// Runs the data expression on every record of file b whose key k starts with
// value: the file's state (images, key, position) is saved; the first such
// record is looked for; when there is none and flags hold 0x04, a record with
// value in the key's fields is added first (_RELRES = 4). Then for each record
// in the range: the data expression is executed and the record rewritten.
// The state is restored. Each record present at the start is visited at most
// once per entry even when the data expression moves it within the key. 0, or
// the first error (the state is restored all the same).
Status KeyRangeUpdate(uint16_t b, uint16_t k, DynString value, uint16_t flags, DynString data);

// Installs the relational update and the file-selection command into the
// FILEREL and FILESEL built-in functions. Called by DataInstall.
void RelationsInstall();

}  // namespace tl
