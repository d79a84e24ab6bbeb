// The record engine: open and close, search, navigation, addition, rewrite
// and deletion of fixed-length records with their in-memory indexes.
//
// State of one file (its DataFileCtrl's open mode and the OpenFile below):
//
//     closed (mode 0) --DataFileOpen(m)--> open(m) --DataFileClose--> closed
//                                           |   ^
//            DataFileOpen(m2), m2 != m:     |   |  (closes, then opens again;
//            lock taken first when m2 is    +---+   an exclusive reopen keeps
//            exclusive)                             the lock it holds)
//     open(m) --DataFileFlush--> open(m): data file reopened, index written
//                                when changed and read again
//     any failure inside DataFileOpen leaves the file closed, lock released.
//
// Invariants while a file is open:
//   1. The data stream is open; unless the mode has kModeNoIndex the index
//      stream is open and the index is loaded (index.h invariants).
//   2. Every number in the index is below the data file's record count as
//      seen at the last load, and the data file only grows, so every entry
//      names a whole record.
//   3. A record is written before any index entry refers to it, and an entry
//      is removed only after the record's deletion mark is on disk: a write
//      that fails leaves the index as it was, so index and data agree after
//      any single failure (a partial last record is never indexed and is
//      reused by the next addition).
//   4. position <= count; the current entry is the position's entry of the
//      current key's array when position < count.
//   5. The key cache holds, for record numbers it marks valid, the values of
//      every key as last read or written by this process (during a rewrite,
//      until the record's entries have moved, the old values); it is emptied
//      by each load of the index, so another process's changes are picked up
//      at the same moment as its index (DataFileFlush).
//   6. The lock file exists while the file is open in an exclusive mode
//      outside temporary-data mode, and was created by this open
//      (create-exclusive, so two processes can never both take it).
//
// Choices the file formats leave open:
//   - Searches compare against the key cache instead of reading one record
//     per probe; a probe that finds its record uncached reads the 8 KB of
//     records around it and caches all their keys. A record is still read
//     from disk whenever it is positioned on, so record contents are always
//     current.
//   - A new record takes the last free number, else the number after the data
//     file's last whole record: the live count in a sound file, but never a
//     record another process appended since our index was loaded.
//   - A reused number is written with its first byte last, a deletion with
//     its mark first, so that a write failing half way leaves a record that
//     is deleted on disk exactly when the index says so.
#include "data/datafile.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/errors.h"
#include "core/tables.h"
#include "data/dict.h"
#include "data/docjournal.h"
#include "data/index.h"
#include "data/keylayout.h"
#include "data/lock.h"
#include "data/reorg.h"
#include "data/stream.h"
#include "format/types.h"
#include "lang/expr.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace tl {

namespace {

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
};

OpenFile g_files[kMaxFiles];

OpenFile* Of(uint16_t file) { return &g_files[file - 1]; }
DynString Z(const char* z) { return StrFromZ(z); }

// The file after FileResolve; 0 after FileCheck has recorded 168.
uint16_t Use(uint16_t file) {
  file = FileResolve(file);
  return FileCheck(file, kAnyField) == 0 ? file : 0;
}

bool Indexed(const DataFileCtrl* c) { return c->open_mode != 0 && !(c->open_mode & kModeNoIndex); }

// The current key of a file's control block, kept within 1..K.
uint16_t CurrentKeyIn(const DataFileCtrl* c, const OpenFile* o) {
  uint16_t k = c->current_key;
  if (k == 0 || k > o->key_count) k = 1;
  return k;
}

// The same, the block looked up.
uint16_t CurrentKey(uint16_t file, const OpenFile* o) {
  return CurrentKeyIn(DataFileCtrlOf(file), o);
}

// 168 recorded with the file and key in the context.
Status BadKey(uint16_t file, uint16_t key) {
  uint16_t m = StrMark();
  ErrorContext(DATAOUTBOUND, StrFormat(80, "(File:%u, Key:%u)", unsigned(file), unsigned(key)),
               false);
  StrRelease(m);
  return ErrorRecord(1, ModDataFile, DATAOUTBOUND, DATAOUTBOUND);
}

// Copies a name into a fixed buffer; false when it does not fit or is an
// error string.
bool KeepName(DynString name, char* out) {
  if (StrIsError(name) || name.length >= kStreamNameMax) return false;
  std::memcpy(out, name.data, name.length);
  out[name.length] = 0;
  return true;
}

// ---- Key values and the key cache -----------------------------------------

void FormKey(const OpenFile* o, uint16_t k, const uint8_t* rec, uint8_t* out) {
  KeyForm(o->keys[k - 1], o->length, rec, out);
}

void FormAllKeys(const OpenFile* o, const uint8_t* rec, uint8_t* out) {
  for (uint16_t k = 1; k <= o->key_count; ++k) FormKey(o, k, rec, out + o->keys[k - 1].at);
}

const uint8_t* KeyIn(const OpenFile* o, const uint8_t* values, uint16_t k) {
  return values + o->keys[k - 1].at;
}

// Makes the cache cover recno; false when it cannot (too big, or no memory).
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

// ---- Record transfer --------------------------------------------------------

bool RecordOffset(const OpenFile* o, uint32_t recno, uint32_t* at) {
  uint64_t off = uint64_t(recno) * o->length;
  if (off + o->length > 0xFFFFFFFFull) return false;
  *at = uint32_t(off);
  return true;
}

// Reads record recno into buf (L bytes). 0 or 136, not recorded.
Status ReadRaw(uint16_t file, OpenFile* o, uint32_t recno, uint8_t* buf) {
  uint32_t at;
  uint16_t stream = DataFileCtrlOf(file)->data_stream;
  if (o->length == 0 || !RecordOffset(o, recno, &at) ||
      StreamRead(stream, at, o->length, buf, o->length) != o->length)
    return DISKREADERROR;
  CacheStore(o, recno, buf);
  return 0;
}

// Writes length bytes of rec from byte `from` of record recno to the data stream. 0 or 137
// (recorded, the record dropped from the cache).
Status WriteRaw(uint16_t stream, OpenFile* o, uint32_t recno, const uint8_t* rec, uint16_t from,
                uint16_t length) {
  uint32_t at;
  if (!RecordOffset(o, recno, &at) ||
      StreamWrite(stream, at + from, rec + from, length) != length) {
    CacheDrop(o, recno);
    return DataFileFault(DISKWRITERROR, o->data_name, ": record %u could not be written",
                         unsigned(recno));
  }
  return 0;
}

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

// KeyOf for a record whose keys are not cached.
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

// The value of key k of record recno, from the cache or the data file. Every
// search probe comes here: the cached case stays inline.
inline Status KeyOf(uint16_t file, OpenFile* o, uint32_t recno, uint16_t k, const uint8_t** out) {
  if (recno < o->cache_records && o->valid[recno]) [[likely]] {
    *out = o->cache + size_t(recno) * o->stride + o->keys[k - 1].at;
    return 0;
  }
  return KeyOfUncached(file, o, recno, k, out);
}

// ---- Search -----------------------------------------------------------------

// Binary search of key k for the value v (1..key length bytes) over the first
// vlen bytes of each key value. Position in *pos; status 0, 1, 2 or 136.
Status Search(uint16_t file, OpenFile* o, uint16_t k, const uint8_t* v, uint32_t vlen, bool last,
              uint32_t* pos) {
  const uint32_t n = o->ix.count;
  *pos = 0;
  if (n == 0) return kPosEnd;
  const uint32_t* a = IndexArray(&o->ix, k);
  uint32_t lo = 0, hi = n, mid = 0;
  int cmp = 1;
  const uint8_t* kv;
  while (cmp != 0 && hi > lo) {
    mid = lo + (hi - lo) / 2;
    if (Status r = KeyOf(file, o, a[mid], k, &kv)) return r;
    cmp = std::memcmp(v, kv, vlen);
    if (cmp > 0) {
      lo = mid + 1;
      mid = mid + 1;
    } else {
      hi = mid;
    }
  }
  *pos = mid;
  if (cmp < 0) return kPosNotFound;
  if (cmp > 0) return mid < n ? kPosNotFound : kPosEnd;
  // Equal keys keep their order of insertion: find the first or the last
  // equal entry. Entries before lo are smaller and mid is equal, so the first
  // equal one lies in [lo, mid]; the last in [mid, n). Both by bisection.
  if (!last) {
    uint32_t l = lo, h = mid;
    while (l < h) {
      uint32_t m = l + (h - l) / 2;
      if (Status r = KeyOf(file, o, a[m], k, &kv)) return r;
      if (std::memcmp(v, kv, vlen) > 0)
        l = m + 1;
      else
        h = m;
    }
    *pos = l;
  } else {
    uint32_t l = mid + 1, h = n;
    while (l < h) {
      uint32_t m = l + (h - l) / 2;
      if (Status r = KeyOf(file, o, a[m], k, &kv)) return r;
      if (std::memcmp(v, kv, vlen) >= 0)
        l = m + 1;
      else
        h = m;
    }
    *pos = l - 1;
  }
  return kPosFound;
}

// The searched value: an empty one is a blank, a long one is cut to the key.
// Copied into o->search; its length in *vlen. 0 or the error string's code.
Status PrepareValue(OpenFile* o, uint16_t k, DynString value, uint32_t* vlen) {
  if (StrIsError(value)) return StrCheck(value);
  uint32_t len = value.length, keylen = o->keys[k - 1].length;
  if (keylen == 0) {
    *vlen = 0;
    return 0;
  }
  if (len == 0) {
    o->search[0] = ' ';
    *vlen = 1;
    return 0;
  }
  if (len > keylen) len = keylen;
  std::memcpy(o->search, value.data, len);
  *vlen = len;
  return 0;
}

// Entry of record recno in key k's array, found through its key value
// (values: all key values of the record) and then, should the value not lead
// to it, by a plain scan. kNoRecord when the array does not hold it.
uint32_t Locate(uint16_t file, OpenFile* o, uint16_t k, uint32_t recno, const uint8_t* values) {
  const uint32_t* a = IndexArray(&o->ix, k);
  const uint32_t n = o->ix.count, len = o->keys[k - 1].length;
  const uint8_t* v = KeyIn(o, values, k);
  uint32_t pos;
  if (Search(file, o, k, v, len, false, &pos) == kPosFound) {
    const uint8_t* kv;
    for (uint32_t i = pos; i < n; ++i) {
      if (a[i] == recno) return i;
      if (KeyOf(file, o, a[i], k, &kv) || std::memcmp(v, kv, len) != 0) break;
    }
  }
  for (uint32_t i = 0; i < n; ++i)
    if (a[i] == recno) return i;
  return kNoRecord;
}

// 141 recorded: the index does not list a record it should.
Status Unlisted(const OpenFile* o, uint16_t k, uint32_t recno) {
  return DataFileFault(INTERNALERROR, o->index_name, ": key %u does not list record %u",
                       unsigned(k), unsigned(recno));
}

// ---- Open and close ---------------------------------------------------------

void FreeFile(OpenFile* o) {
  IndexRelease(&o->ix);
  std::free(o->keys);
  std::free(o->record);
  std::free(o->old_keys);
  std::free(o->insert_at);
  std::free(o->cache);
  std::free(o->valid);
  std::free(o->fill);
  o->fill = nullptr;
  o->fill_records = 0;
  Index fresh;
  o->ix = fresh;
  o->keys = nullptr;
  o->record = o->old_keys = o->new_keys = o->search = o->probe = nullptr;
  o->insert_at = nullptr;
  o->cache = o->valid = nullptr;
  o->cache_records = 0;
  o->key_count = 0;
  o->stride = o->max_key = 0;
}

// The key layouts and scratch buffers of file. false when memory runs out.
bool Prepare(uint16_t file, OpenFile* o) {
  FileEntry fe = DictFile(file);
  o->length = fe.record_length;
  o->key_count = fe.key_count ? fe.key_count : 1;
  o->keys = static_cast<KeyLayout*>(std::calloc(o->key_count, sizeof(KeyLayout)));
  if (!o->keys) return false;
  uint32_t longest = 1;
  const uint32_t at = KeyLayoutsOf(file, o->length, o->keys, o->key_count, &longest);
  o->stride = at;
  o->max_key = longest;
  o->record = static_cast<uint8_t*>(std::malloc(size_t(o->length) + 1));
  o->old_keys = static_cast<uint8_t*>(std::malloc(size_t(at) * 2 + size_t(longest) * 2 + 2));
  o->insert_at = static_cast<uint32_t*>(std::calloc(o->key_count, sizeof(uint32_t)));
  if (!o->record || !o->old_keys || !o->insert_at) return false;
  o->new_keys = o->old_keys + at;
  o->search = o->new_keys + at;
  o->probe = o->search + longest + 1;
  o->nline = FieldByName(file, Z("N_LINE")) != 0xFFFF;
  // Without a fill buffer, keys are read record by record.
  if (o->length > 0) {
    o->fill_records = kCacheFillBytes / o->length ? kCacheFillBytes / o->length : 1;
    o->fill = static_cast<uint8_t*>(std::malloc(size_t(o->fill_records) * o->length));
    if (!o->fill) o->fill_records = 0;
  }
  return true;
}

// Closes the streams, writes the index back, removes the lock unless kept.
Status CloseFile(uint16_t file, bool keep_lock) {
  OpenFile* o = Of(file);
  DataFileCtrl* c = DataFileCtrlOf(file);
  Status r = 0;
  if (c->data_stream != kNoStream) r = StreamClose(c->data_stream);
  c->data_stream = kNoStream;
  if (o->ix.stream != kNoStream) {
    if (Status s = IndexSave(&o->ix, Z(o->index_name))) r = s;
    StreamClose(o->ix.stream);
  }
  if (o->temp) {
    if (o->data_name[0]) FsRemove(o->data_name);
    if (o->index_name[0]) FsRemove(o->index_name);
  }
  if (!keep_lock) FileLockRelease(&o->lock);
  FreeFile(o);
  o->temp = false;
  o->data_name[0] = o->index_name[0] = 0;
  DataFileCtrlReset(file);
  return r;
}

// Releases what a file still holds when its control block was reset under
// it (a dictionary released while the file was open).
void ForgetStale(OpenFile* o) {
  if (o->ix.stream != kNoStream) StreamClose(o->ix.stream);
  FreeFile(o);
}

// Opens name with the mode's stream flags; a read-only open of a missing
// file creates it first. kNoStream on failure (recorded by the streams).
uint16_t OpenStream(const char* name, bool read_only) {
  DynString n = Z(name);
  if (!read_only) return StreamOpen(n, kOpenReadWrite);
  uint16_t s = StreamOpen(n, kOpenReadOnly | kOpenNoReport);
  if (s < kStreamSlots) return s;
  uint16_t made = StreamOpen(n, kOpenReadWrite);
  if (made != kNoStream) StreamClose(made);
  return StreamOpen(n, kOpenReadOnly);
}

// The index of an open file, loaded again from its stream (cache emptied).
Status Reload(uint16_t file, OpenFile* o) {
  DataFileCtrl* c = DataFileCtrlOf(file);
  uint32_t records = o->length ? StreamSize(c->data_stream) / o->length : 0;
  CacheClear(o);
  return IndexLoad(&o->ix, o->key_count, records, Z(o->index_name));
}

}  // namespace

// ---- Public operations ------------------------------------------------------

Status DataFileOpen(uint16_t file, uint8_t mode) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  if (mode == 0) return DataFileClose(file);
  if (mode & kModeCurrent) SysIntSet(kSysCurFil, int16_t(file));
  DataFileCtrl* c = DataFileCtrlOf(file);
  OpenFile* o = Of(file);
  if (c->open_mode == mode) return 0;
  RecordImageInit(file);

  const bool temp = SysIntTest(kSysUpStat, kUpTempData) != 0;
  // A reorganisation killed part way left its new files beside the old ones:
  // settle them first, or the open could pair a new data file with the old
  // index (the recovery leaves files that another process holds alone).
  if (c->open_mode == 0 && !temp)
    if (Status r = ReorganiseRecoverIfNeeded(file)) return r;
  // Likewise a document save killed part way (docjournal.h).
  if (c->open_mode == 0 && !temp)
    if (Status r = DocJournalRecoverIfNeeded(file)) return r;
  const bool need_lock = (mode & kModeExclusive) && !temp;
  if (need_lock && !o->lock.held)
    if (Status r = FileLockTake(file, &o->lock)) return r;
  if (c->open_mode != 0 || c->data_stream != kNoStream) CloseFile(file, need_lock);
  ForgetStale(o);
  DataFileCtrlReset(file);
  o->temp = temp;

  auto fail = [&](Status r) {
    CloseFile(file, false);
    return r;
  };
  const bool read_only = mode & kModeReadOnly;
  uint16_t m = StrMark();
  bool named = KeepName(DataFileName(file, temp ? kNameTemp : kNameData), o->data_name) &&
               ((mode & kModeNoIndex) ||
                KeepName(DataFileName(file, temp ? kNameTemp : kNameIndex), o->index_name));
  StrRelease(m);
  if (!named) return fail(ErrorRecord(1, ModDataFile, FileNotFound, kNothing));
  uint16_t ds = OpenStream(o->data_name, read_only);
  if (ds == kNoStream) return fail(kNothing);
  c->data_stream = ds;
  // Record reads then cost no system call (see stream.h).
  StreamMapReads(ds);
  if (!Prepare(file, o)) return fail(ErrorRecord(1, ModDataFile, OUTOFMEMORY, OUTOFMEMORY));
  o->ix.keys = o->key_count;
  if (!(mode & kModeNoIndex)) {
    uint16_t is = OpenStream(o->index_name, false);
    if (is == kNoStream && read_only) is = OpenStream(o->index_name, true);
    if (is == kNoStream) return fail(FileNotFound);
    o->ix.stream = is;
    if (Status r = Reload(file, o)) return fail(r);
  }
  c->open_mode = mode;
  return DataFileMove(file, kMoveFirst);
}

DynString DataFileLockName(uint16_t file) {
  DynString bare = DataFileName(file, kNameBare);
  if (StrIsError(bare)) return bare;
  return StrConcat(bare, Z(".lock"));
}

Status DataFileClose(uint16_t file) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  DataFileCtrl* c = DataFileCtrlOf(file);
  if (c->open_mode == 0 && c->data_stream == kNoStream && !Of(file)->lock.held) return 0;
  return CloseFile(file, false);
}

Status DataFileCloseAll() {
  Status first = 0;
  for (uint16_t f = 1; f <= kMaxFiles; ++f) {
    OpenFile* o = Of(f);
    if (f > FileCount()) {
      // Files of a dictionary that is gone: release what is still held.
      ForgetStale(o);
      FileLockRelease(&o->lock);
      continue;
    }
    DataFileCtrl* c = DataFileCtrlOf(f);
    if (c->open_mode == 0 && c->data_stream == kNoStream && !o->lock.held) continue;
    Status r = CloseFile(f, false);
    if (r && !first) first = r;
  }
  return first;
}

uint8_t DataFileMode(uint16_t file) {
  file = FileResolve(file);
  if (file == 0 || file > FileCount()) return 0;
  return DataFileCtrlOf(file)->open_mode;
}

uint32_t DataFileCount(uint16_t file) {
  file = FileResolve(file);
  if (file == 0 || file > FileCount()) return 0;
  return Of(file)->ix.count;
}

uint32_t DataFileFreeCount(uint16_t file) {
  file = FileResolve(file);
  if (file == 0 || file > FileCount()) return 0;
  return Of(file)->ix.free_count;
}

Status IndexSearch(uint16_t file, uint16_t key, DynString value, uint8_t mode) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  OpenFile* o = Of(file);
  if (o->key_count == 0) return kPosEnd;  // not open
  uint16_t k = key == kCurrentKey ? CurrentKey(file, o) : key;
  if (k == 0 || k > o->key_count) return BadKey(file, key);
  uint32_t vlen, pos;
  if (Status r = PrepareValue(o, k, value, &vlen)) return r;
  Status st = Search(file, o, k, o->search, vlen, mode == kSearchLast, &pos);
  if (st >= kFirstError) return st;
  o->ix.position = pos;
  return st;
}

Status DataFileSetKey(uint16_t file, uint16_t key) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  OpenFile* o = Of(file);
  uint16_t keys = o->key_count ? o->key_count : DictFile(file).key_count;
  if (key == 0 || key > (keys ? keys : 1)) return BadKey(file, key);
  DataFileCtrlOf(file)->current_key = key;
  o->ix.position = 0;
  return 0;
}

Status DataFileFind(uint16_t file, uint16_t key, DynString value, uint8_t flags) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  OpenFile* o = Of(file);
  DataFileCtrl* c = DataFileCtrlOf(file);
  if (o->key_count == 0) {  // not open: nothing to find
    if (flags & kFindPrepare) RecordClear(file);
    return c->last_status = kPosEnd;
  }
  uint16_t k = key == kCurrentKey ? CurrentKey(file, o) : key;
  if (k == 0 || k > o->key_count) return BadKey(file, key);
  c->current_key = k;
  uint32_t vlen, pos;
  if (Status r = PrepareValue(o, k, value, &vlen)) return r;
  Status st = Search(file, o, k, o->search, vlen, false, &pos);
  if (st >= kFirstError) return st;
  o->ix.position = pos;
  if (st == kPosFound || (st == kPosNotFound && (flags & kFindSoft))) {
    if (Status r = RecordRead(file, IndexArray(&o->ix, k)[pos], kImageBoth)) return r;
  } else if (flags & kFindPrepare) {
    RecordClear(file);
    if (Status r = KeyAssign(file, k, value)) return r;
  }
  c->last_status = st;
  return st;
}

Status DataFileMove(uint16_t file, uint8_t flags) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  OpenFile* o = Of(file);
  DataFileCtrl* c = DataFileCtrlOf(file);
  if (flags & kMoveClear) {
    RecordClear(file);
    return c->last_status = kPosCleared;
  }
  const int64_t n = o->ix.count;
  int64_t p = o->ix.position;
  switch (flags & kMoveBits) {
    case kMoveNext:
      ++p;
      break;
    case kMovePrevious:
      --p;
      break;
    case kMoveLast:
      p = n - 1;
      break;
    case kMoveFirst:
      p = 0;
      break;
    default:
      break;
  }
  Status st;
  if (n == 0) {
    st = kPosEnd;
  } else if (p < 0) {
    p = 0;
    st = kPosNotFound;
  } else if (p >= n) {
    p = n - 1;
    st = kPosEnd;
  } else {
    st = kPosFound;
  }
  if (n > 0) o->ix.position = uint32_t(p);
  if (st == kPosFound || (st == kPosNotFound && (flags & kMoveSoft))) {
    uint16_t k = CurrentKey(file, o);
    if (Status r = RecordRead(file, IndexArray(&o->ix, k)[p], kImageBoth)) return r;
  } else {
    RecordClear(file);
  }
  return c->last_status = st;
}

Status DataFileInRange(uint16_t file, uint8_t flags, DynString bound) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  DataFileCtrl* c = DataFileCtrlOf(file);
  if (c->last_status > kPosNotFound) return c->last_status;
  if (StrIsError(bound) || bound.length == 0) return 0;
  OpenFile* o = Of(file);
  if (o->key_count == 0) return kPosEnd;
  DynString img = RecordImage(file, kImageWork);
  if (StrIsError(img)) return StrCheck(img);
  uint16_t k = CurrentKey(file, o);
  FormKey(o, k, reinterpret_cast<const uint8_t*>(img.data), o->probe);
  uint32_t klen = o->keys[k - 1].length;
  uint32_t common = bound.length < klen ? bound.length : klen;
  int cmp = std::memcmp(bound.data, o->probe, common);
  if (cmp == 0 && bound.length > klen) cmp = 1;  // the longer bound is the greater
  if (!(flags & kMoveBackward) && cmp < 0) return kPosEnd;
  if ((flags & kMoveBackward) && cmp > 0) return kPosEnd;
  return 0;
}

Status DataFileMoveInRange(uint16_t file, uint8_t flags, DynString bound) {
  Status r = DataFileMove(file, flags);
  if (r != 0) return r;
  return DataFileInRange(file, flags, bound);
}

Status DataFileScanNext(uint16_t file, uint8_t* flags, DynString condition, DynString bound,
                        ScanProgress progress) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  DataFileCtrl* c = DataFileCtrlOf(file);
  OpenFile* o = Of(file);
  const uint8_t bits = *flags & kMoveBits;
  const bool steps = bits == kMoveNext || bits == kMovePrevious;
  bool moved = false;
  for (;;) {
    Status r;
    if (!(*flags & kMoveLooked)) {
      *flags |= kMoveLooked;
      // Looking at the current record reads it again where there is one.
      r = c->last_status > kPosNotFound
              ? c->last_status
              : DataFileMove(file, uint8_t(*flags & ~(kMoveBits | kMoveClear | kMoveLooked)));
    } else {
      // A move that does not step (first, last, stay) lands on the same
      // record each time: after one such move the scan is over.
      if (moved && !steps) return kPosEnd;
      r = DataFileMoveInRange(file, uint8_t(*flags & ~kMoveLooked), bound);
      moved = true;
      if (r == 0 && progress) {
        uint16_t m = StrMark();
        uint16_t fields[kMaxKeySegments], count = 0;
        FieldEntry fe{};
        if (KeyFields(file, CurrentKey(file, o), fields, &count) == 0 && count > 0 &&
            FieldInfo(file, fields[0], &fe)) {
          DynString text = FieldGet(file, fields[0], kImageWork);
          if (fe.type == 'D' && !StrIsError(text)) text = FormatForDisplay('D', text, fe.width);
          if (!StrIsError(text)) progress(text);
        }
        StrRelease(m);
      }
    }
    if (r != 0) return r;
    if ((r = DataFileInRange(file, *flags, bound)) != 0) return r;
    Status cond = EvaluateCondition(condition);
    if (cond == 1) return 0;
    if (cond != 0) return cond;
  }
}

Status DataFileAdd(uint16_t file) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  OpenFile* o = Of(file);
  DataFileCtrl* c = DataFileCtrlOf(file);
  if (c->open_mode == 0 || c->data_stream == kNoStream)
    return DataFileFault(DISKWRITERROR, "", "file %u is not open", unsigned(file));
  if (o->length == 0) return DataFileFault(DISKWRITERROR, o->data_name, ": the file has no fields");
  DynString img = RecordImage(file, kImageWork);
  if (StrIsError(img)) return StrCheck(img);
  const uint8_t* rec = reinterpret_cast<const uint8_t*>(img.data);
  Index* ix = &o->ix;
  const bool indexed = Indexed(c);
  const uint16_t cur = CurrentKeyIn(c, o);
  // Whether the current key's value is already there: the search that places
  // the new entry tells, so no second search is needed to find out.
  bool repeated = false;
  if (indexed) {
    if (Status r = IndexMakeRoom(ix, true, Z(o->index_name))) return r;
    FormAllKeys(o, rec, o->new_keys);
    for (uint16_t k = 1; k <= o->key_count; ++k) {
      uint32_t pos;
      Status st = Search(file, o, k, KeyIn(o, o->new_keys, k), o->keys[k - 1].length, true, &pos);
      if (st >= kFirstError) return st;
      o->insert_at[k - 1] = st == kPosFound ? pos + 1 : pos;
      if (k == cur) repeated = st == kPosFound;
    }
  }
  // The record number: the last free one, else the first after the data
  // file's last whole record (which is the live count in a sound file, and
  // never a record another process appended meanwhile).
  const bool reuse = indexed && ix->free_count > 0;
  uint32_t recno;
  if (reuse) {
    recno = ix->free_list[ix->free_count - 1];
  } else {
    recno = StreamSize(c->data_stream) / o->length;
    if (indexed && recno < ix->count) recno = ix->count;
  }
  Status r;
  if (reuse && o->length > 1) {
    // The deletion mark goes last, so a write that fails half way leaves a
    // record that still reads as deleted.
    r = WriteRaw(c->data_stream, o, recno, rec, 1, uint16_t(o->length - 1));
    if (!r) r = WriteRaw(c->data_stream, o, recno, rec, 0, 1);
  } else {
    r = WriteRaw(c->data_stream, o, recno, rec, 0, o->length);
  }
  if (r) return r;
  if (!indexed) {
    CacheStore(o, recno, rec);
    return 0;
  }
  // The key values are already formed.
  if (CacheCover(o, recno)) {
    std::memcpy(o->cache + size_t(recno) * o->stride, o->new_keys, o->stride);
    o->valid[recno] = 1;
  }
  for (uint16_t k = 1; k <= o->key_count; ++k) IndexInsert(ix, k, o->insert_at[k - 1], recno);
  ++ix->count;
  if (reuse) --ix->free_count;
  ix->changed = true;
  if (o->nline || !repeated) {
    ix->position = o->insert_at[cur - 1];
    return 0;
  }
  // The first of the equal entries becomes the current one.
  uint32_t pos;
  Status st =
      Search(file, o, cur, KeyIn(o, o->new_keys, cur), o->keys[cur - 1].length, false, &pos);
  if (st >= kFirstError) return st;
  ix->position = pos;
  return IndexArray(ix, cur)[pos] != recno ? kPosRepeated : 0;
}

Status DataFileRewrite(uint16_t file) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  OpenFile* o = Of(file);
  DataFileCtrl* c = DataFileCtrlOf(file);
  DynString img1 = RecordImage(file, kImageWork), img2 = RecordImage(file, kImageRead);
  if (StrIsError(img1)) return StrCheck(img1);
  if (StrIsError(img2)) return StrCheck(img2);
  const uint8_t* now = reinterpret_cast<const uint8_t*>(img1.data);
  const uint8_t* was = reinterpret_cast<const uint8_t*>(img2.data);
  if (std::memcmp(now, was, img1.length) == 0) return 0;
  Index* ix = &o->ix;
  if (!Indexed(c) || ix->position >= ix->count) return kPosEnd;
  const uint16_t cur = CurrentKeyIn(c, o);
  const uint32_t recno = IndexArray(ix, cur)[ix->position];
  FormAllKeys(o, was, o->old_keys);
  FormAllKeys(o, now, o->new_keys);
  // Every entry that moves is found before anything is written: an index
  // that does not list the record is reported, not made worse. The cache
  // holds the old values meanwhile, which is the order the arrays still have.
  CacheStore(o, recno, was);
  for (uint16_t k = 1; k <= o->key_count; ++k) {
    o->insert_at[k - 1] = kNoRecord;
    if (std::memcmp(KeyIn(o, o->old_keys, k), KeyIn(o, o->new_keys, k), o->keys[k - 1].length))
      if ((o->insert_at[k - 1] = Locate(file, o, k, recno, o->old_keys)) == kNoRecord)
        return Unlisted(o, k, recno);
  }
  if (Status r = WriteRaw(c->data_stream, o, recno, now, 0, o->length)) return r;
  for (uint16_t k = 1; k <= o->key_count; ++k) {
    uint32_t at = o->insert_at[k - 1];
    if (at == kNoRecord) continue;  // this key did not change
    IndexRemove(ix, k, at);
    --ix->count;
    uint32_t pos;
    Status st = Search(file, o, k, KeyIn(o, o->new_keys, k), o->keys[k - 1].length, true, &pos);
    // A probe that cannot be read leaves the entry where it was.
    uint32_t to = st >= kFirstError ? at : st == kPosFound ? pos + 1 : pos;
    IndexInsert(ix, k, to, recno);
    ++ix->count;
    if (k == cur) ix->position = to;
    if (st >= kFirstError) {
      CacheDrop(o, recno);
      return st;
    }
  }
  CacheStore(o, recno, now);
  return 0;
}

Status DataFileDelete(uint16_t file, uint8_t flags) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  OpenFile* o = Of(file);
  DataFileCtrl* c = DataFileCtrlOf(file);
  DynString img1 = RecordImage(file, kImageWork), img2 = RecordImage(file, kImageRead);
  if (StrIsError(img1)) return StrCheck(img1);
  if (StrIsError(img2)) return StrCheck(img2);
  Index* ix = &o->ix;
  if (!Indexed(c) || ix->position >= ix->count) return kPosEnd;
  const uint16_t cur = CurrentKeyIn(c, o);
  const uint32_t recno = IndexArray(ix, cur)[ix->position];
  const uint8_t* was = reinterpret_cast<const uint8_t*>(img2.data);
  FormAllKeys(o, was, o->old_keys);
  if (Status r = IndexMakeRoom(ix, false, Z(o->index_name))) return r;
  // Every entry is found before anything is written (through the old values,
  // which the cache then holds).
  CacheStore(o, recno, was);
  for (uint16_t k = 1; k <= o->key_count; ++k)
    if ((o->insert_at[k - 1] = Locate(file, o, k, recno, o->old_keys)) == kNoRecord)
      return Unlisted(o, k, recno);
  // The mark alone first: one byte either reaches the file or not, so the
  // record is deleted on disk exactly when the index is told so.
  uint8_t* rec = reinterpret_cast<uint8_t*>(img1.data);
  uint8_t first = rec[0];
  rec[0] = kDeletedMark;
  if (Status r = WriteRaw(c->data_stream, o, recno, rec, 0, 1)) {
    rec[0] = first;
    return r;
  }
  if (o->length > 1) {
    // The rest of the image follows; a failure here leaves a deleted record
    // with older bytes, which no one reads, so the deletion stands.
    uint32_t at;
    if (RecordOffset(o, recno, &at))
      StreamWrite(c->data_stream, at + 1, rec + 1, uint16_t(o->length - 1));
  }
  for (uint16_t k = 1; k <= o->key_count; ++k) IndexRemove(ix, k, o->insert_at[k - 1]);
  CacheDrop(o, recno);
  --ix->count;
  ix->free_list[ix->free_count++] = recno;
  ix->changed = true;
  if (ix->position > ix->count) ix->position = ix->count;
  if (!(flags & kFindSoft)) return 0;
  uint32_t len = o->keys[cur - 1].length;
  return DataFileFind(file, cur, StrMake(KeyIn(o, o->old_keys, cur), uint16_t(len)), flags);
}

Status DataFileLookup(uint16_t file, uint16_t key, DynString value, uint8_t image) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  OpenFile* o = Of(file);
  if (o->key_count == 0) return kPosEnd;
  uint16_t k = key == kCurrentKey ? CurrentKey(file, o) : key;
  if (k == 0 || k > o->key_count) return BadKey(file, key);
  uint32_t vlen, pos;
  if (Status r = PrepareValue(o, k, value, &vlen)) return r;
  Status st = Search(file, o, k, o->search, vlen, false, &pos);
  if (st >= kFirstError) return st;
  // The position belongs to the current key's array: another key's entry
  // number would send the next move to an unrelated record.
  if (k == CurrentKey(file, o)) o->ix.position = pos;
  uint8_t which = image & kImageBoth;
  if (which && (st == kPosFound || (st == kPosNotFound && (image & 0x02))))
    if (Status r = RecordRead(file, IndexArray(&o->ix, k)[pos], which)) return r;
  return st;
}

uint32_t DataFileCurrentRecord(uint16_t file) {
  file = FileResolve(file);
  if (file == 0 || file > FileCount()) return kNoRecord;
  OpenFile* o = Of(file);
  if (o->key_count == 0 || o->ix.position >= o->ix.count) return kNoRecord;
  return IndexArray(&o->ix, CurrentKey(file, o))[o->ix.position];
}

Status DataFileStateSave(uint16_t file, DataFileState* state) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  DynString both = RecordImage(file, kImageBoth);
  if (StrIsError(both)) return StrCheck(both);
  DataFileStateDrop(state);
  state->images = static_cast<uint8_t*>(std::malloc(both.length ? both.length : 1));
  if (!state->images) return ErrorRecord(1, ModDataFile, OUTOFMEMORY, OUTOFMEMORY);
  std::memcpy(state->images, both.data, both.length);
  state->size = both.length;
  const DataFileCtrl* c = DataFileCtrlOf(file);
  state->file = file;
  state->current_key = c->current_key;
  state->last_status = c->last_status;
  state->position = Of(file)->ix.position;
  return 0;
}

Status DataFileStateRestore(DataFileState* state) {
  uint16_t file = state->file;
  Status r = 0;
  if (file == 0 || file > FileCount()) {
    r = ErrorRecord(1, ModDataFile, DATAOUTBOUND, DATAOUTBOUND);
  } else {
    DynString both = RecordImage(file, kImageBoth);
    if (StrIsError(both) || both.length != state->size) {
      r = StrIsError(both) ? StrCheck(both) : FILENOTINIT;
    } else {
      std::memcpy(both.data, state->images, state->size);
      DataFileCtrl* c = DataFileCtrlOf(file);
      c->current_key = state->current_key;
      c->last_status = state->last_status;
      OpenFile* o = Of(file);
      o->ix.position = state->position <= o->ix.count ? state->position : o->ix.count;
    }
  }
  DataFileStateDrop(state);
  return r;
}

void DataFileStateDrop(DataFileState* state) {
  std::free(state->images);
  state->images = nullptr;
  state->size = 0;
}

Status DataFileFlush(uint16_t file, Status status) {
  uint16_t f = Use(file);
  if (!f) return status ? status : Status(DATAOUTBOUND);
  OpenFile* o = Of(f);
  DataFileCtrl* c = DataFileCtrlOf(f);
  if (c->open_mode == 0) return status;
  Status r = 0;
  const uint32_t recno = DataFileCurrentRecord(f);
  if (c->data_stream != kNoStream) StreamClose(c->data_stream);
  c->data_stream = OpenStream(o->data_name, c->open_mode & kModeReadOnly);
  if (c->data_stream == kNoStream)
    r = DataFileFault(FileIO, o->data_name, ": could not be opened again");
  else
    StreamMapReads(c->data_stream);
  if (!r && Indexed(c)) {
    r = IndexSave(&o->ix, Z(o->index_name));
    if (!r) r = Reload(f, o);
    // The current entry follows its record when it is still listed.
    if (!r && recno != kNoRecord && o->length && recno < StreamSize(c->data_stream) / o->length) {
      uint16_t k = CurrentKey(f, o);
      if (ReadRaw(f, o, recno, o->record) == 0) {
        FormAllKeys(o, o->record, o->old_keys);
        uint32_t at = Locate(f, o, k, recno, o->old_keys);
        if (at != kNoRecord) {
          o->ix.position = at;
        } else {
          uint32_t pos;
          Search(f, o, k, KeyIn(o, o->old_keys, k), o->keys[k - 1].length, false, &pos);
          o->ix.position = pos;
        }
      }
    }
  }
  return status ? status : r;
}

Status RecordRead(uint16_t file, uint32_t recno, uint8_t image) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  OpenFile* o = Of(file);
  DynString img = RecordImage(file, image == kImageRead ? kImageRead : kImageWork);
  if (StrIsError(img)) return StrCheck(img);
  uint8_t* buf = reinterpret_cast<uint8_t*>(img.data);
  if (Status r = ReadRaw(file, o, recno, buf)) return r;
  if (image == kImageBoth) std::memcpy(buf + o->length, buf, o->length);
  return 0;
}

Status RecordWrite(uint16_t file, uint32_t recno) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  OpenFile* o = Of(file);
  DynString img = RecordImage(file, kImageWork);
  if (StrIsError(img)) return StrCheck(img);
  const uint8_t* rec = reinterpret_cast<const uint8_t*>(img.data);
  if (Status r = WriteRaw(DataFileCtrlOf(file)->data_stream, o, recno, rec, 0, o->length)) return r;
  if (o->keys) CacheStore(o, recno, rec);
  return 0;
}

// ---- Record command words ---------------------------------------------------

namespace {

// ORDER RECORD COMMANDS: the words and their maintenance codes side by side.
constexpr const char* kCommandWords[] = {"NEW", "TOP", "PRV", "RLD", "NXT", "BOT",
                                         "FND", "SVE", "INS", "DEL", "LST", "NLS",
                                         "BLS", "IMP", "MDE", "DDE", "PRN", "TSL"};
constexpr uint16_t kCommandCodes[] = {3841, 3876, 3862, 0,  3858, 3872, 64,  3840, 3328,
                                      1602, 66,   255,  70, 255,  255,  255, 255,  255};
static_assert(sizeof(kCommandWords) / sizeof(kCommandWords[0]) ==
              sizeof(kCommandCodes) / sizeof(kCommandCodes[0]));
constexpr uint16_t kCommandDel = 10;
constexpr const char* kCommandAliases[][2] = {
    {"NEXT", "NXT"}, {"PREVIOUS", "PRV"}, {"BOTTOM", "BOT"}};

bool SameWord(DynString w, const char* z) {
  size_t n = std::strlen(z);
  if (StrIsError(w) || w.length != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char a = w.data[i];
    if (a >= 'a' && a <= 'z') a = char(a - 32);
    if (a != z[i]) return false;
  }
  return true;
}

// 1-based position of the word in the command list, 0 when absent.
uint16_t CommandPosition(DynString word) {
  for (const auto& alias : kCommandAliases)
    if (SameWord(word, alias[0])) word = Z(alias[1]);
  for (uint16_t i = 0; i < sizeof(kCommandWords) / sizeof(kCommandWords[0]); ++i)
    if (SameWord(word, kCommandWords[i])) return uint16_t(i + 1);
  return 0;
}

}  // namespace

uint16_t RecordCommandCode(DynString word) {
  uint16_t p = CommandPosition(word);
  return p ? kCommandCodes[p - 1] : 255;
}

Status DataFileCommand(uint16_t file, DynString word) {
  if (CommandPosition(word) == kCommandDel) return DataFileDelete(file, 0);
  return DataFileMove(file, uint8_t(RecordCommandCode(word) & 0xFF));
}

// ---- Consistency check ------------------------------------------------------

namespace {

struct Checker {
  CheckSink sink;
  void* context;
  CheckResult* result;
  void Problem(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    ++result->problems;
    if (result->problems > 200 || !sink) return;
    char text[300];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    sink(context, text);
  }
};

// Reads n numbers at byte offset at into out (little-endian); false when short.
bool ReadNumbersAt(uint16_t stream, uint64_t at, uint32_t* out, uint64_t n) {
  uint8_t piece[4096];
  while (n > 0) {
    uint32_t take = n < sizeof piece / 4 ? uint32_t(n) : uint32_t(sizeof piece / 4);
    uint16_t bytes = uint16_t(take * 4);
    if (at + bytes > 0xFFFFFFFFull ||
        StreamRead(stream, uint32_t(at), bytes, piece, bytes) != bytes)
      return false;
    for (uint32_t i = 0; i < take; ++i)
      out[i] = uint32_t(piece[4 * i]) | uint32_t(piece[4 * i + 1]) << 8 |
               uint32_t(piece[4 * i + 2]) << 16 | uint32_t(piece[4 * i + 3]) << 24;
    out += take;
    n -= take;
    at += bytes;
  }
  return true;
}

// Opens an existing file read-only without reporting; kNoStream when absent.
uint16_t OpenQuiet(DynString name) {
  uint16_t s = StreamOpen(name, kOpenReadOnly | kOpenNoReport);
  return s < kStreamSlots ? s : kNoStream;
}

// The heap blocks of a check, freed together.
struct CheckMemory {
  OpenFile layout;  // key layouts only
  uint8_t* deleted = nullptr;
  uint8_t* keys = nullptr;
  uint8_t* seen = nullptr;
  uint32_t* numbers = nullptr;
  uint8_t* chunk = nullptr;
  ~CheckMemory() {
    std::free(deleted);
    std::free(keys);
    std::free(seen);
    std::free(numbers);
    std::free(chunk);
    FreeFile(&layout);
  }
};

}  // namespace

Status DataFileCheck(uint16_t file, CheckSink sink, void* context, CheckResult* result) {
  *result = CheckResult{};
  if (!(file = Use(file))) return DATAOUTBOUND;
  Checker ck{sink, context, result};
  CheckMemory mem;
  OpenFile* o = &mem.layout;
  if (!Prepare(file, o)) return ErrorRecord(1, ModDataFile, OUTOFMEMORY, OUTOFMEMORY);
  const uint32_t L = o->length;
  const uint16_t K = o->key_count;
  if (L == 0) {
    ck.Problem("the file has no fields");
    return 0;
  }

  uint16_t m = StrMark();
  DynString data_name = DataFileName(file, kNameData);
  DynString index_name = DataFileName(file, kNameIndex);
  uint16_t ds = StrIsError(data_name) ? kNoStream : OpenQuiet(data_name);
  uint16_t is = StrIsError(index_name) ? kNoStream : OpenQuiet(index_name);
  StrRelease(m);
  auto done = [&](Status r) {
    if (ds != kNoStream) StreamClose(ds);
    if (is != kNoStream) StreamClose(is);
    return r;
  };
  auto nomem = [&]() { return done(ErrorRecord(1, ModDataFile, OUTOFMEMORY, OUTOFMEMORY)); };

  // The records: which are deleted, and their key values.
  const uint32_t size = ds == kNoStream ? 0 : StreamSize(ds);
  const uint32_t R = size / L;
  if (size % L)
    ck.Problem("data file: %u bytes after record %u are a partial record", unsigned(size % L),
               unsigned(R));
  mem.deleted = static_cast<uint8_t*>(std::calloc(size_t(R) + 1, 1));
  mem.keys = static_cast<uint8_t*>(std::malloc(size_t(R) * o->stride + 1));
  const uint32_t per_read = 65535 / L;
  mem.chunk = static_cast<uint8_t*>(std::malloc(size_t(per_read) * L));
  if (!mem.deleted || !mem.keys || !mem.chunk) return nomem();
  for (uint32_t r = 0; r < R;) {
    uint32_t n = R - r < per_read ? R - r : per_read;
    uint16_t bytes = uint16_t(n * L);
    if (StreamRead(ds, r * L, bytes, mem.chunk, bytes) != bytes) {
      ck.Problem("data file: records from %u cannot be read", unsigned(r));
      return done(0);
    }
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* rec = mem.chunk + size_t(i) * L;
      mem.deleted[r + i] = rec[0] == kDeletedMark;
      FormAllKeys(o, rec, mem.keys + size_t(r + i) * o->stride);
    }
    r += n;
  }
  uint32_t deleted_count = 0;
  for (uint32_t r = 0; r < R; ++r) deleted_count += mem.deleted[r];
  result->records = R;
  result->live = R - deleted_count;

  // The index: complete, every number a record of the right kind, in order.
  const uint32_t isize = is == kNoStream ? 0 : StreamSize(is);
  uint64_t F = 0, N = 0;
  uint8_t head[8];
  if (isize >= 8 && StreamRead(is, 0, 8, head, 8) == 8) {
    F = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
        uint32_t(head[3]) << 24;
    N = uint32_t(head[4]) | uint32_t(head[5]) << 8 | uint32_t(head[6]) << 16 |
        uint32_t(head[7]) << 24;
  }
  const uint64_t need = 8 + 4 * (F + N * K);
  if ((F || N) && need > isize) {
    ck.Problem("index: truncated (%llu free, %llu live and %u keys need %llu bytes, it has %u)",
               (unsigned long long)F, (unsigned long long)N, unsigned(K), (unsigned long long)need,
               unsigned(isize));
    return done(0);
  }
  mem.numbers = static_cast<uint32_t*>(std::malloc(size_t(F + N * K) * 4 + 4));
  mem.seen = static_cast<uint8_t*>(std::calloc(size_t(R) + 1, 1));
  if (!mem.numbers || !mem.seen) return nomem();
  if (!ReadNumbersAt(is, 8, mem.numbers, F + N * K)) {
    ck.Problem("index: cannot be read");
    return done(0);
  }
  const uint32_t* free_list = mem.numbers;
  for (uint64_t i = 0; i < F; ++i) {
    uint32_t r = free_list[i];
    if (r >= R) {
      ck.Problem("free list entry %llu: record %u is beyond the data file (%u records)",
                 (unsigned long long)i, unsigned(r), unsigned(R));
    } else {
      if (!mem.deleted[r])
        ck.Problem("free list entry %llu: record %u is not deleted", (unsigned long long)i,
                   unsigned(r));
      if (mem.seen[r]++ == 1) ck.Problem("record %u is in the free list twice", unsigned(r));
    }
  }
  for (uint32_t r = 0; r < R; ++r)
    if (mem.deleted[r] && !mem.seen[r])
      ck.Problem("deleted record %u is not in the free list", unsigned(r));
  for (uint16_t k = 1; k <= K; ++k) {
    const uint32_t* a = mem.numbers + F + N * (k - 1);
    const uint32_t len = o->keys[k - 1].length;
    std::memset(mem.seen, 0, size_t(R) + 1);
    uint32_t prev = kNoRecord;
    for (uint64_t i = 0; i < N; ++i) {
      uint32_t r = a[i];
      if (r >= R) {
        ck.Problem("key %u entry %llu: record %u is beyond the data file (%u records)", unsigned(k),
                   (unsigned long long)i, unsigned(r), unsigned(R));
        continue;
      }
      if (mem.deleted[r])
        ck.Problem("key %u entry %llu: record %u is deleted", unsigned(k), (unsigned long long)i,
                   unsigned(r));
      if (mem.seen[r] < 255) ++mem.seen[r];
      if (prev != kNoRecord && std::memcmp(KeyIn(o, mem.keys + size_t(prev) * o->stride, k),
                                           KeyIn(o, mem.keys + size_t(r) * o->stride, k), len) > 0)
        ck.Problem("key %u entry %llu: record %u is out of key order", unsigned(k),
                   (unsigned long long)i, unsigned(r));
      prev = r;
    }
    for (uint32_t r = 0; r < R; ++r) {
      if (mem.deleted[r]) continue;
      if (mem.seen[r] == 0)
        ck.Problem("record %u is missing from key %u", unsigned(r), unsigned(k));
      else if (mem.seen[r] > 1)
        ck.Problem("record %u is %u times in key %u", unsigned(r), unsigned(mem.seen[r]),
                   unsigned(k));
    }
  }
  if (N != result->live || F != deleted_count)
    ck.Problem(
        "counts: the index has %llu live and %llu free, the data file %u live and %u "
        "deleted",
        (unsigned long long)N, (unsigned long long)F, unsigned(result->live),
        unsigned(deleted_count));
  return done(0);
}

Status DataFileFault(Status code, const char* name, const char* format, ...) {
  char detail[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(detail, sizeof detail, format, ap);
  va_end(ap);
  uint16_t m = StrMark();
  ErrorContext(code, StrConcat(StrFromZ(name), StrFromZ(detail)), false);
  StrRelease(m);
  return ErrorRecord(1, ModDataFile, code, code);
}

}  // namespace tl
