// The consistency check of a data file (tlx check, the tests): the data and
// index files compared as they are on disk, not as an open file holds them.
//
// It reads every record once (which ones are deleted, and their key values),
// then the index, and reports each disagreement as a line:
//   1. The data file is whole records.
//   2. The index is as long as its counts say.
//   3. Each free-list entry is a deleted record, listed once; each deleted
//      record is in the free list.
//   4. Each live record is exactly once in every key array, and each array
//      is in key order.
//   5. The counts of the index agree with the data file.
// Nothing is written; the check can run beside processes using the file.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/errors.h"
#include "data/datafile_internal.h"

namespace tl {

using namespace dfi;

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

}  // namespace tl
