// The environment store: 39 sections of string items in one fixed block.
//
// Invariants (checked by EnvCheck):
//   1. The sum of the 39 section counts is the number of items in use, at most
//      2,047 (the last length slot is never taken).
//   2. The sum of the lengths of the items in use is the number of text bytes
//      in use, below the text capacity of 61,361 bytes.
//   3. Length slots beyond the items in use are 0.
//   4. The offset caches (first item and first text byte of each section) agree
//      with the counts and lengths in the block; the block is the only truth,
//      the caches only save re-adding the counts on every access.
//   5. A failed change leaves the block byte for byte as it was.
#include "lang/env.h"

#include <cstring>

namespace tl {

namespace {

struct EnvStore {
  uint8_t* block = nullptr;
  uint16_t* counts = nullptr;   // kEnvSections entries
  uint16_t* lengths = nullptr;  // kEnvItems entries
  char* text = nullptr;         // kEnvTextCapacity bytes
  // item_start[s]: position of the first item of section s; [39] = items in use.
  uint16_t item_start[kEnvSections + 1] = {};
  // text_start[s]: offset of the first text byte of section s; [39] = bytes in use.
  uint32_t text_start[kEnvSections + 1] = {};
};
EnvStore g_env;

// Texts handed in from inside the store move while the store is rearranged;
// they are copied here first (one thread, and an item never exceeds 64 KB).
char g_scratch[kEnvBytes];
char g_empty[1] = {0};

DynString Empty() { return DynString{g_empty, 0}; }

void RebuildCaches() {
  uint16_t item = 0;
  uint32_t text = 0;
  for (uint16_t s = 0; s < kEnvSections; ++s) {
    g_env.item_start[s] = item;
    g_env.text_start[s] = text;
    for (uint16_t i = 0; i < g_env.counts[s]; ++i) text += g_env.lengths[item + i];
    item = uint16_t(item + g_env.counts[s]);
  }
  g_env.item_start[kEnvSections] = item;
  g_env.text_start[kEnvSections] = text;
}

// Offset in the text of item index of section s (index may equal the count).
uint32_t ItemOffset(uint16_t s, uint16_t index) {
  uint32_t off = g_env.text_start[s];
  const uint16_t* len = g_env.lengths + g_env.item_start[s];
  for (uint16_t i = 0; i < index; ++i) off += len[i];
  return off;
}

// Removes n items of section s starting at index first (all within the count).
void RemoveItems(uint16_t s, uint16_t first, uint16_t n) {
  if (n == 0) return;
  uint16_t pos = uint16_t(g_env.item_start[s] + first);
  uint32_t off = ItemOffset(s, first);
  uint32_t bytes = 0;
  for (uint16_t i = 0; i < n; ++i) bytes += g_env.lengths[pos + i];
  uint32_t used = g_env.text_start[kEnvSections];
  std::memmove(g_env.text + off, g_env.text + off + bytes, used - off - bytes);
  std::memset(g_env.text + used - bytes, 0, bytes);
  uint16_t total = g_env.item_start[kEnvSections];
  std::memmove(g_env.lengths + pos, g_env.lengths + pos + n, size_t(total - pos - n) * 2);
  std::memset(g_env.lengths + total - n, 0, size_t(n) * 2);
  g_env.counts[s] = uint16_t(g_env.counts[s] - n);
  for (uint16_t t = uint16_t(s + 1); t <= kEnvSections; ++t) {
    g_env.item_start[t] = uint16_t(g_env.item_start[t] - n);
    g_env.text_start[t] -= bytes;
  }
}

// The index that the "top" operations address in section s.
uint16_t TopIndex(uint16_t s) { return s >= kEnvFirstQueue ? 0 : uint16_t(g_env.counts[s] - 1); }

}  // namespace

Status EnvInit() {
  if (g_env.block) return UndefWarning;
  auto* b = static_cast<uint8_t*>(MemAlloc(kOwnerEnv, kEnvBytes));
  if (!b) return OUTOFMEMORY;
  g_env.block = b;
  g_env.counts = reinterpret_cast<uint16_t*>(b + kEnvCountsOffset);
  g_env.lengths = reinterpret_cast<uint16_t*>(b + kEnvLengthsOffset);
  g_env.text = reinterpret_cast<char*>(b + kEnvTextOffset);
  RebuildCaches();
  return 0;
}

void EnvDone() {
  if (!g_env.block) return;
  MemFree(kOwnerEnv, g_env.block);
  g_env = EnvStore{};
}

DynString EnvGet(uint16_t section, uint16_t index) {
  if (!g_env.block || section >= kEnvSections || index >= g_env.counts[section]) return Empty();
  uint16_t pos = uint16_t(g_env.item_start[section] + index);
  return DynString{g_env.text + ItemOffset(section, index), g_env.lengths[pos]};
}

Status EnvSet(uint16_t section, uint16_t index, DynString text) {
  if (Status c = StrCheck(text)) return c == kNothing ? BADINPUTDATA : c;
  if (!g_env.block || section >= kEnvSections) return STROUTBOUND;
  uint32_t pos = uint32_t(g_env.item_start[section]) + index;
  if (pos >= kEnvItems) return STROUTBOUND;
  uint16_t count = g_env.counts[section];
  uint16_t added = index >= count ? uint16_t(index + 1 - count) : 0;
  uint32_t total = g_env.item_start[kEnvSections];
  if (total + added >= kEnvItems) return STROUTBOUND;
  uint16_t old_len = index < count ? g_env.lengths[pos] : 0;
  uint32_t used = g_env.text_start[kEnvSections];
  if (used - old_len + text.length >= kEnvTextCapacity) return STROUTBOUND;

  const char* src = text.data;
  const uint8_t* end = g_env.block + kEnvBytes;
  if (text.length && reinterpret_cast<const uint8_t*>(src) < end &&
      reinterpret_cast<const uint8_t*>(src) + text.length > g_env.block) {
    std::memcpy(g_scratch, src, text.length);
    src = g_scratch;
  }

  if (added) {
    uint32_t at = uint32_t(g_env.item_start[section]) + count;  // end of this section's slots
    std::memmove(g_env.lengths + at + added, g_env.lengths + at, size_t(total - at) * 2);
    std::memset(g_env.lengths + at, 0, size_t(added) * 2);
    g_env.counts[section] = uint16_t(index + 1);
    for (uint16_t t = uint16_t(section + 1); t <= kEnvSections; ++t)
      g_env.item_start[t] = uint16_t(g_env.item_start[t] + added);
  }
  uint32_t off = ItemOffset(section, index);
  if (text.length != old_len) {
    std::memmove(g_env.text + off + text.length, g_env.text + off + old_len, used - off - old_len);
    if (text.length < old_len) {
      uint32_t gone = old_len - text.length;
      std::memset(g_env.text + used - gone, 0, gone);
    }
    int32_t delta = int32_t(text.length) - int32_t(old_len);
    for (uint16_t t = uint16_t(section + 1); t <= kEnvSections; ++t)
      g_env.text_start[t] = uint32_t(int32_t(g_env.text_start[t]) + delta);
  }
  if (text.length) std::memcpy(g_env.text + off, src, text.length);
  g_env.lengths[pos] = text.length;
  return 0;
}

Status EnvPush(uint16_t section, DynString text) {
  if (!g_env.block || section >= kEnvSections) return STROUTBOUND;
  return EnvSet(section, g_env.counts[section], text);
}

DynString EnvTop(uint16_t section) {
  if (!g_env.block || section >= kEnvSections || g_env.counts[section] == 0) return Empty();
  return EnvGet(section, TopIndex(section));
}

Status EnvPop(uint16_t section) {
  if (!g_env.block || section >= kEnvSections || g_env.counts[section] == 0) return STROUTBOUND;
  RemoveItems(section, TopIndex(section), 1);
  return 0;
}

DynString EnvPopValue(uint16_t section) {
  if (!g_env.block || section >= kEnvSections || g_env.counts[section] == 0) return Empty();
  DynString copy = StrCopy(EnvTop(section));
  if (StrIsError(copy)) return copy;
  RemoveItems(section, TopIndex(section), 1);
  return copy;
}

Status EnvPopTo(uint16_t section, uint16_t count) {
  if (!g_env.block || section >= kEnvSections) return STROUTBOUND;
  uint16_t have = g_env.counts[section];
  if (have <= count) return 0;
  uint16_t n = uint16_t(have - count);
  RemoveItems(section, section >= kEnvFirstQueue ? 0 : count, n);
  return 0;
}

uint16_t EnvCount(uint16_t section) {
  if (!g_env.block) return 0;
  if (section == kEnvAllStacks) {
    uint16_t n = 0;
    for (uint16_t s = 30; s < kEnvSections; ++s) n = uint16_t(n + g_env.counts[s]);
    return n;
  }
  return section < kEnvSections ? g_env.counts[section] : 0;
}

Status EnvQueuePush(DynString text, uint16_t section) {
  if (section < kEnvFirstQueue) return STROUTBOUND;
  return EnvPush(section, text);
}

DynString EnvQueueTake(uint16_t section) {
  if (section < kEnvFirstQueue) return Empty();
  return EnvPopValue(section);
}

uint32_t EnvUsedBytes() { return g_env.block ? g_env.text_start[kEnvSections] : 0; }

uint16_t EnvTotalItems() { return g_env.block ? g_env.item_start[kEnvSections] : 0; }

const uint8_t* EnvBlock() { return g_env.block; }

Status EnvCheck() {
  if (!g_env.block) return 0;
  uint32_t items = 0, bytes = 0;
  for (uint16_t s = 0; s < kEnvSections; ++s) {
    if (g_env.item_start[s] != items || g_env.text_start[s] != bytes) return INTERNALERROR;
    for (uint16_t i = 0; i < g_env.counts[s]; ++i) {
      if (items + i >= kEnvItems) return INTERNALERROR;
      bytes += g_env.lengths[items + i];
    }
    items += g_env.counts[s];
  }
  if (items >= kEnvItems || bytes >= kEnvTextCapacity) return INTERNALERROR;
  if (g_env.item_start[kEnvSections] != items || g_env.text_start[kEnvSections] != bytes)
    return INTERNALERROR;
  for (uint32_t i = items; i < kEnvItems; ++i)
    if (g_env.lengths[i] != 0) return INTERNALERROR;
  return 0;
}

}  // namespace tl
