// Internals shared by the three rooms of the record engine: the engine
// itself (datafile.cpp), its key cache (datafile_keycache.cpp) and its
// consistency check (datafile_check.cpp). Nothing outside src/data/datafile*
// includes this header; the public operations are in datafile.h.
//
// One OpenFile per file number holds what an open file needs beyond its
// DataFileCtrl block: the index in memory, the key layouts, scratch buffers
// and the key cache. Its invariants are listed at the head of datafile.cpp
// (engine) and datafile_keycache.cpp (cache).
#pragma once
#include <cstdint>

#include "data/datafile.h"
#include "data/dict.h"
#include "data/index.h"
#include "data/keylayout.h"
#include "data/lock.h"
#include "data/stream.h"

namespace tl {
namespace dfi {  // data file internals
// Largest key cache of one file; beyond it keys are read from the records.
constexpr uint64_t kCacheMaxBytes = 64u << 20;
// A search that meets a record whose keys are not cached reads this many
// bytes of records around it in one transfer and caches all their keys.
constexpr uint32_t kCacheFillBytes = 8192;

struct OpenFile {
  Index ix;
  KeyLayout* keys = nullptr;
  uint16_t key_count = 0;
  uint16_t length = 0;            // L
  uint32_t stride = 0;            // all key values of one record
  uint32_t max_key = 0;           // longest key
  uint8_t* record = nullptr;      // scratch record, L bytes
  uint8_t* old_keys = nullptr;    // stride bytes
  uint8_t* new_keys = nullptr;    // stride bytes
  uint8_t* search = nullptr;      // max_key bytes: the value searched
  uint8_t* probe = nullptr;       // max_key bytes: a probe's key without cache
  uint32_t* insert_at = nullptr;  // key_count insertion entries
  uint8_t* cache = nullptr;       // cache_records × stride
  uint8_t* valid = nullptr;       // cache_records flags
  uint32_t cache_records = 0;
  uint8_t* fill = nullptr;  // fill_records × L bytes: records read to fill the cache
  uint32_t fill_records = 0;
  bool temp = false;   // opened in temporary-data mode
  bool nline = false;  // the file has a field N_LINE
  char data_name[kStreamNameMax] = {};
  char index_name[kStreamNameMax] = {};
  FileLock lock;  // held while open in an exclusive mode
  // The change lock (an advisory lock on the data file, see datafile.cpp)
  // of a writer: the descriptor it is taken on (-1: a reader, or temporary
  // data), whether it is kept for the whole open (exclusive modes) and
  // whether it is held now.
  int change_fd = -1;
  bool change_whole = false;
  bool change_held = false;
};

// The open-file block of a valid file number (1..kMaxFiles).
OpenFile* Of(uint16_t file);
inline DynString Z(const char* z) { return StrFromZ(z); }
// The file after FileResolve; 0 after FileCheck has recorded 168.
uint16_t Use(uint16_t file);

// The key layouts and scratch buffers of file. false when memory runs out.
bool Prepare(uint16_t file, OpenFile* o);
// Frees what Prepare and the index allocated.
void FreeFile(OpenFile* o);

// Byte offset of record recno; false when it lies beyond 4 GB.
inline bool RecordOffset(const OpenFile* o, uint32_t recno, uint32_t* at) {
  uint64_t off = uint64_t(recno) * o->length;
  if (off + o->length > 0xFFFFFFFFull) return false;
  *at = uint32_t(off);
  return true;
}
// Reads record recno into buf (L bytes) and caches its keys. 0 or 136, not
// recorded.
Status ReadRaw(uint16_t file, OpenFile* o, uint32_t recno, uint8_t* buf);

// ---- Key values and the key cache (datafile_keycache.cpp) --------------------

// Key k of rec into out.
void FormKey(const OpenFile* o, uint16_t k, const uint8_t* rec, uint8_t* out);
// Every key of rec into out (stride bytes, key k at keys[k - 1].at).
void FormAllKeys(const OpenFile* o, const uint8_t* rec, uint8_t* out);
// Key k within the values FormAllKeys made.
inline const uint8_t* KeyIn(const OpenFile* o, const uint8_t* values, uint16_t k) {
  return values + o->keys[k - 1].at;
}
// Makes the cache cover recno; false when it cannot (too big, or no memory).
bool CacheCover(OpenFile* o, uint32_t recno);
// Caches the keys of rec as record recno's (nothing when not coverable).
void CacheStore(OpenFile* o, uint32_t recno, const uint8_t* rec);
// Forgets record recno's keys.
void CacheDrop(OpenFile* o, uint32_t recno);
// Forgets every record's keys.
void CacheClear(OpenFile* o);
Status KeyOfUncached(uint16_t file, OpenFile* o, uint32_t recno, uint16_t k, const uint8_t** out);
// The value of key k of record recno, from the cache or the data file. Every
// search probe comes here: the cached case stays inline.
inline Status KeyOf(uint16_t file, OpenFile* o, uint32_t recno, uint16_t k, const uint8_t** out) {
  if (recno < o->cache_records && o->valid[recno]) [[likely]] {
    *out = o->cache + size_t(recno) * o->stride + o->keys[k - 1].at;
    return 0;
  }
  return KeyOfUncached(file, o, recno, k, out);
}

}  // namespace dfi
}  // namespace tl
