// The record engine: open and close, search, navigation, addition, rewrite
// and deletion of fixed-length records with their in-memory indexes, and
// the change lock that lets several processes write one file.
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
// A writer (any mode without kModeReadOnly, outside temporary-data mode)
// holds the change lock, an advisory lock on the data file, while it
// changes the file:
//
//     exclusive writer:  lock taken at the open ........... dropped at the close
//     sharing writer:    idle --change--> lock taken; index read again when
//                        another process put a new one in place; the change;
//                        index saved --> lock dropped --> idle
//
// Invariants while a file is open:
//   1. The data stream is open; unless the mode has kModeNoIndex the index
//      stream is open and the index is loaded (index.h invariants).
//   2. Every number in the index is below the data file's record count as
//      seen at the last load, and the data file only grows, so every entry
//      names a whole record. An index is used only when no record is in it
//      twice and each key's array is in key order (checked at each load).
//   3. A record is written before any index entry refers to it, and an entry
//      is removed only after the record's deletion mark is on disk: a write
//      that fails leaves the index as it was, so index and data agree after
//      any single failure (a partial last record is never indexed and is
//      reused by the next addition). A process killed between the two steps
//      leaves a whole record that no index lists, or a deleted one that
//      every key still lists: the next writer's load mends both (Mend).
//   4. position <= count; the current entry is the position's entry of the
//      current key's array when position < count.
//   5. The key cache (datafile_keycache.cpp) holds, for record numbers it
//      marks valid, the values of every key as last read or written by this
//      process; it is emptied by each load of the index, so another
//      process's changes are picked up at the same moment as its index
//      (DataFileFlush, and the start of a sharing writer's change).
//   6. The lock file exists while the file is open in an exclusive mode
//      outside temporary-data mode, and was made by this open (lock.h).
//   7. No two writers change one file at once: each change of a sharing
//      writer (addition, rewrite, deletion, an index save at its close or
//      flush) runs under the change lock, starts from the index on disk,
//      takes a new record number from the data file's size under it, and
//      ends with its index on disk; an exclusive writer holds the lock
//      throughout. The index on disk is therefore always the last change's.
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
//   - Another process's change is seen by the identity of the index file:
//     every save puts a new file in place, and the one we hold open cannot
//     be reused meanwhile (index.h).
#include "data/datafile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/errors.h"
#include "app/log.h"
#include "core/tables.h"
#include "data/datafile_internal.h"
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
namespace dfi {

OpenFile g_files[kMaxFiles];

OpenFile* Of(uint16_t file) { return &g_files[file - 1]; }

uint16_t Use(uint16_t file) {
  file = FileResolve(file);
  return FileCheck(file, kAnyField) == 0 ? file : 0;
}

Status ReadRaw(uint16_t file, OpenFile* o, uint32_t recno, uint8_t* buf) {
  uint32_t at;
  uint16_t stream = DataFileCtrlOf(file)->data_stream;
  if (o->length == 0 || !RecordOffset(o, recno, &at) ||
      StreamRead(stream, at, o->length, buf, o->length) != o->length)
    return DISKREADERROR;
  CacheStore(o, recno, buf);
  return 0;
}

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

}  // namespace dfi

using namespace dfi;

namespace {

// The longest a writer waits for another process's change (or exclusive
// open) to end before it gives up with 175.
constexpr int kChangeWaitMs = 10000;

Status ChangeLock(OpenFile* o);
void ChangeUnlock(OpenFile* o);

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

// 163 recorded: a record may not begin with the deletion mark, which would
// make it read as deleted (and the next reorganisation drop it).
Status MarkedRecord(const OpenFile* o) {
  return DataFileFault(BADINPUTDATA, o->data_name,
                       ": a record may not begin with byte 0x1B (the deletion mark)");
}

// ---- Open and close ---------------------------------------------------------

// Closes the streams, writes the index back, removes the lock unless kept.
Status CloseFile(uint16_t file, bool keep_lock) {
  OpenFile* o = Of(file);
  DataFileCtrl* c = DataFileCtrlOf(file);
  Status r = 0;
  if (o->ix.stream != kNoStream) {
    // A sharing writer's index is on disk after each change; one still
    // changed (its save failed) is written only when nobody saved since.
    if (o->ix.changed && o->change_fd >= 0 && !o->change_whole) {
      if (Status s = ChangeLock(o)) {
        r = s;
      } else {
        if (!IndexReplaced(&o->ix, Z(o->index_name)))
          if (Status s2 = IndexSave(&o->ix, Z(o->index_name))) r = s2;
        ChangeUnlock(o);
      }
    } else if (Status s = IndexSave(&o->ix, Z(o->index_name))) {
      r = s;
    }
    StreamClose(o->ix.stream);
  }
  // The data file closes after the index save, which syncs it first.
  if (c->data_stream != kNoStream)
    if (Status s = StreamClose(c->data_stream)) r = s;
  c->data_stream = kNoStream;
  FsLockClose(o->change_fd);
  o->change_fd = -1;
  o->change_whole = o->change_held = false;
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

// ---- The index read again, checked and mended --------------------------------

// Reads every record once: caches its keys and sets deleted[r] for those
// marked deleted (deleted: records bytes, or null). 0 or 136.
Status ReadAll(uint16_t file, OpenFile* o, uint32_t records, uint8_t* deleted) {
  const uint16_t ds = DataFileCtrlOf(file)->data_stream;
  const uint32_t per = o->fill_records ? o->fill_records : 1;
  uint8_t* buf = o->fill ? o->fill : o->record;
  for (uint32_t r = 0; r < records;) {
    uint32_t n = records - r < per ? records - r : per;
    uint16_t bytes = uint16_t(n * o->length);
    if (StreamRead(ds, r * uint32_t(o->length), bytes, buf, bytes) != bytes) return DISKREADERROR;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* rec = buf + size_t(i) * o->length;
      if (deleted) deleted[r + i] = rec[0] == kDeletedMark;
      CacheStore(o, r + i, rec);
    }
    r += n;
  }
  return 0;
}

// Checks that every key's array is in key order. Out of order, a reader
// gets 130 (recorded); a writer (sort: it holds the change lock) puts the
// array back in order, equal keys keeping their order, and sets changed:
// that is what a rewrite leaves when it was killed between the record and
// its index (key values always come from the records). *sorted counts the
// keys put back in order.
Status CheckOrder(uint16_t file, OpenFile* o, bool sort, uint32_t* sorted) {
  for (uint16_t k = 1; k <= o->key_count; ++k) {
    uint32_t* a = IndexArray(&o->ix, k);
    const uint32_t len = o->keys[k - 1].length;
    uint32_t bad = kNoRecord;
    for (uint32_t i = 1; i < o->ix.count && bad == kNoRecord; ++i) {
      const uint8_t* prev;
      if (Status r = KeyOf(file, o, a[i - 1], k, &prev)) return r;
      std::memcpy(o->search, prev, len);  // the next KeyOf may reuse its buffer
      const uint8_t* kv;
      if (Status r = KeyOf(file, o, a[i], k, &kv)) return r;
      if (std::memcmp(o->search, kv, len) > 0) bad = i;
    }
    if (bad == kNoRecord) continue;
    // Sorting needs every record's keys in the cache (ReadAll put them
    // there unless the file is beyond the cache's size).
    bool cached = sort;
    for (uint32_t i = 0; i < o->ix.count && cached; ++i)
      cached = a[i] < o->cache_records && o->valid[a[i]];
    if (!cached)
      return DataFileFault(DiskIO, o->index_name,
                           ": key %u entry %u: record %u is out of key order", unsigned(k),
                           unsigned(bad), unsigned(a[bad]));
    const uint8_t* cache = o->cache;
    const size_t stride = o->stride, at = o->keys[k - 1].at;
    std::stable_sort(a, a + o->ix.count, [=](uint32_t x, uint32_t y) {
      return std::memcmp(cache + x * stride + at, cache + y * stride + at, len) < 0;
    });
    o->ix.changed = true;
    ++*sorted;
  }
  return 0;
}

// Mends what a process killed in the middle of a change leaves (the caller
// holds the change lock): a record written but not yet listed is listed (it
// is whole: its bytes were on disk before any entry), and a record whose
// deletion mark is on disk while every key still lists it leaves the arrays
// for the free list. Records that only some keys list are left to the
// checker. Sets changed when anything moved. 0, 145, or an index error.
Status Mend(uint16_t file, OpenFile* o, uint32_t records, const uint8_t* deleted) {
  Index* ix = &o->ix;
  if (uint64_t(ix->count) + ix->free_count == records) {
    bool any = false;
    for (uint32_t i = 0; i < ix->count && !any; ++i) any = deleted[IndexArray(ix, 1)[i]];
    if (!any) return 0;  // the usual case: nothing to mend
  }
  // Per record: 0xFFFF free, else how many keys list it.
  uint16_t* listed = static_cast<uint16_t*>(std::calloc(size_t(records) + 1, sizeof(uint16_t)));
  if (!listed) return ErrorRecord(1, ModDataFile, OUTOFMEMORY, OUTOFMEMORY);
  for (uint32_t i = 0; i < ix->free_count; ++i) listed[ix->free_list[i]] = 0xFFFF;
  for (uint16_t k = 1; k <= o->key_count; ++k)
    for (uint32_t i = 0; i < ix->count; ++i) {
      uint32_t r = IndexArray(ix, k)[i];
      if (listed[r] != 0xFFFF) ++listed[r];
    }
  Status st = 0;
  uint32_t freed = 0, listed_now = 0;
  // Deletions that reached the data file: out of every array, then (with
  // the deleted records no array lists) into the free list.
  auto completed = [&](uint32_t r) { return deleted[r] && listed[r] == o->key_count; };
  for (uint16_t k = 1; k <= o->key_count; ++k) {
    uint32_t* a = IndexArray(ix, k);
    uint32_t to = 0;
    for (uint32_t i = 0; i < ix->count; ++i)
      if (!completed(a[i])) a[to++] = a[i];
    freed = ix->count - to;
  }
  if (freed) ix->count -= freed, ix->changed = true;
  for (uint32_t r = 0; r < records && !st; ++r) {
    if (!completed(r) && !(listed[r] == 0 && deleted[r])) continue;
    if ((st = IndexMakeRoom(ix, false, Z(o->index_name)))) break;
    ix->free_list[ix->free_count++] = r;
    listed[r] = 0xFFFF;
    ix->changed = true;
  }
  // Records written and never listed: listed now, after their equals.
  for (uint32_t r = 0; r < records && !st; ++r) {
    if (listed[r] != 0 || deleted[r]) continue;
    if ((st = IndexMakeRoom(ix, true, Z(o->index_name)))) break;
    if ((st = ReadRaw(file, o, r, o->record))) break;
    FormAllKeys(o, o->record, o->new_keys);
    for (uint16_t k = 1; k <= o->key_count && !st; ++k) {
      uint32_t pos;
      Status s2 = Search(file, o, k, KeyIn(o, o->new_keys, k), o->keys[k - 1].length, true, &pos);
      if (s2 >= kFirstError) st = s2;
      o->insert_at[k - 1] = s2 == kPosFound ? pos + 1 : pos;
    }
    if (st) break;
    for (uint16_t k = 1; k <= o->key_count; ++k) IndexInsert(ix, k, o->insert_at[k - 1], r);
    ++ix->count;
    ++listed_now;
    listed[r] = o->key_count;
  }
  std::free(listed);
  if (freed || listed_now) {
    uint16_t m = StrMark();
    LogBlock(StrFormat(300,
                       "%s: index mended after an interrupted change: %u records listed, %u "
                       "deletions completed",
                       o->index_name, unsigned(listed_now), unsigned(freed)),
             Z(""));
    StrRelease(m);
  }
  return st;
}

// The index of an open file read again from the file its name now holds
// (cache emptied) and checked: numbers, no record twice (IndexLoad), key
// order. With mend (a writer holding the change lock) the leftovers of an
// interrupted change are mended. The index file is opened before the data
// file's size is taken: every record an index lists was written before that
// index was put in place, so it lies within the size.
Status Reload(uint16_t file, OpenFile* o, bool mend) {
  if (Status r = IndexReopen(&o->ix, Z(o->index_name))) return r;
  DataFileCtrl* c = DataFileCtrlOf(file);
  uint32_t records = o->length ? StreamSize(c->data_stream) / o->length : 0;
  CacheClear(o);
  if (Status r = IndexLoad(&o->ix, o->key_count, records, Z(o->index_name))) return r;
  uint8_t* deleted = mend ? static_cast<uint8_t*>(std::calloc(size_t(records) + 1, 1)) : nullptr;
  if (mend && !deleted) return ErrorRecord(1, ModDataFile, OUTOFMEMORY, OUTOFMEMORY);
  Status r = ReadAll(file, o, records, deleted);
  if (r) r = DataFileFault(DiskIO, o->data_name, ": records cannot be read");
  uint32_t sorted = 0;
  if (!r) r = CheckOrder(file, o, mend, &sorted);
  if (!r && sorted) {
    uint16_t m = StrMark();
    LogBlock(StrFormat(300, "%s: index mended after an interrupted change: %u keys put in order",
                       o->index_name, unsigned(sorted)),
             Z(""));
    StrRelease(m);
  }
  if (!r && mend) r = Mend(file, o, records, deleted);
  std::free(deleted);
  if (r) IndexRelease(&o->ix);
  return r;
}

// Puts the current entry back on record recno after a reload: on its entry
// when the index still lists it (true), else where its key value would be.
bool Follow(uint16_t file, OpenFile* o, uint32_t recno) {
  DataFileCtrl* c = DataFileCtrlOf(file);
  if (recno == kNoRecord || !o->length || recno >= StreamSize(c->data_stream) / o->length)
    return false;
  uint16_t k = CurrentKey(file, o);
  if (ReadRaw(file, o, recno, o->record) != 0) return false;
  FormAllKeys(o, o->record, o->old_keys);
  uint32_t at = Locate(file, o, k, recno, o->old_keys);
  if (at != kNoRecord) {
    o->ix.position = at;
    return true;
  }
  uint32_t pos;
  Search(file, o, k, KeyIn(o, o->old_keys, k), o->keys[k - 1].length, false, &pos);
  o->ix.position = pos;
  return false;
}

// ---- The change lock -----------------------------------------------------------

// Takes the change lock of a writer (waiting kChangeWaitMs at most). 0, or
// 175 recorded.
Status ChangeLock(OpenFile* o) {
  if (o->change_fd < 0 || o->change_held) return 0;
  if (FsLockTake(o->change_fd, true, kChangeWaitMs) != 0)
    return DataFileFault(PermissionDenied, o->data_name,
                         ": another process has held it for more than %d s (an exclusive open)",
                         kChangeWaitMs / 1000);
  o->change_held = true;
  return 0;
}

// Drops the change lock unless it is kept for the whole open.
void ChangeUnlock(OpenFile* o) {
  if (o->change_fd < 0 || !o->change_held || o->change_whole) return;
  FsLockDrop(o->change_fd);
  o->change_held = false;
}

// Before a change: takes the change lock and, when another process changed
// the file since (its index or data file put in place anew), reads it again
// and puts the current entry back on its record. *lost (when not null) tells
// whether that record is no longer listed. 0 or an error (lock dropped).
Status ChangeBegin(uint16_t file, OpenFile* o, bool* lost = nullptr) {
  if (lost) *lost = false;
  if (o->change_fd < 0 || o->change_whole) return 0;
  if (Status r = ChangeLock(o)) return r;
  DataFileCtrl* c = DataFileCtrlOf(file);
  const bool data_moved = !StreamSameFile(c->data_stream, Z(o->data_name));
  const bool index_moved = Indexed(c) && IndexReplaced(&o->ix, Z(o->index_name));
  if (!data_moved && !index_moved) return 0;
  const uint32_t recno = DataFileCurrentRecord(file);
  Status r = 0;
  if (data_moved) {
    StreamClose(c->data_stream);
    c->data_stream = o->ix.data_stream = OpenStream(o->data_name, false);
    if (c->data_stream == kNoStream)
      r = DataFileFault(FileIO, o->data_name, ": could not be opened again");
    else
      StreamMapReads(c->data_stream);
  }
  if (!r && Indexed(c)) {
    r = Reload(file, o, true);
    if (!r && !Follow(file, o, recno) && lost) *lost = recno != kNoRecord;
  }
  if (r) ChangeUnlock(o);
  return r;
}

// After a change: a sharing writer saves the index and drops the lock. The
// change's status, or the save's error when the change succeeded.
Status ChangeEnd(uint16_t file, OpenFile* o, Status st) {
  if (o->change_fd < 0 || o->change_whole || !o->change_held) return st;
  Status r = Indexed(DataFileCtrlOf(file)) ? IndexSave(&o->ix, Z(o->index_name)) : 0;
  ChangeUnlock(o);
  return st >= kFirstError || r == 0 ? st : r;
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
  o->ix.data_stream = ds;
  // A writer takes the change lock: kept from now to the close in an
  // exclusive mode, taken around the first reading of the index otherwise,
  // so that what an interrupted change left can be mended.
  const bool writer = !read_only && !temp;
  if (writer) {
    o->change_fd = FsLockOpen(o->data_name, false);
    if (o->change_fd < 0)
      return fail(DataFileFault(FileIO, o->data_name, ": cannot be opened for locking"));
    o->change_whole = need_lock;
    if (Status r = ChangeLock(o)) return fail(r);
  }
  if (!(mode & kModeNoIndex)) {
    uint16_t is = OpenStream(o->index_name, false);
    if (is == kNoStream && read_only) is = OpenStream(o->index_name, true);
    if (is == kNoStream) return fail(FileNotFound);
    o->ix.stream = is;
    Status r = Reload(file, o, writer);
    // A sharing writer's mended index goes to disk before the lock is dropped.
    if (!r && writer && !o->change_whole) r = IndexSave(&o->ix, Z(o->index_name));
    if (r) return fail(r);
  }
  ChangeUnlock(o);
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

namespace {

Status AddRecord(uint16_t file) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  OpenFile* o = Of(file);
  DataFileCtrl* c = DataFileCtrlOf(file);
  if (c->open_mode == 0 || c->data_stream == kNoStream)
    return DataFileFault(DISKWRITERROR, "", "file %u is not open", unsigned(file));
  if (o->length == 0) return DataFileFault(DISKWRITERROR, o->data_name, ": the file has no fields");
  DynString img = RecordImage(file, kImageWork);
  if (StrIsError(img)) return StrCheck(img);
  const uint8_t* rec = reinterpret_cast<const uint8_t*>(img.data);
  if (rec[0] == kDeletedMark) return MarkedRecord(o);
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

Status RewriteRecord(uint16_t file) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  OpenFile* o = Of(file);
  DataFileCtrl* c = DataFileCtrlOf(file);
  DynString img1 = RecordImage(file, kImageWork), img2 = RecordImage(file, kImageRead);
  if (StrIsError(img1)) return StrCheck(img1);
  if (StrIsError(img2)) return StrCheck(img2);
  const uint8_t* now = reinterpret_cast<const uint8_t*>(img1.data);
  const uint8_t* was = reinterpret_cast<const uint8_t*>(img2.data);
  if (std::memcmp(now, was, img1.length) == 0) return 0;
  if (now[0] == kDeletedMark) return MarkedRecord(o);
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

Status DeleteRecord(uint16_t file, uint8_t flags) {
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

}  // namespace

// Each change runs under the change lock of a sharing writer (datafile.cpp
// head): the index read again first when another process changed it, saved
// before the lock is dropped.
Status DataFileAdd(uint16_t file) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  OpenFile* o = Of(file);
  if (Status r = ChangeBegin(file, o)) return r;
  return ChangeEnd(file, o, AddRecord(file));
}

Status DataFileRewrite(uint16_t file) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  OpenFile* o = Of(file);
  bool lost;
  if (Status r = ChangeBegin(file, o, &lost)) return r;
  // Another process deleted the record meanwhile: there is none to rewrite.
  return ChangeEnd(file, o, lost ? kPosEnd : RewriteRecord(file));
}

Status DataFileDelete(uint16_t file, uint8_t flags) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  OpenFile* o = Of(file);
  bool lost;
  if (Status r = ChangeBegin(file, o, &lost)) return r;
  return ChangeEnd(file, o, lost ? kPosEnd : DeleteRecord(file, flags));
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
  c->data_stream = o->ix.data_stream = OpenStream(o->data_name, c->open_mode & kModeReadOnly);
  if (c->data_stream == kNoStream)
    r = DataFileFault(FileIO, o->data_name, ": could not be opened again");
  else
    StreamMapReads(c->data_stream);
  if (!r && Indexed(c)) {
    if (o->change_fd >= 0 && !o->change_whole) {
      // A sharing writer: read again under the change lock (an index still
      // changed after a failed save is saved, unless another process has
      // saved since, whose index then wins).
      r = ChangeLock(o);
      if (!r) {
        if (IndexReplaced(&o->ix, Z(o->index_name)) || !o->ix.changed) r = Reload(f, o, true);
        if (!r && o->ix.changed) r = IndexSave(&o->ix, Z(o->index_name));
        ChangeUnlock(o);
      }
    } else {
      r = IndexSave(&o->ix, Z(o->index_name));
      // Only another process's index, put in place by rename and so a file
      // of another identity, can list what this one lacks (keys change only
      // with the index). An exclusive holder never meets one; a reader whose
      // index is still the one it loaded is current. Reading every record
      // again would only confirm the memory, at a cost that grows with the
      // file (a maintenance window flushes after every command).
      if (!r && !o->change_whole && IndexReplaced(&o->ix, Z(o->index_name)))
        r = Reload(f, o, o->change_fd >= 0);
    }
    // The current entry follows its record when it is still listed.
    if (!r) Follow(f, o, recno);
  }
  return status ? status : r;
}

Status DataFileRefresh(uint16_t file) {
  uint16_t f = Use(file);
  if (!f) return DATAOUTBOUND;
  OpenFile* o = Of(f);
  DataFileCtrl* c = DataFileCtrlOf(f);
  if (c->open_mode == 0 || !Indexed(c)) return 0;
  // Every change puts a new index in place: the same file means nothing
  // changed since our load, and the reload (every record read) is spared.
  if (!IndexReplaced(&o->ix, Z(o->index_name))) return 0;
  return DataFileFlush(f, 0);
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
  // A write of a sharing writer is a change like the others.
  if (Status r = ChangeBegin(file, o)) return r;
  Status r = WriteRaw(DataFileCtrlOf(file)->data_stream, o, recno, rec, 0, o->length);
  if (!r && o->keys) CacheStore(o, recno, rec);
  return ChangeEnd(file, o, r);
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
