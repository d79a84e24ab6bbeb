// The message catalogue: every text the system shows is a message named by a
// four-digit code ("0001".."0131" for the runtime, "1001".."1021" for the
// point of sale). Built-in English texts live in four constant blocks; a
// language module "VM_LANG_<language>.MSJ" may replace them.
//
// Invariants of a loaded module (state 2):
//   1. Its texts lie end to end in environment item 9.2.
//   2. It has up to two ranges, one for the runtime's codes (below 1000) and
//      one for the application's (1000 and up). In each range used,
//      first <= last, last - first < 256, and end offsets ends[0..last-first]
//      never decrease and never pass the item's length; the runtime range's
//      texts come before the application range's.
//   3. The text of code c (first <= c <= last of its range) is the slice of
//      item 9.2 from ends[c-first-1] (the range's begin for c = first) to
//      ends[c-first]; a code skipped by the module has an empty slice.
//
// Module state: 0 not tried -> 1 tried (no module, or nothing usable in it)
// -> 2 loaded. It moves only forward during a run; MsgModuleReset puts it back
// to 0 when the environment store that held the texts is gone.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "core/strarea.h"

namespace tl {

// Module states.
constexpr uint8_t kMsgModuleNotTried = 0;
constexpr uint8_t kMsgModuleTried = 1;
constexpr uint8_t kMsgModuleLoaded = 2;

// A module of this many lines or more is ignored whole; the index has as many
// entries as this.
constexpr uint16_t kMsgModuleMaxLines = 256;

// An alternative module loader: queues lines in environment section 37 (first
// in, first out) and returns how many it queued.
using MsgLoader = uint16_t (*)(void* arg);

// The text of a message. code is the four digits, optionally followed by a
// blank and a default text that is used when no language module is loaded
// (and, with a module, when neither the module nor the built-in catalogue
// has the code). The result is a view of a constant text or of code, or a
// new string (a module's text); empty, never an error, for an unknown code.
// The first call loads the language module.
DynString MsgText(DynString code);
inline DynString MsgText(const char* code) { return MsgText(StrFromZ(code)); }

// The built-in text of a code (four digits; anything after them is ignored);
// a view of a constant text, empty when the catalogue has no such code.
DynString MsgBuiltinText(DynString code);

// Loads the language module once per run (the state becomes 1 at once, 2 when
// the module gave at least one text; before the environment store exists
// nothing happens and the state stays 0). The file is "VM_LANG_" + item 0.4 +
// ".MSJ" ("*" for an empty item 0.4) in the first folder of item 0.5; failing
// that, when item 0.4 names a language, that language's module among the
// program's own translations (a "lang" folder beside the program, or
// "..\lang", or "..\share\tillora\lang" from it); when there is none, alt (if
// not null) queues the lines instead. Never fails: a
// missing, empty or oversized module leaves the built-in texts in force, and
// lines that give no code, repeat or go back on a code, fall outside the
// 256 codes of their range or do not fit are skipped.
void MsgModuleLoad(MsgLoader alt, void* arg);

// 0, 1 or 2 (see above).
uint8_t MsgModuleState();
// Forgets the module (state 0) so that the next lookup loads it again; for a
// runtime that is shut down and started again in one process, and for tests.
void MsgModuleReset();

// Fills a message format with texts: each "%" conversion (optional flags,
// width and precision, then a letter) takes the next argument as text, "%%"
// gives "%", a conversion with no argument left gives nothing, and any other
// "%" stays as it is. The result is cut to at most max bytes. Formats come
// from language modules, so nothing in them is trusted: no argument is ever
// read as a number or a pointer. New string; error string 145 when the area
// is full.
DynString MsgFormat(uint16_t max, DynString format, std::initializer_list<DynString> args);

}  // namespace tl
