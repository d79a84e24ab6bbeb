/*
 * Turns the dictionary's key segments into the byte ranges from which KeyForm builds each key's
 * value out of a record.
 */
#include "data/keylayout.h"

namespace tl {

uint32_t KeyLayoutsOf(uint16_t file, uint16_t record_length, KeyLayout* keys, uint16_t count,
                      uint32_t* longest) {
  uint32_t at = 0;
  *longest = 1;
  for (uint16_t k = 1; k <= count; ++k) {
    KeyLayout& l = keys[k - 1];
    KeySegments segs{};
    l.segments = KeySegmentsOf(file, k, &segs);
    if (l.segments == 0) {
      FieldEntry f1{};
      l.segments = 1;
      l.seg[0] =
          FieldInfo(file, 1, &f1) ? KeySegment{f1.offset, f1.width} : KeySegment{0, record_length};
    } else {
      // Keeps the copy below within seg, which has kMaxKeySegments entries.
      if (l.segments > kMaxKeySegments) l.segments = kMaxKeySegments;
      std::memcpy(l.seg, segs.segment, sizeof(KeySegment) * l.segments);
    }
    l.length = 0;
    for (uint16_t s = 0; s < l.segments; ++s) l.length += l.seg[s].length;
    // Key values lie back to back: lengths 10, 4 and 6 give at = 0, 10 and 14, and 20 is returned.
    l.at = at;
    at += l.length;
    if (l.length > *longest) *longest = l.length;
  }
  return at;
}

}  // namespace tl
