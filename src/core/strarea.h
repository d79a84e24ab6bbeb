// The string descriptor, the memory block table and the string area.
//
// Every text of the runtime is a DynString: a pointer and a 16-bit length,
// passed by value, never owning its bytes. New strings are carved from one
// block, the string area, strictly in the order they are made, and thrown away
// in bulk by releasing the area to an earlier mark. The caller idiom:
//
//   uint16_t m = StrMark();
//   ... make temporary strings ...
//   return StrKeep(m, result);   // or StrRelease(m) when the result is a code
//
// A descriptor whose data is null is an error string: its length carries the
// status code. Every operation handed an error string returns it unchanged.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "core/status.h"

namespace tl {

struct DynString {
  char* data;
  uint16_t length;
};

constexpr uint16_t kStrMax = 65535;

inline DynString StrError(Status code) { return DynString{nullptr, code}; }
inline bool StrIsError(DynString s) { return s.data == nullptr; }
// 0 for a valid string, the code of an error string, 0xFFFF for (null, 0).
inline Status StrCheck(DynString s) {
  if (s.data) return 0;
  return s.length ? s.length : kNothing;
}
// A view of the bytes (empty for an error string); for tests and the OS edge.
inline std::string_view StrView(DynString s) {
  return s.data ? std::string_view(s.data, s.length) : std::string_view();
}

// ---- Memory block table (owner-tagged long-lived blocks) -----------------

// Owner tags of the runtime's own long-lived blocks.
constexpr uint16_t kOwnerEnv = 1;
constexpr uint16_t kOwnerStrArea = 9;
constexpr uint16_t kOwnerArrays = 10;
constexpr uint16_t kOwnerTables = 15;

struct MemBlockEntry {
  uint16_t owner;
  uint32_t size;
  uint8_t* block;  // null when the entry is free
};

// Sizes for the next MemInit; 0xFFFF keeps a value. Ignored after MemInit.
void MemSetSizes(uint16_t area_kb, uint16_t entries);
// Creates the table and the string area. 124 when already done, 145 when the
// table or the area cannot be had.
Status MemInit();
// First free entry holding a new block of size bytes filled with fill (0xFF:
// left as it comes), or 0xFFFF when the table is full or the heap fails.
uint16_t MemAllocHandle(uint16_t owner, uint32_t size, uint8_t fill);
// A zero-filled block, or null.
void* MemAlloc(uint16_t owner, uint32_t size);
// Copies entry handle into *out; 163 when the handle is out of range.
Status MemEntry(uint16_t handle, MemBlockEntry* out);
// 0; 154 unknown address; 180 damaged guard; 141 wrong owner. Only 0 frees.
Status MemFree(uint16_t owner, void* block);
// Copies data into the block at offset; 168 when the block is unknown or the
// write would pass its size.
Status MemWriteAt(void* block, uint32_t offset, DynString data);
// A new block of new_size holding the first used bytes of the old one; the old
// block is freed. Null (old block kept) when the new block cannot be had.
void* MemResize(uint16_t owner, void* old_block, uint32_t used, uint32_t new_size);
// Checks the guard bytes of every block in use: 0, or 180 for the first
// damaged one (its handle in *handle when given).
Status MemCheckGuards(uint16_t* handle = nullptr);
// Number of entries in use.
uint16_t MemInUse();
// When nothing is in use or force is set, frees every block and the table.
// Returns the owner of the highest-numbered entry in use at the call, 0 if none.
uint16_t MemFinish(bool force);
// Test aid: the next `count` heap requests of the table fail.
void MemFailNextAllocs(uint16_t count);

// ---- String area ---------------------------------------------------------

// Obtains the area (kb × 1024 bytes) and its allocation stack (kb slots).
Status StrAreaInit(uint16_t kb);
void StrAreaDone();
// The current mark (0 before the area exists).
inline uint16_t StrMark();
// Releases to the mark; a mark not below the slot count only reads the mark.
inline uint16_t StrRelease(uint16_t mark);
// A new string of n bytes at the top, filled with fill unless 0xFF; error
// string 145 when the area or its stack is full.
inline DynString StrAlloc(uint16_t n, uint8_t fill = 0xFF);
// The string made last (entry at the current mark).
DynString StrNewest();
DynString StrCopy(DynString s);
// Releases to mark, then copies s down to just above it.
DynString StrKeep(uint16_t mark, DynString s);
// Keeps several results at once; each descriptor becomes its kept copy.
// 0 or the first error.
Status StrKeepMany(uint16_t mark, std::initializer_list<DynString*> items);
// 0 when n more allocations fit in the stack, else 145.
Status StrSlotsLeft(uint16_t n);
// Free bytes of the area (end - top - 4).
uint32_t StrFreeSpace();
// The free space as a descriptor (at most 65,535 bytes) for readers that fill
// the area directly and keep what they used with StrKeep.
DynString StrFreeView();
inline DynString StrMake(const void* p, uint16_t n) {
  return DynString{const_cast<char*>(static_cast<const char*>(p)), n};
}
// A view over NUL-terminated text (cut at 65,535); error string 163 for null.
DynString StrFromZ(const char* z);
// A NUL-terminated copy in the area; a static empty text for an error string.
const char* StrToZ(DynString s);
// a + b; error string 146 when longer than 65,535 bytes.
DynString StrConcat(DynString a, DynString b);
// printf-style into at most max bytes; error string 146 (recorded at location
// 16) when the text does not fit.
DynString StrFormat(uint16_t max, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The area's state, shared with the inline fast path of StrAlloc. Only
// strarea.cpp and StrAlloc touch it.
namespace detail {
struct StringArea {
  char* top = nullptr;
  char* end = nullptr;
  // The newest entry of the allocation stack and one past its last slot; a
  // mark is the entry's index (sp - stack).
  DynString* sp = nullptr;
  DynString* sp_end = nullptr;
  DynString* stack = nullptr;
  uint16_t slots = 0;  // 0 while the area does not exist
  char* start = nullptr;
  uint16_t area_handle = 0xFFFF;
  uint16_t stack_handle = 0xFFFF;
};
extern StringArea g_area;
DynString StrAllocRefused(uint32_t rounded);
void StrFill(DynString s, uint8_t fill);
}  // namespace detail

// Making a string costs a bump of top and one stack entry; the refusals are
// out of line. Pointers rather than an index keep the path short: every
// caller writes the new string, and a char store forces the state to be read
// again, so each load and store saved here counts.
inline DynString StrAlloc(uint16_t n, uint8_t fill) {
  detail::StringArea& a = detail::g_area;
  const uintptr_t rounded = (uintptr_t(n) + 3u) & ~uintptr_t(3);
  char* top = a.top;
  DynString* sp = a.sp + 1;
  // Integer room test: no pointer is formed past the end.
  const uintptr_t new_top = uintptr_t(top) + rounded;
  if (new_top >= uintptr_t(a.end) || sp >= a.sp_end) [[unlikely]]
    return detail::StrAllocRefused(uint32_t(rounded));
  a.top = reinterpret_cast<char*>(new_top);
  a.sp = sp;
  sp->data = top;
  sp->length = n;
  DynString s{top, n};
  if (fill != 0xFF) detail::StrFill(s, fill);
  return s;
}

// Without an area both pointers are null and the mark is 0.
inline uint16_t StrMark() { return uint16_t(detail::g_area.sp - detail::g_area.stack); }

inline uint16_t StrRelease(uint16_t mark) {
  detail::StringArea& a = detail::g_area;
  if (mark < a.slots) [[likely]] {  // slots is 0 without an area
    const DynString& e = a.stack[mark];
    const uintptr_t top = uintptr_t(e.data) + ((uintptr_t(e.length) + 3u) & ~uintptr_t(3));
    // An entry never written holds a null pointer.
    if (e.data >= a.start && top < uintptr_t(a.end)) [[likely]] {
      a.top = reinterpret_cast<char*>(top);
      a.sp = a.stack + mark;
      return mark;
    }
  }
  return StrMark();
}

// Area geometry, for tests and diagnostics.
struct StrAreaInfo {
  uint16_t slots;
  uint16_t index;
  uint32_t size;
  uint32_t used;  // top - area start
};
StrAreaInfo StrAreaState();

}  // namespace tl
