// Error reporting on top of the recorded error of core/status.h: the context
// text that explains the recorded error (environment item 9.9), the name and
// the full text of a code, and the error box.
//
// The context text holds at most about 1,024 characters of older text plus the
// newest addition; ErrorBox and ErrorClear empty it.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"

namespace tl {

// Older context text is cut back (line by line, or to this length when it has
// no line breaks) until it is no longer than this before a new text is added.
constexpr uint16_t kErrorContextKeep = 1024;

// Sets item 9.9 to text, or with append adds CR LF and text to a non-empty
// item after cutting the old text back to kErrorContextKeep characters. An
// error string as text leaves the item alone. Returns code whatever happens
// (a context that cannot be stored is simply lost).
Status ErrorContext(Status code, DynString text, bool append);
inline Status ErrorContext(Status code, const char* text, bool append = false) {
  return ErrorContext(code, StrFromZ(text), append);
}
// The context text (a view of item 9.9; empty when none).
DynString ErrorContextText();
// Clears the recorded error and the context text.
void ErrorClear();

// The text naming a code: 0xFFFF names the recorded code; 121 and 126 give the
// context text when there is one; 0 gives message 0005, 1..120 message 0008;
// otherwise the code's name ("Undefined" for unknown codes). Never fails (an
// error string only when the string area is full).
DynString ErrorName(Status code);
// The full text shown to users: for codes of 128 and more message 0009 and the
// name, then "(" module ")" when a location is recorded, then ": " and the
// context text; for lower codes the name, then ": " and the context text when
// the name is not already that text. New string (or a view); error string 145
// when the area is full.
DynString ErrorText(Status code);
// Shows ErrorText(code) in a warning box (codes below 128, caption message
// 0012) or an error box (caption 0013), then empties the context text.
// Returns code (the recorded code for 0xFFFF).
Status ErrorBox(Status code);

}  // namespace tl
