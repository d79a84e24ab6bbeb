// Record tables, system integers, system numbers and hooks.
//
// Record tables: a directory of 24 slots, each holding nothing or one growable
// array of fixed-size records. The directory and every table's elements are
// blocks of the memory block table with owner tag 15. Invariants:
//   1. A slot holds a table only while the table has at least one element;
//      an empty slot reads count 0 and size 0.
//   2. A table's block holds exactly count × size bytes; the element size is
//      fixed when the table is made.
//   3. Bytes that no TableSet wrote read 0 (blocks are zero-filled when made or
//      grown).
// Addresses returned by TableGet/TableSet stay valid only until the table
// changes size (TableSet past the end, TableDelete, TableFree, TablesDone).
//
// System integers are the elements of slot 7 (16-bit) and system numbers the
// elements of slot 8 (64-bit); system integer n is integer variable n. Both
// read 0 when never set, and before TablesInit.
//
// Hooks: 25 process-wide function pointers through which upper layers plug
// into lower ones. Each slot is stored as the generic type Hook; whoever sets
// a slot and whoever calls it agree on the real function type for that slot,
// and the caller converts back to that type before calling (HookGetAs does
// both steps). Calling a hook through the generic type itself is never valid.
#pragma once
#include <cstdint>

#include "core/status.h"

namespace tl {

// ---- Record tables ---------------------------------------------------------

constexpr uint16_t kTableSlots = 24;

// Slots in use, by owner (element sizes in brackets).
constexpr uint16_t kTableFiles = 0;          // data files of the dictionary [8]
constexpr uint16_t kTableFields = 1;         // fields of the data files [12]
constexpr uint16_t kTableKeys = 2;           // keys [8]
constexpr uint16_t kTableKeySegments = 3;    // key segments [20]
constexpr uint16_t kTableScreens = 4;        // open screens [68]
constexpr uint16_t kTableScreenWindows = 5;  // screen windows [60]
constexpr uint16_t kTableArrays = 6;         // array variables [28]
constexpr uint16_t kTableSysInts = 7;        // system integers [2]
constexpr uint16_t kTableSysNums = 8;        // system numbers [8]
constexpr uint16_t kTableDocuments = 11;     // documents [36]

// TableInfo modes.
constexpr uint16_t kTableCount = 0;
constexpr uint16_t kTableElementSize = 1;

// Creates the directory. 0 (also when it already exists); 176 (recorded at
// StructFuncs) when its block cannot be had.
Status TablesInit();
// Frees every table and the directory. Safe to call twice or without init.
void TablesDone();
// Address of element index of the slot's table; null when there is no
// directory or table, or index is not below the count.
void* TableGet(uint16_t slot, uint16_t index);
// Makes the slot's table (element size `size`) when missing, grows it to
// index + 1 zero-filled elements when needed, then copies size bytes from data
// into the element (null data: the element is only made, not written). Returns
// the element's address; null, with nothing changed, when there is no
// directory, the slot is not below 24, size is 0 or differs from the table's
// element size, index is 0xFFFF, or the heap cannot give the grown block.
// data may point into the same table.
void* TableSet(uint16_t slot, uint16_t index, const void* data, uint16_t size);
// Removes element index, moving later elements down one place; a table left
// empty is freed and its slot emptied. 0, or 176 when there is no directory,
// no table or no such element.
Status TableDelete(uint16_t slot, uint16_t index);
// mode 0 (kTableCount): element count; mode 1 (kTableElementSize): element
// size; 0 when there is no table or for any other mode.
uint16_t TableInfo(uint16_t slot, uint16_t mode);
// Frees the slot's table and empties the slot; nothing when there is none.
void TableFree(uint16_t slot);

// ---- System integers and numbers ----------------------------------------------

// Numbers of the system integers used by the runtime core.
constexpr uint16_t kSysAuxStat = 0;  // _AUXSTAT option bits
constexpr uint16_t kSysTrace = 31;   // _TRACE trace and log flags
constexpr uint16_t kSysPrecis = 32;  // _PRECIS number of decimals P
constexpr uint16_t kSysInHnd = 36;   // _INHND stream of line input
constexpr uint16_t kSysUser01 = 41;  // _USER01 left to the application

// Value of system integer n; 0 when never set, before TablesInit, or when slot
// 7 holds a table of another element size.
int16_t SysInt(uint16_t n);
// Sets system integer n (0..65534) and returns the value it holds afterwards:
// `value` on success. When the table cannot grow (heap exhausted, no
// directory, n = 0xFFFF) nothing changes and the old value (0 for an element
// that did not exist) is returned, so a result different from `value` means
// the set failed.
int16_t SysIntSet(uint16_t n, int16_t value);
// 1 when any bit of mask is set in system integer n, else 0.
int SysIntTest(uint16_t n, uint16_t mask);
// Sets (on) or clears the mask bits of system integer n; 1 when any mask bit
// is set afterwards. A set that fails (see SysIntSet) reports the old bits.
int SysIntFlag(uint16_t n, uint16_t mask, bool on);
// Value of system number n; 0 when never set or before TablesInit.
int64_t SysNum(uint16_t n);
// Sets system number n; returns the value held afterwards (as SysIntSet).
int64_t SysNumSet(uint16_t n, int64_t value);

// ---- Hooks ---------------------------------------------------------------------

constexpr uint16_t kHookSlots = 25;
// Known slots.
constexpr uint16_t kHookSysValue = 0;     // system-value provider of "_" names
constexpr uint16_t kHookCommand = 1;      // command provider of EXEC$
constexpr uint16_t kHookAppFunction = 2;  // application's "_" function calls
constexpr uint16_t kHookRelUpdate = 3;    // relational update of FILEREL

// The generic hook type: void (*)(void), the one function pointer type that
// compilers accept converting to and from any other without a warning
// (-Wcast-function-type). Convert with reinterpret_cast (or use HookSetFn and
// HookGetAs); never call a hook through this type.
using Hook = void (*)();

// Stores fn (null clears) in slot n. Returns n, or 255 (nothing stored) when
// n is above 24.
uint16_t HookSet(Hook fn, uint16_t n);
// The function in slot n; null when unset or n is above 24.
Hook HookGet(uint16_t n);

// Typed forms: HookSetFn(&MyProvider, kHookSysValue) and
// HookGetAs<decltype(MyProvider)>(kHookSysValue).
template <class F>
uint16_t HookSetFn(F* fn, uint16_t n) {
  return HookSet(reinterpret_cast<Hook>(fn), n);
}
template <class F>
F* HookGetAs(uint16_t n) {
  return reinterpret_cast<F*>(HookGet(n));
}

}  // namespace tl
