// The log files: trace lines gated by the trace flags of _TRACE, log blocks
// headed by a line of asterisks with the date and time, and the internal
// assertion that logs to "assertions.log" and ends the process.
//
// The log file is item 9.10 when it is set, otherwise the application prefix
// followed by "log.txt" (TLlog.txt) in the current folder. Files are appended
// to and closed after every write, so nothing is lost when the process dies.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"

namespace tl {

// The item of section 9 that names the log file.
constexpr uint16_t kEnvItemLogName = 10;

// The log file name (new string).
DynString LogName();
// Makes name the log file (item 9.10) and deletes any file of that name.
// Nothing happens for an empty name; the store's code when the item cannot be
// set (no file is deleted then).
Status LogSetName(DynString name);
// Appends text and CR LF to the log file when flag shares a bit with _TRACE;
// an error string is written as "Error #" and its code. 0, or 164 when the
// file cannot be opened (nothing recorded: a log never raises errors).
Status LogLine(DynString text, uint16_t flag);
// Appends a log block (asterisks, " Date:... - Time:... - User:0", the text,
// asterisks) to file (empty: the log file). 0, or 164 with the file name as
// context when the file cannot be opened.
Status LogBlock(DynString text, DynString file);
inline Status LogBlock(const char* text, const char* file) {
  return LogBlock(StrFromZ(text), StrFromZ(file));
}

// What a failed assertion does last: end the process (std::abort by default).
using AssertEnd = void (*)();
// Replaces the ending step (null: std::abort again); returns the old one.
// Tests install a step that returns, and then Assert returns too.
AssertEnd AssertSetEnd(AssertEnd end);
// Nothing when cond holds. Otherwise shows a box without owner (text: the
// function name, caption "Assertion Fail", error icon), appends a log block
// holding the name to "assertions.log" in the current folder and ends the
// process abnormally.
void Assert(bool cond, const char* function_name);

}  // namespace tl
