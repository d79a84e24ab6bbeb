// Fixed-width records kept in strings (arrays, grids, sorted selections),
// strings read as vectors of 16- and 64-bit values, and the string builder: a
// bounded writer into a caller's fixed-capacity buffer.
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

// Index (from 0) of the first of count records of width bytes equal to the
// width bytes at record; 0xFFFF when none, when width is 0 or record is null.
// Only records lying wholly inside array are looked at.
uint16_t RecordsFind(DynString array, uint16_t count, const void* record, uint16_t width);
// RecordsFind of a 4-byte zero record.
uint16_t RecordsFindZero(DynString array, uint16_t count);
// A copy of count records of width bytes sorted ascending by unsigned bytes,
// stable; the copy is the first string made after the caller's mark (count 0
// or width 0: an empty copy). Count is cut to the records wholly inside array.
// Error strings: the argument's, or 145 when the area is full.
DynString RecordsSort(DynString array, uint16_t width, uint16_t count);

// Element index of the string read as little-endian 16-bit values; 0 when
// out of range.
uint16_t VectorGet16(DynString s, uint16_t index);
// Sets element index in place; 0, or 159 (STROUTBOUND, nothing written) when
// out of range or s is an error string.
Status VectorSet16(DynString s, uint16_t index, uint16_t value);
// Element index of the string read as little-endian 64-bit values; 0 when out
// of range.
int64_t VectorGet64(DynString s, uint16_t index);

// A bounded writer. error is sticky: once set, further writes are ignored.
// used is the largest end written so far.
struct StrBuilder {
  Status error;
  uint16_t capacity;
  char* buffer;
  uint16_t used;
};

// A builder over buffer[0, capacity) with nothing written.
StrBuilder StrBuilderMake(char* buffer, uint16_t capacity);
// Writes text at position (0xFFFF: at the end, used). A gap left before the
// position is filled with blanks. 153 (STRCONCATERR, recorded in the builder,
// nothing written) when position + length exceeds the capacity; an error
// string's code, also recorded; the recorded error when one is set; else 0.
Status StrBuilderPut(StrBuilder* b, DynString text, uint16_t position = 0xFFFF);
// A view of the used part of the buffer, or the recorded error as an error
// string.
DynString StrBuilderView(const StrBuilder& b);

}  // namespace tl
