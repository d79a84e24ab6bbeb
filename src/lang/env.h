// The environment store: one fixed 65,535-byte block holding 39 numbered
// sections of string items (2,048 items in all). Sections 0..36 are stacks or
// arrays of items; for sections above 36 the "top" operations address item 0,
// which makes them first-in, first-out queues (push appends, pop takes item 0).
//
// Layout of the block (owner tag 1):
//   [0, 78)        39 item counts, 16-bit, one per section
//   [78, 4174)     2,048 item lengths, 16-bit, all items in section order
//   [4174, 65535)  the text of all items, concatenated in section order
// An item's position among all items is the sum of the counts of the lower
// sections plus its index; items have no terminator.
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

constexpr uint16_t kEnvSections = 39;
constexpr uint16_t kEnvItems = 2048;
constexpr uint32_t kEnvBytes = 65535;
constexpr uint32_t kEnvCountsOffset = 0;
constexpr uint32_t kEnvLengthsOffset = kEnvSections * 2;                // 78
constexpr uint32_t kEnvTextOffset = kEnvLengthsOffset + kEnvItems * 2;  // 4,174
constexpr uint32_t kEnvTextCapacity = kEnvBytes - kEnvTextOffset;       // 61,361
// EnvCount of this pseudo-section counts sections 30..38 together.
constexpr uint16_t kEnvAllStacks = 39;

// Sections with a fixed use (named constants of the expression language give
// the same numbers to sections 31..38).
constexpr uint16_t kEnvSecSystem = 0;      // system items, kEnvItem* below
constexpr uint16_t kEnvSecRecords = 6;     // record images, item = file number - 1
constexpr uint16_t kEnvSecDialog = 9;      // dialog results and error detail
constexpr uint16_t kEnvSecVarNames = 12;   // variable name lists, one per kind
constexpr uint16_t kEnvSecStrValues = 13;  // string variable values, item = index
constexpr uint16_t kEnvSecAux = 31;
constexpr uint16_t kEnvSecScrBuf = 32;
constexpr uint16_t kEnvSecFsel = 33;
constexpr uint16_t kEnvSecWret = 34;
constexpr uint16_t kEnvSecFnParm = 35;  // argument stack of built-in functions
constexpr uint16_t kEnvSecUsrFil = 36;
constexpr uint16_t kEnvSecFileLn = 37;  // queue of lines read from a file
constexpr uint16_t kEnvSecUsrFif = 38;
constexpr uint16_t kEnvFirstQueue = 37;  // sections from here on are queues

// Items of section 0.
constexpr uint16_t kEnvItemLocale = 0;
constexpr uint16_t kEnvItemCmdLine = 1;
constexpr uint16_t kEnvItemApName = 2;
constexpr uint16_t kEnvItemApDesc = 3;
constexpr uint16_t kEnvItemLang = 4;
constexpr uint16_t kEnvItemDocPath = 5;
constexpr uint16_t kEnvItemHelpPath = 7;
constexpr uint16_t kEnvItemFuncList = 8;
constexpr uint16_t kEnvItemMaskParms = 10;
constexpr uint16_t kEnvItemDbList = 11;
// Items of section 9.
constexpr uint16_t kEnvItemDialogResult = 7;
constexpr uint16_t kEnvItemErrorDetail = 9;

// Creates the store block (owner 1), all sections empty; 145 when it cannot be
// had, 124 when it exists already.
Status EnvInit();
// Frees the store block; harmless when there is none.
void EnvDone();
// Item index of section (a view into the store, valid until the next change);
// empty when beyond the count or when the store does not exist.
DynString EnvGet(uint16_t section, uint16_t index);
// Sets the item, creating empty items up to it; 159 (store unchanged) when the
// section, the item count or the bytes would be exceeded, or when there is no
// store; an error string's code (163 for a null text without a code).
Status EnvSet(uint16_t section, uint16_t index, DynString text);
// Sets the item at the section's count; fails as EnvSet.
Status EnvPush(uint16_t section, DynString text);
// The last item (item 0 above section 36); empty when the section is empty.
DynString EnvTop(uint16_t section);
// Removes the last item (item 0 above section 36); 0, or 159 when the section
// is empty or not a section.
Status EnvPop(uint16_t section);
// A copy (in the string area) of the last item's text (item 0 above section
// 36), then removes it. Empty when the section is empty; error string 145 when
// the copy cannot be made (the item then stays).
DynString EnvPopValue(uint16_t section);
// Pops until the section holds count items (from the front above section 36);
// 0, or 159 when not a section. A section already at or below count is left.
Status EnvPopTo(uint16_t section, uint16_t count);
// Item count (section 39 counts sections 30..38 together); 0 when unknown.
uint16_t EnvCount(uint16_t section);

// First-in, first-out use of a queue section (37 by default: the language
// module loader queues every line of the file, then takes them in file order).
// EnvQueuePush appends (fails as EnvSet, and 159 for a section below 37);
// EnvQueueTake gives a copy of the oldest line and removes it (as EnvPopValue).
Status EnvQueuePush(DynString text, uint16_t section = kEnvSecFileLn);
DynString EnvQueueTake(uint16_t section = kEnvSecFileLn);

// Bytes of item text in use, and items in use, in the whole store.
uint32_t EnvUsedBytes();
uint16_t EnvTotalItems();
// The store block itself (null when there is none), for snapshots in tests.
const uint8_t* EnvBlock();
// Checks the store's invariants (counts, lengths and totals agree and lie
// within the fixed sizes); 0, or 141 when they do not.
Status EnvCheck();

}  // namespace tl
