// The in-memory index of a data file: load, save and growth through the
// stream module, and insertion and removal of entries (invariants in index.h).
//
// Numbers are moved in pieces of at most kIndexPiece (32 KB), converted from
// and to little-endian in a fixed buffer so that the file form does not depend
// on the host. Before anything is allocated, the index file's size is checked
// against the counts in its header, so a damaged header can neither make us
// allocate gigabytes nor read past the file.
#include "data/index.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/errors.h"
#include "data/stream.h"
#include "platform/fs.h"

namespace tl {

namespace {

uint32_t LoadLe(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void StoreLe(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Capacity after a load of n entries: whole blocks, 1..64 spare.
uint64_t BlocksFor(uint64_t n) { return (n / kIndexBlock + 1) * kIndexBlock; }

// Records 130 under DataFile with "<name>: <what>" as the context text.
Status IndexFault(DynString name, const char* what) {
  uint16_t m = StrMark();
  DynString text = StrConcat(name, StrFromZ(what));
  ErrorContext(DiskIO, text, false);
  StrRelease(m);
  return ErrorRecord(1, ModDataFile, DiskIO, DiskIO);
}

// Reads n numbers at byte offset `at` of the stream into out; false when short.
bool ReadNumbers(uint16_t stream, uint64_t at, uint32_t* out, uint32_t n) {
  static uint8_t piece[kIndexPiece * 4];
  while (n > 0) {
    uint32_t take = n < kIndexPiece ? n : kIndexPiece;
    uint16_t bytes = uint16_t(take * 4);
    if (at + bytes > 0xFFFFFFFFull) return false;
    if (StreamRead(stream, uint32_t(at), bytes, piece, bytes) != bytes) return false;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out, piece, bytes);
    } else {
      for (uint32_t i = 0; i < take; ++i) out[i] = LoadLe(piece + 4 * i);
    }
    out += take;
    n -= take;
    at += bytes;
  }
  return true;
}

// Writes n numbers at byte offset `at`; false when short.
bool WriteNumbers(uint16_t stream, uint64_t at, const uint32_t* in, uint32_t n) {
  static uint8_t piece[kIndexPiece * 4];
  while (n > 0) {
    uint32_t take = n < kIndexPiece ? n : kIndexPiece;
    uint16_t bytes = uint16_t(take * 4);
    if (at + bytes > 0xFFFFFFFFull) return false;
    const void* src = in;
    if constexpr (std::endian::native != std::endian::little) {
      for (uint32_t i = 0; i < take; ++i) StoreLe(piece + 4 * i, in[i]);
      src = piece;
    }
    if (StreamWrite(stream, uint32_t(at), src, bytes) != bytes) return false;
    in += take;
    n -= take;
    at += bytes;
  }
  return true;
}

// Arrays for K keys of capacity c and a free list of capacity cf; false (and
// nothing allocated) when the heap refuses.
bool Allocate(uint16_t keys, uint64_t c, uint64_t cf, uint32_t** arrays, uint32_t** free_list) {
  uint64_t total = c * (keys ? keys : 1);
  if (total > (uint64_t(1) << 32) || cf > (uint64_t(1) << 32)) return false;
  *arrays = static_cast<uint32_t*>(std::malloc(size_t(total) * 4));
  *free_list = static_cast<uint32_t*>(std::malloc(size_t(cf) * 4));
  if (!*arrays || !*free_list) {
    std::free(*arrays);
    std::free(*free_list);
    *arrays = *free_list = nullptr;
    return false;
  }
  return true;
}

// Whether the arrays read can be an index of a data file of `records`
// records: every number names a record, and none is listed twice (not twice
// in one key array, not both free and live). 0; DiskIO with the fault in why
// (": ..."); OUTOFMEMORY. Key order needs the records: the engine checks it.
Status Unsound(const uint32_t* free_list, uint64_t f, const uint32_t* arrays, uint64_t c,
               uint64_t n, uint16_t keys, uint32_t records, char* why, size_t size) {
  for (uint64_t i = 0; i < f; ++i)
    if (free_list[i] >= records) {
      std::snprintf(why, size, ": free list holds record %u beyond the data file (%u records)",
                    unsigned(free_list[i]), unsigned(records));
      return DiskIO;
    }
  for (uint16_t k = 0; k < keys; ++k)
    for (uint64_t i = 0; i < n; ++i)
      if (arrays[c * k + i] >= records) {
        std::snprintf(why, size, ": key array holds record %u beyond the data file (%u records)",
                      unsigned(arrays[c * k + i]), unsigned(records));
        return DiskIO;
      }
  // The key that last listed each record (0 none, 0xFFFF the free list).
  uint16_t* by = static_cast<uint16_t*>(std::calloc(size_t(records) + 1, sizeof(uint16_t)));
  if (!by) return OUTOFMEMORY;
  Status r = 0;
  for (uint64_t i = 0; i < f && !r; ++i) {
    uint32_t rec = free_list[i];
    if (by[rec]) {
      std::snprintf(why, size, ": free list holds record %u twice", unsigned(rec));
      r = DiskIO;
    }
    by[rec] = 0xFFFF;
  }
  for (uint16_t k = 1; k <= keys && !r; ++k)
    for (uint64_t i = 0; i < n; ++i) {
      uint32_t rec = arrays[c * (k - 1) + i];
      if (by[rec] == 0xFFFF || by[rec] == k) {
        std::snprintf(
            why, size,
            by[rec] == k ? ": key %u lists record %u twice" : ": key %u lists free record %u",
            unsigned(k), unsigned(rec));
        r = DiskIO;
        break;
      }
      by[rec] = k;
    }
  std::free(by);
  return r;
}

}  // namespace

uint64_t IndexFileBytes(const Index* ix) {
  return 8 + 4 * (uint64_t(ix->free_count) + uint64_t(ix->count) * ix->keys);
}

void IndexRelease(Index* ix) {
  std::free(ix->arrays);
  std::free(ix->free_list);
  ix->arrays = ix->free_list = nullptr;
  ix->count = ix->free_count = ix->capacity = ix->free_capacity = 0;
  ix->position = 0;
  ix->changed = false;
}

Status IndexLoad(Index* ix, uint16_t keys, uint32_t records, DynString name) {
  IndexRelease(ix);
  ix->keys = keys ? keys : 1;
  uint32_t size = StreamSize(ix->stream);
  uint8_t head[8];
  uint64_t f = 0, n = 0;
  if (size >= 8 && StreamRead(ix->stream, 0, 8, head, 8) == 8) {
    f = LoadLe(head);
    n = LoadLe(head + 4);
  }
  uint64_t need = 8 + 4 * (f + n * ix->keys);
  if ((f || n) && need > size) {
    uint16_t m = StrMark();
    DynString what = StrFormat(
        200, ": truncated index (%u free, %u live, %u keys need %llu bytes, file has %u)",
        unsigned(f), unsigned(n), unsigned(ix->keys), (unsigned long long)need, unsigned(size));
    Status r = IndexFault(name, StrToZ(what));
    StrRelease(m);
    return r;
  }
  uint32_t* arrays = nullptr;
  uint32_t* free_list = nullptr;
  uint64_t c = BlocksFor(n), cf = BlocksFor(f);
  if (!Allocate(ix->keys, c, cf, &arrays, &free_list))
    return ErrorRecord(1, ModDataFile, OUTOFMEMORY, OUTOFMEMORY);
  bool ok = ReadNumbers(ix->stream, 8, free_list, uint32_t(f));
  for (uint16_t k = 0; ok && k < ix->keys; ++k)
    ok = ReadNumbers(ix->stream, 8 + 4 * (f + n * k), arrays + c * k, uint32_t(n));
  if (!ok) {
    std::free(arrays);
    std::free(free_list);
    return IndexFault(name, ": index read short");
  }
  char why[160];
  Status bad = Unsound(free_list, f, arrays, c, n, ix->keys, records, why, sizeof why);
  if (bad) {
    std::free(arrays);
    std::free(free_list);
    return bad == DiskIO ? IndexFault(name, why) : ErrorRecord(1, ModDataFile, bad, bad);
  }
  ix->arrays = arrays;
  ix->free_list = free_list;
  ix->count = uint32_t(n);
  ix->free_count = uint32_t(f);
  ix->capacity = uint32_t(c);
  ix->free_capacity = uint32_t(cf);
  ix->changed = false;
  return 0;
}

Status IndexSave(Index* ix, DynString name) {
  if (!ix->changed) return 0;
  // The new index is written in full beside the old one and renamed over
  // it: a kill or a full disk at any moment leaves the old or the new index
  // whole, never a mixture.
  if (ix->data_stream != kNoStream && StreamSync(ix->data_stream) != 0)
    return IndexFault(name, ": data file cannot be synced");
  uint16_t m = StrMark();
  DynString side = StrConcat(name, StrFromZ(kIndexSideSuffix));
  Status r = 0;
  uint16_t s = StrIsError(side) ? kNoStream : StreamOpen(side, kOpenWrite | kOpenNoReport);
  if (s >= kStreamSlots) {
    r = IndexFault(name, ": new index cannot be created");
  } else {
    uint8_t head[8];
    StoreLe(head, ix->free_count);
    StoreLe(head + 4, ix->count);
    bool ok = IndexFileBytes(ix) <= 0xFFFFFFFFull && StreamWrite(s, 0, head, 8) == 8 &&
              WriteNumbers(s, 8, ix->free_list, ix->free_count);
    uint64_t at = 8 + 4 * uint64_t(ix->free_count);
    for (uint16_t k = 1; ok && k <= ix->keys; ++k, at += 4 * uint64_t(ix->count))
      ok = WriteNumbers(s, at, IndexArray(ix, k), ix->count);
    ok = StreamClose(s) == 0 && ok;
    if (!ok || FsReplace(StrView(side), StrView(name)) != 0) {
      FsRemove(StrView(side));
      r = IndexFault(name, ": index write short");
    }
  }
  StrRelease(m);
  if (r) return r;
  // The stream follows the name to the file just put in place, so that the
  // next look at the name tells whether another process replaced it since.
  if (Status o = IndexReopen(ix, name)) return o;
  ix->changed = false;
  return 0;
}

Status IndexReopen(Index* ix, DynString name) {
  if (ix->stream != kNoStream && StreamSameFile(ix->stream, name)) return 0;
  uint16_t s = StreamOpen(name, kOpenReadOnly | kOpenNoReport);
  if (s >= kStreamSlots) return IndexFault(name, ": index cannot be opened again");
  if (ix->stream != kNoStream) StreamClose(ix->stream);
  ix->stream = s;
  return 0;
}

bool IndexReplaced(const Index* ix, DynString name) {
  return ix->stream != kNoStream && !StreamSameFile(ix->stream, name);
}

Status IndexMakeRoom(Index* ix, bool keys, DynString name) {
  if (keys ? ix->count < ix->capacity : ix->free_count < ix->free_capacity) return 0;
  // The save is what makes growth visible on disk; the reload it implies would
  // only read back what was just written, so the arrays are re-made in memory.
  Status r = IndexSave(ix, name);
  if (r) return r;
  uint64_t c = BlocksFor(ix->count), cf = BlocksFor(ix->free_count);
  uint32_t* arrays = nullptr;
  uint32_t* free_list = nullptr;
  if (!Allocate(ix->keys, c, cf, &arrays, &free_list))
    return ErrorRecord(1, ModDataFile, OUTOFMEMORY, OUTOFMEMORY);
  for (uint16_t k = 1; k <= ix->keys; ++k)
    if (ix->count) std::memcpy(arrays + c * (k - 1), IndexArray(ix, k), size_t(ix->count) * 4);
  if (ix->free_count) std::memcpy(free_list, ix->free_list, size_t(ix->free_count) * 4);
  std::free(ix->arrays);
  std::free(ix->free_list);
  ix->arrays = arrays;
  ix->free_list = free_list;
  ix->capacity = uint32_t(c);
  ix->free_capacity = uint32_t(cf);
  return 0;
}

void IndexInsert(Index* ix, uint16_t k, uint32_t pos, uint32_t recno) {
  uint32_t* a = IndexArray(ix, k);
  std::memmove(a + pos + 1, a + pos, size_t(ix->count - pos) * 4);
  a[pos] = recno;
  ix->changed = true;
}

void IndexRemove(Index* ix, uint16_t k, uint32_t pos) {
  uint32_t* a = IndexArray(ix, k);
  std::memmove(a + pos, a + pos + 1, size_t(ix->count - pos - 1) * 4);
  ix->changed = true;
}

}  // namespace tl
