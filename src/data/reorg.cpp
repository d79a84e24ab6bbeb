// Reorganisation of a data file and the recovery of one that was interrupted
// (file names, order of the steps and invariants in reorg.h).
//
// The new index is built by sorting instead of by one addition per record:
// record numbers of the new data file are 0..n-1 in the order of the old one,
// and each key's array is those numbers sorted by key value, equal values in
// record order. That is exactly the index the additions would leave (each
// goes after its equal keys), without their quadratic insertions.
#include "data/reorg.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/errors.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/keylayout.h"
#include "data/lock.h"
#include "data/stream.h"
#include "platform/fs.h"

namespace tl {

namespace {

void (*g_stage_hook)(int) = nullptr;

void Stage(int stage) {
  if (g_stage_hook) g_stage_hook(stage);
}

// Numbers per index write (32 KB), as the index module moves them.
constexpr uint32_t kPiece = 8192;

struct Names {
  char data[kStreamNameMax] = {};
  char index[kStreamNameMax] = {};
  char new_data[kStreamNameMax] = {};
  char new_index[kStreamNameMax] = {};
};

bool Keep(DynString name, const char* suffix, char* out) {
  size_t extra = std::strlen(suffix);
  if (StrIsError(name) || name.length + extra >= kStreamNameMax) return false;
  std::memcpy(out, name.data, name.length);
  std::memcpy(out + name.length, suffix, extra + 1);
  return true;
}

// The names of file's reorganisation; false when one cannot be formed.
bool NamesOf(uint16_t file, Names* n) {
  uint16_t m = StrMark();
  DynString index = DataFileName(file, kNameIndex);
  bool ok = Keep(DataFileName(file, kNameData), "", n->data) && Keep(index, "", n->index) &&
            Keep(DataFileName(file, kNameReorg), "", n->new_data) &&
            Keep(index, ".TMP", n->new_index);
  StrRelease(m);
  return ok;
}

// Adds "key: <value>" to the context of the error just recorded.
void AddKey(const uint8_t* key, uint32_t length) {
  uint16_t m = StrMark();
  ErrorContext(0, StrConcat(StrFromZ("key: "), StrMake(key, uint16_t(length))), true);
  StrRelease(m);
}

// Renames onto the file the target name reaches (the case fallback may find
// it under another spelling), so no stale twin is left behind.
int RenameOnto(const char* from, const char* to) {
  std::string target = FsFromHost(FsResolve(to));
  return FsReplace(from, target);
}

// The heap blocks of one reorganisation, freed together.
struct Work {
  KeyLayout* keys = nullptr;
  uint16_t key_count = 0;
  uint16_t length = 0;         // L
  uint32_t stride = 0;         // all key values of one record
  uint8_t* chunk = nullptr;    // records read
  uint8_t* out = nullptr;      // records to write
  uint8_t* values = nullptr;   // key values of the live records, stride each
  uint8_t* scratch = nullptr;  // key 1 of a deleted record
  uint32_t* order = nullptr;   // one key's array
  uint8_t* piece = nullptr;    // index bytes
  ~Work() {
    std::free(keys);
    std::free(chunk);
    std::free(out);
    std::free(values);
    std::free(scratch);
    std::free(order);
    std::free(piece);
  }
};

bool Prepare(uint16_t file, Work* w) {
  FileEntry fe = DictFile(file);
  w->length = fe.record_length;
  w->key_count = fe.key_count ? fe.key_count : 1;
  w->keys = static_cast<KeyLayout*>(std::calloc(w->key_count, sizeof(KeyLayout)));
  if (!w->keys) return false;
  uint32_t longest = 1;
  w->stride = KeyLayoutsOf(file, w->length, w->keys, w->key_count, &longest);
  w->scratch = static_cast<uint8_t*>(std::malloc(size_t(w->keys[0].length) + 1));
  return w->scratch != nullptr;
}

// Key k of rec into out: the segments joined, bytes beyond the record blank.
void FormKey(const Work* w, uint16_t k, const uint8_t* rec, uint8_t* out) {
  KeyForm(w->keys[k - 1], w->length, rec, out);
}

// Writes the index of n records (F = 0) from w->values to the open stream.
// false when a write comes short.
bool WriteIndex(Work* w, uint16_t stream, uint32_t n) {
  uint8_t head[8] = {0, 0, 0, 0, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
  if (StreamWrite(stream, 0, head, 8) != 8) return false;
  uint64_t at = 8;
  for (uint16_t k = 1; k <= w->key_count; ++k) {
    const KeyLayout& l = w->keys[k - 1];
    for (uint32_t i = 0; i < n; ++i) w->order[i] = i;
    const uint8_t* values = w->values;
    const uint32_t stride = w->stride, off = l.at, len = l.length;
    // Record number breaks ties, which keeps equal keys in record order.
    std::sort(w->order, w->order + n, [=](uint32_t a, uint32_t b) {
      int c =
          std::memcmp(values + size_t(a) * stride + off, values + size_t(b) * stride + off, len);
      return c < 0 || (c == 0 && a < b);
    });
    for (uint32_t i = 0; i < n;) {
      uint32_t take = n - i < kPiece ? n - i : kPiece;
      for (uint32_t j = 0; j < take; ++j) {
        uint32_t v = w->order[i + j];
        uint8_t* p = w->piece + 4 * j;
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
      }
      uint16_t bytes = uint16_t(take * 4);
      if (at + bytes > 0xFFFFFFFFull || StreamWrite(stream, uint32_t(at), w->piece, bytes) != bytes)
        return false;
      at += bytes;
      i += take;
    }
  }
  return true;
}

// Removes what an uncommitted reorganisation wrote: the index first, so that
// a removal killed half way still reads as uncommitted. 0 or 137.
Status Undo(const Names& n) {
  if (FsExists(n.new_index) && FsRemove(n.new_index) != 0)
    return DataFileFault(DISKWRITERROR, n.new_index, ": cannot be removed");
  if (FsExists(n.new_data) && FsRemove(n.new_data) != 0)
    return DataFileFault(DISKWRITERROR, n.new_data, ": cannot be removed");
  return 0;
}

Status Recover(const Names& n) {
  const bool data = FsExists(n.new_data), index = FsExists(n.new_index);
  if (!data && index) {
    // Committed: the new data file is in place, its index follows it.
    if (RenameOnto(n.new_index, n.index) != 0)
      return DataFileFault(DISKWRITERROR, n.new_index, ": cannot be renamed to %s", n.index);
    return 0;
  }
  return data ? Undo(n) : 0;
}

// Writes the new data file and index of file under the names of n; the old
// set is only read. 0 or the error (recorded).
Status Build(uint16_t file, const Names& n, ReorganiseProgress progress, void* context) {
  Work w;
  if (!Prepare(file, &w)) return ErrorRecord(1, ModDataFile, OUTOFMEMORY, OUTOFMEMORY);
  const uint32_t L = w.length;
  if (L == 0) return DataFileFault(FileIO, n.data, ": the file has no fields");

  uint16_t ds = StreamOpen(StrFromZ(n.data), kOpenReadOnly | kOpenNoReport);
  if (ds >= kStreamSlots) {
    ds = kNoStream;
    if (FsExists(n.data)) return DataFileFault(FileIO, n.data, ": cannot be read");
  }
  const uint32_t size = ds == kNoStream ? 0 : StreamSize(ds);
  const uint32_t records = size / L;
  const uint32_t per = 65535 / L;
  w.chunk = static_cast<uint8_t*>(std::malloc(size_t(per) * L));
  w.out = static_cast<uint8_t*>(std::malloc(size_t(per) * L));
  w.values = static_cast<uint8_t*>(std::malloc(size_t(records) * w.stride + 1));
  w.order = static_cast<uint32_t*>(std::malloc(size_t(records) * 4 + 4));
  w.piece = static_cast<uint8_t*>(std::malloc(kPiece * 4));
  if (!w.chunk || !w.out || !w.values || !w.order || !w.piece) {
    if (ds != kNoStream) StreamClose(ds);
    return ErrorRecord(1, ModDataFile, OUTOFMEMORY, OUTOFMEMORY);
  }

  uint16_t ns = StreamOpen(StrFromZ(n.new_data), kOpenWrite | kOpenNoReport);
  if (ns >= kStreamSlots) {
    if (ds != kNoStream) StreamClose(ds);
    return DataFileFault(DISKWRITERROR, n.new_data, ": cannot be created");
  }
  auto close_all = [&]() {
    if (ds != kNoStream) StreamClose(ds);
    ds = kNoStream;
    if (ns != kNoStream) StreamClose(ns);
    ns = kNoStream;
  };

  uint32_t live = 0, pending = 0, written = 0;
  auto flush = [&]() -> bool {
    if (pending == 0) return true;
    uint16_t bytes = uint16_t(pending * L);
    if (StreamWrite(ns, written * L, w.out, bytes) != bytes) return false;
    written += pending;
    pending = 0;
    return true;
  };
  for (uint32_t r = 0; r < records;) {
    uint32_t count = records - r < per ? records - r : per;
    uint16_t bytes = uint16_t(count * L);
    if (StreamRead(ds, r * L, bytes, w.chunk, bytes) != bytes) {
      close_all();
      return DataFileFault(FileIO, n.data, ": records from %u cannot be read", unsigned(r));
    }
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* rec = w.chunk + size_t(i) * L;
      const bool deleted = rec[0] == kDeletedMark;
      uint8_t* key1;
      if (deleted) {
        key1 = w.scratch;
      } else {
        uint8_t* all = w.values + size_t(live) * w.stride;
        for (uint16_t k = 2; k <= w.key_count; ++k) FormKey(&w, k, rec, all + w.keys[k - 1].at);
        key1 = all + w.keys[0].at;
      }
      FormKey(&w, 1, rec, key1);
      if (progress) progress(context, StrMake(key1, uint16_t(w.keys[0].length)), r + i, records);
      if (deleted) continue;
      std::memcpy(w.out + size_t(pending) * L, rec, L);
      ++pending;
      ++live;
      if (pending == per && !flush()) {
        close_all();
        Status e = DataFileFault(DISKWRITERROR, n.new_data, ": records cannot be written");
        AddKey(key1, w.keys[0].length);
        return e;
      }
    }
    r += count;
  }
  if (!flush()) {
    close_all();
    Status e = DataFileFault(DISKWRITERROR, n.new_data, ": records cannot be written");
    if (live) AddKey(w.values + size_t(live - 1) * w.stride + w.keys[0].at, w.keys[0].length);
    return e;
  }
  if (ds != kNoStream) StreamClose(ds);
  ds = kNoStream;
  Status closed = StreamClose(ns);
  ns = kNoStream;
  if (closed) return DataFileFault(DISKWRITERROR, n.new_data, ": cannot be closed");
  Stage(kReorgStageDataWritten);

  uint16_t is = StreamOpen(StrFromZ(n.new_index), kOpenWrite | kOpenNoReport);
  if (is >= kStreamSlots) return DataFileFault(DISKWRITERROR, n.new_index, ": cannot be created");
  bool ok = WriteIndex(&w, is, live);
  closed = StreamClose(is);
  if (!ok || closed) return DataFileFault(DISKWRITERROR, n.new_index, ": cannot be written");
  Stage(kReorgStageIndexWritten);
  return 0;
}

}  // namespace

void ReorganiseSetStageHook(void (*hook)(int stage)) { g_stage_hook = hook; }

bool ReorganiseLeftovers(uint16_t file) {
  if (file < 1 || file > FileCount()) return false;
  Names n;
  return NamesOf(file, &n) && (FsExists(n.new_data) || FsExists(n.new_index));
}

Status ReorganiseRecover(uint16_t file) {
  if (Status r = FileCheck(file, kAnyField)) return r;
  Names n;
  if (!NamesOf(file, &n))
    return DataFileFault(DISKWRITERROR, "", "file %u: names too long", unsigned(file));
  return Recover(n);
}

Status ReorganiseRecoverIfNeeded(uint16_t file) {
  if (!ReorganiseLeftovers(file) || DataFileMode(file) != 0) return 0;
  FileLock lock;
  if (!FileLockTry(file, &lock)) return 0;
  Status r = ReorganiseRecover(file);
  FileLockRelease(&lock);
  return r;
}

Status FileReorganise(uint16_t file, ReorganiseProgress progress, void* context) {
  file = FileResolve(file);
  if (Status r = FileCheck(file, kAnyField)) return r;
  Names n;
  if (!NamesOf(file, &n))
    return DataFileFault(DISKWRITERROR, "", "file %u: names too long", unsigned(file));
  // Our own open would keep the old files in use; a failed index write at
  // this close does not matter, the index is built again from the data.
  if (DataFileMode(file) != 0) DataFileClose(file);
  FileLock lock;
  if (Status r = FileLockTake(file, &lock)) return r;
  // Writers sharing the file are held off by its change lock (datafile.cpp)
  // until the new set is in place; they then see that their files were
  // replaced and read them again.
  const int change = FsLockOpen(n.data, false);
  if (change >= 0 && FsLockTake(change, true, 10000) != 0) {
    FsLockClose(change);
    FileLockRelease(&lock);
    return DataFileFault(PermissionDenied, n.data, ": a writer has held it for more than 10 s");
  }
  Status r = Recover(n);
  if (r == 0) {
    Stage(kReorgStageLocked);
    r = Build(file, n, progress, context);
    if (r != 0) {
      Undo(n);
    } else if (RenameOnto(n.new_data, n.data) != 0) {
      r = DataFileFault(DISKWRITERROR, n.new_data, ": cannot be renamed to %s", n.data);
      Undo(n);
    } else {
      Stage(kReorgStageDataRenamed);
      // Committed. Should this rename fail, the next recovery finishes it.
      if (RenameOnto(n.new_index, n.index) != 0)
        r = DataFileFault(DISKWRITERROR, n.new_index, ": cannot be renamed to %s", n.index);
      else
        Stage(kReorgStageIndexRenamed);
    }
  }
  FsLockClose(change);
  FileLockRelease(&lock);
  return r;
}

}  // namespace tl
