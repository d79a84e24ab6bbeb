// Fixed-width records in strings, vectors of 16/64-bit values, and the bounded
// string builder.
//
// RecordsSort is a bottom-up merge sort (stable, n log n) between the result
// copy and one scratch string made just above it; the scratch is released
// before returning, so the sorted copy is the first and only string left after
// the caller's mark. When the scratch cannot be had it falls back to an
// in-place insertion sort, which is stable too and needs no memory.
#include "core/records.h"

#include <cstring>

namespace tl {

namespace {

// Records of width bytes wholly inside s, at most count.
inline uint32_t FitCount(DynString s, uint16_t count, uint16_t width) {
  if (!s.data || width == 0) return 0;
  uint32_t fit = s.length / width;
  return count < fit ? count : fit;
}

inline int Cmp(const char* a, const char* b, uint16_t width) { return std::memcmp(a, b, width); }

// Stable in-place insertion: each record moves left past the greater ones by
// rotating that run right by one record (three reversals, no scratch).
void InsertionSort(char* base, uint32_t n, uint16_t width) {
  auto rev = [](char* p, uint32_t len) {
    for (uint32_t a = 0, b = len; a + 1 < b; ++a, --b) {
      char t = p[a];
      p[a] = p[b - 1];
      p[b - 1] = t;
    }
  };
  for (uint32_t i = 1; i < n; ++i) {
    uint32_t j = i;
    while (j > 0 && Cmp(base + (j - 1) * width, base + i * width, width) > 0) --j;
    if (j == i) continue;
    char* run = base + j * width;
    uint32_t span = (i - j + 1) * width;
    rev(run, span);
    rev(run, width);
    rev(run + width, span - width);
  }
}

// One pass merging runs of `run` records from src into dst.
void MergePass(const char* src, char* dst, uint32_t n, uint32_t run, uint16_t width) {
  for (uint32_t lo = 0; lo < n; lo += 2 * run) {
    uint32_t mid = lo + run < n ? lo + run : n;
    uint32_t hi = lo + 2 * run < n ? lo + 2 * run : n;
    uint32_t i = lo, j = mid, k = lo;
    while (i < mid && j < hi) {
      // Take from the left run on ties: that keeps the sort stable.
      if (Cmp(src + j * width, src + i * width, width) < 0)
        std::memcpy(dst + (k++) * width, src + (j++) * width, width);
      else
        std::memcpy(dst + (k++) * width, src + (i++) * width, width);
    }
    if (i < mid) std::memcpy(dst + k * width, src + i * width, (mid - i) * width);
    k += mid - i;
    if (j < hi) std::memcpy(dst + k * width, src + j * width, (hi - j) * width);
  }
}

}  // namespace

uint16_t RecordsFind(DynString array, uint16_t count, const void* record, uint16_t width) {
  if (!record) return 0xFFFF;
  uint32_t n = FitCount(array, count, width);
  for (uint32_t i = 0; i < n; ++i)
    if (std::memcmp(array.data + i * width, record, width) == 0) return uint16_t(i);
  return 0xFFFF;
}

uint16_t RecordsFindZero(DynString array, uint16_t count) {
  static const char kZero[4] = {0, 0, 0, 0};
  return RecordsFind(array, count, kZero, 4);
}

DynString RecordsSort(DynString array, uint16_t width, uint16_t count) {
  if (Status c = StrCheck(array)) return StrError(c);
  uint32_t n = FitCount(array, count, width);
  uint32_t bytes = n * width;  // <= array.length
  DynString copy = StrAlloc(uint16_t(bytes));
  if (StrIsError(copy)) return copy;
  if (bytes) std::memmove(copy.data, array.data, bytes);
  if (n < 2) return copy;
  uint16_t after_copy = StrMark();
  DynString scratch = StrAlloc(uint16_t(bytes));
  if (StrIsError(scratch)) {
    StrRelease(after_copy);
    InsertionSort(copy.data, n, width);
    return copy;
  }
  char* src = copy.data;
  char* dst = scratch.data;
  for (uint32_t run = 1; run < n; run *= 2) {
    MergePass(src, dst, n, run, width);
    char* t = src;
    src = dst;
    dst = t;
  }
  if (src != copy.data) std::memcpy(copy.data, src, bytes);
  StrRelease(after_copy);
  return copy;
}

uint16_t VectorGet16(DynString s, uint16_t index) {
  if (!s.data || (uint32_t(index) + 1) * 2 > s.length) return 0;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data) + uint32_t(index) * 2;
  return uint16_t(p[0] | (p[1] << 8));
}

Status VectorSet16(DynString s, uint16_t index, uint16_t value) {
  if (!s.data || (uint32_t(index) + 1) * 2 > s.length) return STROUTBOUND;
  uint8_t* p = reinterpret_cast<uint8_t*>(s.data) + uint32_t(index) * 2;
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
  return 0;
}

int64_t VectorGet64(DynString s, uint16_t index) {
  if (!s.data || (uint32_t(index) + 1) * 8 > s.length) return 0;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data) + uint32_t(index) * 8;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return int64_t(v);
}

StrBuilder StrBuilderMake(char* buffer, uint16_t capacity) {
  return StrBuilder{0, buffer ? capacity : uint16_t(0), buffer, 0};
}

Status StrBuilderPut(StrBuilder* b, DynString text, uint16_t position) {
  if (!b) return STRCONCATERR;
  if (b->error) return b->error;
  if (Status c = StrCheck(text)) return b->error = c;
  uint32_t at = position == 0xFFFF ? b->used : position;
  uint32_t end = at + text.length;
  if (end > b->capacity || !b->buffer) return b->error = STRCONCATERR;
  if (at > b->used) std::memset(b->buffer + b->used, ' ', at - b->used);
  if (text.length) std::memmove(b->buffer + at, text.data, text.length);
  if (end > b->used) b->used = uint16_t(end);
  return 0;
}

DynString StrBuilderView(const StrBuilder& b) {
  if (b.error) return StrError(b.error);
  return DynString{b.buffer, b.used};
}

}  // namespace tl
