// Where the value of each key of a data file lies in its records, shared by
// the record engine and the reorganisation so both form keys alike.
#pragma once
#include <cstdint>
#include <cstring>

#include "data/dict.h"

namespace tl {

struct KeyLayout {
  uint16_t segments;
  KeySegment seg[kMaxKeySegments];
  uint32_t length;  // sum of the segment lengths
  uint32_t at;      // offset of this key's value among a record's key values
};

// Fills the layouts of keys 1..count of file, whose records are
// record_length bytes: a key without segments is field 1 alone (the whole
// record when the file has no field 1). Returns the sum of the key lengths;
// *longest gets the longest key (at least 1).
uint32_t KeyLayoutsOf(uint16_t file, uint16_t record_length, KeyLayout* keys, uint16_t count,
                      uint32_t* longest);

// The value of key l of rec into out (l.length bytes): the segments joined,
// bytes beyond the record blank.
inline void KeyForm(const KeyLayout& l, uint16_t record_length, const uint8_t* rec, uint8_t* out) {
  for (uint16_t s = 0; s < l.segments; ++s) {
    uint32_t off = l.seg[s].offset, len = l.seg[s].length;
    uint32_t inside =
        off >= record_length ? 0 : (off + len <= record_length ? len : record_length - off);
    if (inside) std::memcpy(out, rec + off, inside);
    std::memset(out + inside, ' ', len - inside);
    out += len;
  }
}

}  // namespace tl
