// The memory block table and the string area.
//
// Memory blocks: a fixed table of owner-tagged heap blocks. Each block has four
// guard bytes 00 21 21 00 after its usable part; a block whose guard is damaged
// is never freed and is reported as Memory Overflow.
//
// String area invariants:
//   1. entry[0] is (area start, 0); after StrAreaInit index = 0, top = start.
//   2. A new string is placed at top; top advances by its length rounded up to
//      a multiple of 4, so every string starts 4-aligned.
//   3. After every successful operation top = entry[index].data + the rounded
//      length of entry[index]; releasing to a mark restores this.
//   4. top stays strictly below the area's end.
//   5. A mark is an index of the allocation stack; releasing to it forgets every
//      string made after it but keeps the one at the mark.
#include "core/strarea.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tl {

using detail::g_area;
using detail::StringArea;

namespace {

constexpr uint8_t kGuard[4] = {0x00, 0x21, 0x21, 0x00};

struct BlockTable {
  MemBlockEntry* entries = nullptr;
  uint16_t count = 64;
  uint16_t area_kb = 128;
  uint16_t fail_next = 0;
};
BlockTable g_mem;

char g_empty_z[1] = {0};

int FindEntry(const void* block) {
  if (!g_mem.entries || !block) return -1;
  for (uint16_t i = 0; i < g_mem.count; ++i)
    if (g_mem.entries[i].block == block) return i;
  return -1;
}

bool GuardIntact(const MemBlockEntry& e) {
  return std::memcmp(e.block + e.size, kGuard, sizeof kGuard) == 0;
}

}  // namespace

// ---- Memory blocks -------------------------------------------------------

void MemSetSizes(uint16_t area_kb, uint16_t entries) {
  if (g_mem.entries) return;
  if (area_kb != 0xFFFF) g_mem.area_kb = area_kb;
  if (entries != 0xFFFF) g_mem.count = entries;
}

Status MemInit() {
  if (g_mem.entries) return 124;
  if (g_mem.count == 0) return OUTOFMEMORY;
  g_mem.entries = static_cast<MemBlockEntry*>(std::calloc(g_mem.count, sizeof(MemBlockEntry)));
  if (!g_mem.entries) return OUTOFMEMORY;
  return StrAreaInit(g_mem.area_kb);
}

void MemFailNextAllocs(uint16_t count) { g_mem.fail_next = count; }

uint16_t MemAllocHandle(uint16_t owner, uint32_t size, uint8_t fill) {
  if (!g_mem.entries) return 0xFFFF;
  for (uint16_t i = 0; i < g_mem.count; ++i) {
    MemBlockEntry& e = g_mem.entries[i];
    if (e.block) continue;
    if (g_mem.fail_next) {
      --g_mem.fail_next;
      return 0xFFFF;
    }
    if (size > 0xFFFFFFFFu - sizeof kGuard) return 0xFFFF;
    auto* p = static_cast<uint8_t*>(std::malloc(size_t(size) + sizeof kGuard));
    if (!p) return 0xFFFF;
    std::memcpy(p + size, kGuard, sizeof kGuard);
    if (fill != 0xFF) std::memset(p, fill, size);
    e.owner = owner;
    e.size = size;
    e.block = p;
    return i;
  }
  return 0xFFFF;
}

void* MemAlloc(uint16_t owner, uint32_t size) {
  uint16_t h = MemAllocHandle(owner, size, 0);
  return h == 0xFFFF ? nullptr : g_mem.entries[h].block;
}

Status MemEntry(uint16_t handle, MemBlockEntry* out) {
  if (!g_mem.entries || handle >= g_mem.count) return BADINPUTDATA;
  *out = g_mem.entries[handle];
  return 0;
}

Status MemFree(uint16_t owner, void* block) {
  int i = FindEntry(block);
  if (i < 0) return MEMORYALLOCERR;
  MemBlockEntry& e = g_mem.entries[i];
  if (!GuardIntact(e)) return MemoryOverflow;
  if (e.owner != owner) return INTERNALERROR;
  std::free(e.block);
  e = MemBlockEntry{0, 0, nullptr};
  return 0;
}

Status MemWriteAt(void* block, uint32_t offset, DynString data) {
  if (Status c = StrCheck(data)) return c == kNothing ? BADINPUTDATA : c;
  int i = FindEntry(block);
  if (i < 0) return DATAOUTBOUND;
  const MemBlockEntry& e = g_mem.entries[i];
  if (offset > e.size || data.length > e.size - offset) return DATAOUTBOUND;
  std::memmove(e.block + offset, data.data, data.length);
  return 0;
}

void* MemResize(uint16_t owner, void* old_block, uint32_t used, uint32_t new_size) {
  int i = FindEntry(old_block);
  if (i < 0) return nullptr;
  uint32_t old_size = g_mem.entries[i].size;
  void* p = MemAlloc(owner, new_size);
  if (!p) return nullptr;
  uint32_t n = used;
  if (n > old_size) n = old_size;
  if (n > new_size) n = new_size;
  std::memcpy(p, old_block, n);
  if (MemFree(owner, old_block) != 0) {
    MemFree(owner, p);
    return nullptr;
  }
  return p;
}

Status MemCheckGuards(uint16_t* handle) {
  if (!g_mem.entries) return 0;
  for (uint16_t i = 0; i < g_mem.count; ++i) {
    const MemBlockEntry& e = g_mem.entries[i];
    if (e.block && !GuardIntact(e)) {
      if (handle) *handle = i;
      return MemoryOverflow;
    }
  }
  return 0;
}

uint16_t MemInUse() {
  uint16_t n = 0;
  if (g_mem.entries)
    for (uint16_t i = 0; i < g_mem.count; ++i) n += g_mem.entries[i].block != nullptr;
  return n;
}

uint16_t MemFinish(bool force) {
  if (!g_mem.entries) return 0;
  uint16_t owner = 0, used = 0;
  for (uint16_t i = 0; i < g_mem.count; ++i)
    if (g_mem.entries[i].block) {
      owner = g_mem.entries[i].owner;
      ++used;
    }
  if (used == 0 || force) {
    for (uint16_t i = 0; i < g_mem.count; ++i) std::free(g_mem.entries[i].block);
    std::free(g_mem.entries);
    g_mem.entries = nullptr;
    g_area = StringArea{};
  }
  return owner;
}

// ---- String area ---------------------------------------------------------

Status StrAreaInit(uint16_t kb) {
  if (kb == 0) return OUTOFMEMORY;
  uint16_t a = MemAllocHandle(kOwnerStrArea, uint32_t(kb) * 1024, 0xFF);
  if (a == 0xFFFF) return OUTOFMEMORY;
  // One descriptor per slot (8 bytes on a 32-bit build, 16 here).
  uint16_t s = MemAllocHandle(kOwnerStrArea, uint32_t(kb) * sizeof(DynString), 0);
  if (s == 0xFFFF) {
    MemFree(kOwnerStrArea, g_mem.entries[a].block);
    return OUTOFMEMORY;
  }
  g_area.area_handle = a;
  g_area.stack_handle = s;
  g_area.start = reinterpret_cast<char*>(g_mem.entries[a].block);
  g_area.end = g_area.start + uint32_t(kb) * 1024;
  g_area.stack = reinterpret_cast<DynString*>(g_mem.entries[s].block);
  g_area.slots = kb;
  g_area.sp = g_area.stack;
  g_area.sp_end = g_area.stack + kb;
  g_area.stack[0] = DynString{g_area.start, 0};
  g_area.top = g_area.start;
  return 0;
}

void StrAreaDone() {
  if (!g_area.start) return;
  MemFree(kOwnerStrArea, g_area.start);
  MemFree(kOwnerStrArea, g_area.stack);
  g_area = StringArea{};
}

namespace detail {

StringArea g_area;

// The refusals of StrAlloc. When only the stack is full the area space is
// taken anyway, until the next release.
DynString StrAllocRefused(uint32_t rounded) {
  if (!g_area.start || StrMark() >= g_area.slots) return StrError(OUTOFMEMORY);
  if (rounded >= uint32_t(g_area.end - g_area.top)) return StrError(OUTOFMEMORY);
  g_area.top += rounded;
  return StrError(OUTOFMEMORY);
}

void StrFill(DynString s, uint8_t fill) { std::memset(s.data, fill, s.length); }

}  // namespace detail

DynString StrNewest() {
  if (!g_area.start) return DynString{g_empty_z, 0};
  return *g_area.sp;
}

DynString StrCopy(DynString s) {
  if (Status c = StrCheck(s)) return StrError(c);
  DynString d = StrAlloc(s.length);
  if (StrIsError(d)) return d;
  if (s.length) std::memmove(d.data, s.data, s.length);
  return d;
}

DynString StrKeep(uint16_t mark, DynString s) {
  if (Status c = StrCheck(s)) {
    StrRelease(mark);
    return StrError(c);
  }
  StrRelease(mark);
  return StrCopy(s);
}

Status StrKeepMany(uint16_t mark, std::initializer_list<DynString*> items) {
  for (DynString* d : items)
    if (Status c = StrCheck(*d)) {
      StrRelease(mark);
      return c;
    }
  for (;;) {
    uint16_t before = StrMark();
    for (DynString* d : items) {
      DynString c = StrCopy(*d);
      if (StrIsError(c)) return c.length;
      *d = c;
    }
    if (mark >= before) return 0;
    // The copies now lie end to end above `before`; moving them down in list
    // order never overwrites a later one.
    StrRelease(mark);
  }
}

Status StrSlotsLeft(uint16_t n) {
  if (!g_area.start) return OUTOFMEMORY;
  return uint32_t(StrMark()) + n < g_area.slots ? 0 : OUTOFMEMORY;
}

uint32_t StrFreeSpace() {
  if (!g_area.start) return 0;
  uint32_t room = uint32_t(g_area.end - g_area.top);
  return room > 4 ? room - 4 : 0;
}

DynString StrFreeView() {
  uint32_t n = StrFreeSpace();
  return DynString{g_area.top ? g_area.top : g_empty_z, uint16_t(n > kStrMax ? kStrMax : n)};
}

DynString StrFromZ(const char* z) {
  if (!z) return StrError(BADINPUTDATA);
  size_t n = std::strlen(z);
  return DynString{const_cast<char*>(z), uint16_t(n > kStrMax ? kStrMax : n)};
}

const char* StrToZ(DynString s) {
  if (StrCheck(s)) return g_empty_z;
  if (s.length == kStrMax) return g_empty_z;  // no room for the terminator
  DynString z = StrAlloc(uint16_t(s.length + 1));
  if (StrIsError(z)) return g_empty_z;
  std::memmove(z.data, s.data, s.length);
  z.data[s.length] = 0;
  return z.data;
}

DynString StrConcat(DynString a, DynString b) {
  if (Status c = StrCheck(a)) return StrError(c);
  if (Status c = StrCheck(b)) return StrError(c);
  uint32_t n = uint32_t(a.length) + b.length;
  if (n > kStrMax) return StrError(STRINGTOOLONG);
  DynString r = StrAlloc(uint16_t(n));
  if (StrIsError(r)) return r;
  // Either source may lie at or above the new top only if it was released, so
  // plain copies are safe; memmove guards against overlap anyway.
  if (a.length) std::memmove(r.data, a.data, a.length);
  if (b.length) std::memmove(r.data + a.length, b.data, b.length);
  return r;
}

DynString StrFormat(uint16_t max, const char* format, ...) {
  uint16_t m = StrMark();
  if (max == kStrMax) max = kStrMax - 1;
  DynString buf = StrAlloc(uint16_t(max + 1), 0);
  if (StrIsError(buf)) return buf;
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf.data, size_t(max) + 1, format, ap);
  va_end(ap);
  if (n < 0 || n > max) {
    StrRelease(m);
    ErrorRecord(1, 16, STRINGTOOLONG, 0);
    return StrError(STRINGTOOLONG);
  }
  return StrKeep(m, DynString{buf.data, uint16_t(n)});
}

StrAreaInfo StrAreaState() {
  StrAreaInfo i{};
  i.slots = g_area.slots;
  i.index = StrMark();
  i.size = uint32_t(g_area.end - g_area.start);
  i.used = uint32_t(g_area.top - g_area.start);
  return i;
}

}  // namespace tl
