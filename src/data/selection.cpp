// Record selections (slots and invariants in selection.h).
#include "data/selection.h"

#include <cstdlib>
#include <cstring>

#include "data/datafile.h"
#include "data/dict.h"

namespace tl {

namespace {

// Gathers the record numbers that a key walk yields into a shared table of slots, and reads
// records back by list position. A slot's number from 1 is its index plus one, so 0 in a control
// block can mean no selection. SelectionBuild first takes back orphaned slots, pushes a new one
// onto the file's short stack, then fills it; SelectionRead and SelectionCount look at the top of
// that stack, and Pop removes it. A slot and the control block naming it must change together.
struct Slot {
  uint16_t file = 0;  // 0: free
  uint32_t count = 0;
  uint32_t room = 0;
  uint32_t* list = nullptr;
};

Slot g_slots[kSelectionSlots];

uint16_t Use(uint16_t file) {
  file = FileResolve(file);
  return FileCheck(file, kAnyField) == 0 ? file : 0;
}

// Leaves the control block alone: the caller must drop the slot's number there.
void FreeSlot(uint16_t n) {
  Slot& s = g_slots[n - 1];
  std::free(s.list);
  s = Slot{};
}

bool Append(Slot* s, uint32_t recno) {
  if (s->count == s->room) {
    uint32_t room = s->room + kSelectionStep;
    uint32_t* list = static_cast<uint32_t*>(std::realloc(s->list, size_t(room) * 4));
    // The old block is still valid and owned by the slot, so a failed growth leaks nothing.
    if (!list) return false;
    s->list = list;
    s->room = room;
  }
  s->list[s->count++] = recno;
  return true;
}

// Frees the slots that no file names any more: opening or closing a file
// resets its control block, selections included.
void Reclaim() {
  for (uint16_t i = 1; i <= kSelectionSlots; ++i) {
    uint16_t f = g_slots[i - 1].file;
    if (f == 0) continue;
    const DataFileCtrl* c = f <= FileCount() ? DataFileCtrlOf(f) : nullptr;
    if (!c || (c->selection != i && c->saved_selections[0] != i && c->saved_selections[1] != i))
      FreeSlot(i);
  }
}

// Pops the file's current selection (its slot freed).
void Pop(DataFileCtrl* c) {
  // Free first: the next line overwrites the only copy of the slot's number.
  if (c->selection) FreeSlot(c->selection);
  c->selection = c->saved_selections[0];
  c->saved_selections[0] = c->saved_selections[1];
  c->saved_selections[1] = 0;
}

}  // namespace

Status SelectionBuild(uint16_t file, uint16_t key, DynString start, DynString bound,
                      uint32_t capacity, uint8_t mode, DynString condition) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  DataFileCtrl* c = DataFileCtrlOf(file);
  Reclaim();
  uint16_t n = 0;
  for (uint16_t i = 1; i <= kSelectionSlots && !n; ++i)
    if (g_slots[i - 1].file == 0) n = i;
  if (n == 0 || (c->selection && c->saved_selections[1]))
    return DataFileFault(DATAOUTBOUND, "", "file %u: no free record selection", unsigned(file));
  DataFileState state;
  // Saved before the slot is claimed, so a failure here has nothing to undo.
  if (Status r = DataFileStateSave(file, &state)) return r;
  g_slots[n - 1].file = file;
  c->saved_selections[1] = c->saved_selections[0];
  c->saved_selections[0] = c->selection;
  c->selection = n;
  Slot* s = &g_slots[n - 1];

  uint16_t m = StrMark();
  Status r = 0;
  if (mode == kSelectAfter && !StrIsError(start) && start.length > 0) {
    // Raised in a copy to spare the caller's bytes: "AB" becomes "AC".
    DynString raised = StrCopy(start);
    if (StrIsError(raised)) r = StrCheck(raised);
    else {
      ++raised.data[raised.length - 1];
      start = raised;
    }
  }
  if (r == 0) r = DataFileFind(file, key, start, kFindSoft);
  uint8_t flags = kMoveNext;
  while (r < kPosEnd && s->count < capacity) {
    r = DataFileScanNext(file, &flags, condition, bound, nullptr);
    if (r == 0 && !Append(s, DataFileCurrentRecord(file)))
      r = ErrorRecord(1, ModDataFile, OUTOFMEMORY, OUTOFMEMORY);
  }
  StrRelease(m);
  // Reaching the end of the walk is normal once something is listed; a real error discards even a
  // partly filled list.
  if (r < kFirstError && s->count > 0) {
    DataFileStateDrop(&state);
    c->last_status = 0;
    return 0;
  }
  Pop(c);
  DataFileStateRestore(&state);
  // With capacity 0 the walk never runs and r may be 0, yet nothing was selected.
  return r < kFirstError ? kPosEnd : r;
}

Status SelectionRead(uint16_t file, uint8_t image, uint32_t index) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  uint16_t n = DataFileCtrlOf(file)->selection;
  if (n == 0 || index == 0 || index > g_slots[n - 1].count) return kPosEnd;
  return RecordRead(file, g_slots[n - 1].list[index - 1], image);
}

uint32_t SelectionCount(uint16_t file) {
  file = FileResolve(file);
  if (file == 0 || file > FileCount()) return 0;
  uint16_t n = DataFileCtrlOf(file)->selection;
  return n ? g_slots[n - 1].count : 0;
}

Status SelectionRelease(uint16_t file) {
  if (!(file = Use(file))) return DATAOUTBOUND;
  DataFileCtrl* c = DataFileCtrlOf(file);
  if (c->selection == 0) return kPosEnd;
  Pop(c);
  return 0;
}

void SelectionReleaseAll() {
  for (uint16_t i = 1; i <= kSelectionSlots; ++i) {
    uint16_t f = g_slots[i - 1].file;
    if (f && f <= FileCount()) {
      DataFileCtrl* c = DataFileCtrlOf(f);
      // A number left here would later reach whichever file takes the slot next.
      c->selection = c->saved_selections[0] = c->saved_selections[1] = 0;
    }
    FreeSlot(i);
  }
}

}  // namespace tl
