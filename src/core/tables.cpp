// Record tables, system integers, system numbers and hooks.
//
// The directory is one owner-15 block holding the 24 table records inline (a
// slot whose record has no data is empty), so a table costs one entry of the
// memory block table, not two. Each table's elements live in their own
// owner-15 block of exactly count × size bytes, replaced by MemResize when the
// table grows or shrinks; MemAlloc zero-fills, which keeps invariant 3 of the
// header. The directory's handle is kept to detect a directory that vanished
// with the block table (MemFinish before TablesDone).
#include "core/tables.h"

#include <cstring>

#include "core/strarea.h"

namespace tl {

namespace {

struct Table {
  uint8_t* data;  // null: the slot is empty
  uint16_t size;
  uint16_t count;
};

struct Directory {
  Table* tables = nullptr;  // kTableSlots records inside an owner-15 block
  uint16_t handle = 0xFFFF;
};
Directory g_dir;

Hook g_hooks[kHookSlots] = {};

// True while the directory's block is still the one we made.
bool DirectoryAlive() {
  MemBlockEntry e{};
  return g_dir.tables && MemEntry(g_dir.handle, &e) == 0 &&
         e.block == reinterpret_cast<uint8_t*>(g_dir.tables) && e.owner == kOwnerTables;
}

// The slot's record, or null when there is no directory or no such slot. The
// directory is checked against the block table each time, so a block table
// torn down under it (MemFinish before TablesDone) reads as "no directory"
// instead of freed memory.
Table* SlotRecord(uint16_t slot) {
  if (slot >= kTableSlots || !DirectoryAlive()) return nullptr;
  return &g_dir.tables[slot];
}

// The slot's table when it exists.
Table* SlotTable(uint16_t slot) {
  Table* t = SlotRecord(slot);
  return t && t->data ? t : nullptr;
}

// Element n of a table of `size`-byte elements in slot, or null.
const uint8_t* Element(uint16_t slot, uint16_t n, uint16_t size) {
  const Table* t = SlotTable(slot);
  if (!t || t->size != size || n >= t->count) return nullptr;
  return t->data + uint32_t(n) * size;
}

}  // namespace

// ---- Record tables ---------------------------------------------------------

Status TablesInit() {
  if (DirectoryAlive()) return 0;
  g_dir = Directory{};  // a stale directory went with the block table
  uint16_t h = MemAllocHandle(kOwnerTables, uint32_t(sizeof(Table)) * kTableSlots, 0);
  MemBlockEntry e{};
  if (h == 0xFFFF || MemEntry(h, &e) != 0)
    return ErrorRecord(1, ModStructFuncs, StructMemError, StructMemError);
  g_dir.tables = reinterpret_cast<Table*>(e.block);
  g_dir.handle = h;
  return 0;
}

void TablesDone() {
  if (DirectoryAlive()) {
    for (uint16_t s = 0; s < kTableSlots; ++s) TableFree(s);
    MemFree(kOwnerTables, g_dir.tables);
  }
  g_dir = Directory{};
}

void* TableGet(uint16_t slot, uint16_t index) {
  Table* t = SlotTable(slot);
  if (!t || index >= t->count) return nullptr;
  return t->data + uint32_t(index) * t->size;
}

void* TableSet(uint16_t slot, uint16_t index, const void* data, uint16_t size) {
  Table* t = SlotRecord(slot);
  if (!t || size == 0 || index == 0xFFFF) return nullptr;
  const uint32_t need = uint32_t(index) + 1;
  if (!t->data) {
    auto* p = static_cast<uint8_t*>(MemAlloc(kOwnerTables, need * size));
    if (!p) return nullptr;
    *t = Table{p, size, uint16_t(need)};
  } else if (t->size != size) {
    return nullptr;
  } else if (need > t->count) {
    // data may point into the old block, which the resize frees; the element
    // keeps its offset in the new block, so follow it there.
    const uint32_t old_bytes = uint32_t(t->count) * size;
    const auto* src = static_cast<const uint8_t*>(data);
    const bool inside = src && src >= t->data && src < t->data + old_bytes;
    const uint32_t src_offset = inside ? uint32_t(src - t->data) : 0;
    auto* p = static_cast<uint8_t*>(MemResize(kOwnerTables, t->data, old_bytes, need * size));
    if (!p) return nullptr;
    t->data = p;
    t->count = uint16_t(need);
    if (inside) data = p + src_offset;
  }
  uint8_t* elem = t->data + uint32_t(index) * size;
  if (data) std::memmove(elem, data, size);
  return elem;
}

Status TableDelete(uint16_t slot, uint16_t index) {
  Table* t = SlotTable(slot);
  if (!t || index >= t->count) return StructMemError;
  if (t->count == 1) {
    TableFree(slot);
    return 0;
  }
  const uint32_t size = t->size;
  uint8_t* elem = t->data + index * size;
  std::memmove(elem, elem + size, (uint32_t(t->count) - index - 1) * size);
  const uint32_t bytes = (uint32_t(t->count) - 1) * size;
  // When the smaller block cannot be had the old one stays, one element too
  // long; growing later copies only count × size bytes, so its stale tail never
  // reappears.
  if (void* p = MemResize(kOwnerTables, t->data, bytes, bytes)) t->data = static_cast<uint8_t*>(p);
  --t->count;
  return 0;
}

uint16_t TableInfo(uint16_t slot, uint16_t mode) {
  const Table* t = SlotTable(slot);
  if (!t) return 0;
  if (mode == kTableCount) return t->count;
  if (mode == kTableElementSize) return t->size;
  return 0;
}

void TableFree(uint16_t slot) {
  Table* t = SlotTable(slot);
  if (!t) return;
  MemFree(kOwnerTables, t->data);
  *t = Table{nullptr, 0, 0};
}

// ---- System integers and numbers ----------------------------------------------

int16_t SysInt(uint16_t n) {
  const uint8_t* p = Element(kTableSysInts, n, sizeof(int16_t));
  int16_t v = 0;
  if (p) std::memcpy(&v, p, sizeof v);
  return v;
}

int16_t SysIntSet(uint16_t n, int16_t value) {
  if (!TableSet(kTableSysInts, n, &value, sizeof value)) return SysInt(n);
  return value;
}

int SysIntTest(uint16_t n, uint16_t mask) { return (uint16_t(SysInt(n)) & mask) != 0; }

int SysIntFlag(uint16_t n, uint16_t mask, bool on) {
  uint16_t v = uint16_t(SysInt(n));
  v = on ? uint16_t(v | mask) : uint16_t(v & ~mask);
  return (uint16_t(SysIntSet(n, int16_t(v))) & mask) != 0;
}

int64_t SysNum(uint16_t n) {
  const uint8_t* p = Element(kTableSysNums, n, sizeof(int64_t));
  int64_t v = 0;
  if (p) std::memcpy(&v, p, sizeof v);
  return v;
}

int64_t SysNumSet(uint16_t n, int64_t value) {
  if (!TableSet(kTableSysNums, n, &value, sizeof value)) return SysNum(n);
  return value;
}

// ---- Hooks ---------------------------------------------------------------------

uint16_t HookSet(Hook fn, uint16_t n) {
  if (n >= kHookSlots) return 255;
  g_hooks[n] = fn;
  return n;
}

Hook HookGet(uint16_t n) { return n < kHookSlots ? g_hooks[n] : nullptr; }

}  // namespace tl
