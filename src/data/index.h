// The in-memory index of a data file and its file form.
//
// File form (every number 32-bit little-endian, no other header):
//   0         F   count of free record numbers
//   4         N   count of live records
//   8         F × record number: the free list, the last entry reused first
//   8 + 4F    K arrays of N record numbers: the live records in the order of
//             key 1, then of key 2, ... (K = the file's key count, at least 1)
// A missing file, or one shorter than 8 bytes, reads as F = N = 0. Bytes past
// 8 + 4F + 4NK are ignored (an index written in place by older code left
// stale ones there); a save writes a whole new file and renames it over the
// old one. The index holds record numbers only; key values always come
// from the records.
//
// Invariants of a loaded Index:
//   1. capacity and free_capacity are whole blocks of 64 entries; a load makes
//      them (N div 64 + 1) × 64 and (F div 64 + 1) × 64, so 1..64 entries are
//      spare after it.
//   2. count <= capacity and free_count <= free_capacity; array k (1-based)
//      holds its count entries at arrays[(k - 1) × capacity].
//   3. Every number read from a file is below the record count of the data
//      file it was checked against (IndexLoad refuses any other file).
//   4. changed is set by every insertion or removal and cleared by a load or a
//      successful save; a failed save leaves the arrays and changed as they
//      were, so nothing in memory is lost and a later save can still succeed.
//   5. The index file on disk is always one whole save (or the empty file):
//      saves go through a side file and a rename, never over the old bytes.
//   6. The stream holds the file the index was last loaded from or saved to;
//      IndexReplaced compares it with what the name holds now.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"

namespace tl {

// Entries per growth block, and numbers moved per read or write call.
constexpr uint32_t kIndexBlock = 64;
constexpr uint32_t kIndexPiece = 8192;
// The new index is written under the index's name followed by this, then
// renamed into place. (Not ".TMP": that is a reorganisation's new index.)
constexpr const char* kIndexSideSuffix = ".NEW";

struct Index {
  uint16_t stream = 0xFFFF;       // the open index file; 0xFFFF: none
  uint16_t keys = 0;              // K
  uint32_t* arrays = nullptr;     // K arrays of capacity entries each
  uint32_t* free_list = nullptr;  // free_capacity entries
  uint32_t count = 0;             // N
  uint32_t free_count = 0;        // F
  uint32_t capacity = 0;          // C
  uint32_t free_capacity = 0;     // CF
  uint32_t position = 0;          // entry of the current key's array
  bool changed = false;
  // The data file's stream, synced before each save, so that no index on
  // disk lists a record that a power cut could still take away.
  uint16_t data_stream = 0xFFFF;
};

// Array of key k (1..keys); no check.
inline uint32_t* IndexArray(Index* ix, uint16_t k) {
  return ix->arrays + size_t(k - 1) * ix->capacity;
}
inline const uint32_t* IndexArray(const Index* ix, uint16_t k) {
  return ix->arrays + size_t(k - 1) * ix->capacity;
}

// The on-disk size of the index as it stands (8 + 4F + 4NK).
uint64_t IndexFileBytes(const Index* ix);

// Reads the index of a file of `keys` keys from the open stream into ix
// (whose old arrays are freed first), from offset 0, and checks every number
// against `records`, the record count of the data file. 0; 130 (recorded under
// DataFile, with name and the fault in the error context) when the file is
// shorter than its counts say, a read comes short, a number is not below
// records, or a record is listed twice (twice in one key array, or both free
// and live); 145 when the arrays cannot be had. On failure ix is left empty
// (no arrays, counts 0) with its stream kept. Key order is the caller's to
// check (it needs the records).
Status IndexLoad(Index* ix, uint16_t keys, uint32_t records, DynString name);
// Writes the index when changed is set: F, N, the free list, then each key
// array, into a new file beside it (name + kIndexSideSuffix), which is synced
// and renamed over name (the folder synced after), so that a kill or a full
// disk leaves the old or the new index whole; the stream is then reopened on
// the new file. 0; 130 (recorded, name in the context) when the new file
// cannot be written or put in place (the old index stays, the side file is
// removed), in which case the arrays and changed stay as they were.
Status IndexSave(Index* ix, DynString name);
// Points the stream at the file name now names (another process may have put
// a new index in place): nothing when it already does. 0 or 130.
Status IndexReopen(Index* ix, DynString name);
// Whether name now names another file than the stream has open: another
// process saved the index since this one loaded or saved it. (Each save puts
// a new file in place, and the file held open keeps its identity, so the
// test cannot be fooled by a reused file number.)
bool IndexReplaced(const Index* ix, DynString name);
// Makes room for one more entry in each key array (keys true) or in the free
// list (keys false) when none is spare: saves the index and takes the next
// block of 64. 0; the save's 130; 145 when the larger arrays cannot be had
// (nothing changed then).
Status IndexMakeRoom(Index* ix, bool keys, DynString name);
// Inserts recno at entry pos (0..count) of key k's array, which must have a
// spare entry (IndexMakeRoom). The count is the caller's to raise once every
// key's array has its entry. Sets changed.
void IndexInsert(Index* ix, uint16_t k, uint32_t pos, uint32_t recno);
// Removes entry pos (below count) of key k's array; the caller lowers the
// count once every key's array has lost its entry. Sets changed.
void IndexRemove(Index* ix, uint16_t k, uint32_t pos);
// Frees the arrays and empties the counts (the stream is kept).
void IndexRelease(Index* ix);

}  // namespace tl
