// The key cache of the record engine: the key values of the records a file
// has read or written, kept so that a search compares in memory instead of
// reading one record per probe.
//
// A file's cache is two growable arrays indexed by record number: the values
// of every key side by side (stride bytes a record) and a valid flag. It
// grows by doubling up to kCacheMaxBytes; records beyond that are read from
// the data file at each probe.
//
// States of one record's entry:
//
//     invalid --CacheStore / CacheFill / ReadRaw--> valid
//     valid   --CacheDrop (failed write, deletion)--> invalid
//     any     --CacheClear (each index load)--> invalid
//
// Invariants:
//   1. A valid entry holds the key values of the record as this process last
//      read or wrote it; during a rewrite or deletion, until the record's
//      entries have moved, the old values, which is the order the arrays
//      still have.
//   2. CacheFill fills only invalid entries, so what the cache holds for a
//      record is never replaced behind a rewrite or deletion relying on it.
//   3. Every index load empties the cache, so another process's changes are
//      picked up at the same moment as its index.
#include <cstdlib>
#include <cstring>

#include "data/datafile_internal.h"

namespace tl {
namespace dfi {

void FormKey(const OpenFile* o, uint16_t k, const uint8_t* rec, uint8_t* out) {
  KeyForm(o->keys[k - 1], o->length, rec, out);
}

void FormAllKeys(const OpenFile* o, const uint8_t* rec, uint8_t* out) {
  for (uint16_t k = 1; k <= o->key_count; ++k) FormKey(o, k, rec, out + o->keys[k - 1].at);
}

bool CacheCover(OpenFile* o, uint32_t recno) {
  if (recno < o->cache_records) return true;
  if (o->stride == 0) return false;
  uint64_t limit = kCacheMaxBytes / o->stride;
  if (recno >= limit) return false;
  uint64_t want = uint64_t(o->cache_records) * 2;
  if (want < 1024) want = 1024;
  if (want <= recno) want = uint64_t(recno) + 1;
  if (want > limit) want = limit;
  uint8_t* cache = static_cast<uint8_t*>(std::realloc(o->cache, size_t(want * o->stride)));
  if (!cache) return false;
  o->cache = cache;
  uint8_t* valid = static_cast<uint8_t*>(std::realloc(o->valid, size_t(want)));
  if (!valid) return false;
  o->valid = valid;
  std::memset(valid + o->cache_records, 0, size_t(want - o->cache_records));
  o->cache_records = uint32_t(want);
  return true;
}

void CacheStore(OpenFile* o, uint32_t recno, const uint8_t* rec) {
  if (!CacheCover(o, recno)) return;
  FormAllKeys(o, rec, o->cache + size_t(recno) * o->stride);
  o->valid[recno] = 1;
}

void CacheDrop(OpenFile* o, uint32_t recno) {
  if (recno < o->cache_records) o->valid[recno] = 0;
}

void CacheClear(OpenFile* o) {
  if (o->valid) std::memset(o->valid, 0, o->cache_records);
}

namespace {

// Caches the keys of the records around recno, read in one transfer. Only
// entries not yet valid are filled, so what the cache holds for a record is
// never replaced behind a rewrite or deletion that relies on it. True when
// recno's keys are now cached; false when the cache cannot cover recno (read
// it alone then); 136 in *r when the read fails or recno is not a whole record.
bool CacheFill(uint16_t file, OpenFile* o, uint32_t recno, Status* r) {
  *r = 0;
  if (!o->fill || !CacheCover(o, recno)) return false;
  const uint32_t first = recno - recno % o->fill_records;
  uint32_t count = o->fill_records;
  if (count > o->cache_records - first) count = o->cache_records - first;
  uint32_t at;
  if (!RecordOffset(o, first + count - 1, &at)) return false;
  const uint16_t bytes = uint16_t(count * o->length);
  uint16_t n = StreamRead(DataFileCtrlOf(file)->data_stream, first * uint32_t(o->length), bytes,
                          o->fill, bytes);
  const uint32_t whole = n == kNothing ? 0 : n / o->length;
  if (recno - first >= whole) {
    *r = DISKREADERROR;
    return true;
  }
  for (uint32_t i = 0; i < whole; ++i) {
    if (o->valid[first + i]) continue;
    FormAllKeys(o, o->fill + size_t(i) * o->length, o->cache + size_t(first + i) * o->stride);
    o->valid[first + i] = 1;
  }
  return true;
}

}  // namespace

Status KeyOfUncached(uint16_t file, OpenFile* o, uint32_t recno, uint16_t k, const uint8_t** out) {
  Status filled;
  if (CacheFill(file, o, recno, &filled)) {
    if (filled) return filled;
    *out = o->cache + size_t(recno) * o->stride + o->keys[k - 1].at;
    return 0;
  }
  if (Status r = ReadRaw(file, o, recno, o->record)) return r;
  if (recno < o->cache_records && o->valid[recno]) {
    *out = o->cache + size_t(recno) * o->stride + o->keys[k - 1].at;
  } else {
    FormKey(o, k, o->record, o->probe);
    *out = o->probe;
  }
  return 0;
}

}  // namespace dfi
}  // namespace tl
