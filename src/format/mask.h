// Masks: texts in which "#", "0", "." and "," lay out a number and a backslash
// or "?" lay out a text; every other character is literal.
//
//   "#"   digit position, blank when there is no digit for it
//   "0"   digit position, "0" when there is no digit for it
//   "."   decimal point (shown as the decimal separator in force)
//   ","   thousands separator (blank left of the first digit)
//   "\"   text position: the next character of the value
//   "?"   text position: the value's character at the same position when the
//         mask's first placeholder is "?" or "0", else the next character
//   "\   \"  a backslash, blanks and a backslash: one text field as wide as
//         the whole run
// Placeholders inside single or double quotes stay literal when the first
// placeholder and the extent of the digit part are looked for.
//
// A mask as written in definitions is either a type and width ('A40', '26'), for
// the default mask of that type, or a mask that may end its digit part with the
// grouped notation ",." N ('#######,.2' is '###,###.##').
//
// All functions return new strings of the string area (or an argument
// unchanged, where said); temporaries are released on every path; an error
// string given as an argument comes back unchanged; an exhausted area gives
// error string 145.
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

// ApplyMask modes.
constexpr int kMaskText = 0;
constexpr int kMaskNumber = 1;  // number, always with "." and ","
constexpr int kMaskAuto = 255;  // number when mask and value look numeric

// Default mask of a type code and width: width backslashes for A, B, D and L,
// width "#" for N and the digit codes 1..9 (a digit code d gets a decimal
// point d places from the right when d + 1 < width: "." when dot_flag is 1,
// the user's decimal separator otherwise), the empty text for any other code
// or a width below 1. Widths above 65,535 are cut.
DynString DefaultMask(char type, int width, int dot_flag);

// The mask a written mask stands for: DefaultMask(first character, w, 1) when
// the first character is not a backslash, "#" or "0" and the rest reads as a
// non-zero integer w; otherwise the text with its grouped notation
// expanded (N selects item N + 1 of the "maskparms" list, item 0.10, when that
// is not empty), or the text itself when it has none.
DynString MaskFromSpec(DynString spec);

// The value laid into the mask. Mode 1: number fill with "." and ","; mode 0:
// text fill; any other mode: number fill with the user's separators when the
// first placeholder is "#" or "0" and the value holds only ".-1234567890,D "
// characters, otherwise text fill — but a mask whose first placeholder is "#"
// or "0" and that holds no backslash and no "?" comes back unchanged. A mask
// without placeholders comes back unchanged; an error string given as the
// value comes back unchanged. Never fails otherwise: digits that do not fit
// are lost on the left.
DynString ApplyMask(DynString mask, DynString value, int mode);

// The number fill itself: value laid into the digit part of mask, with "."
// and "," (builtin_separators) or the user's separators. *lost (when given)
// receives the number of value characters that did not fit on the left. A
// mask without "#" or "0" comes back unchanged.
DynString MaskFillNumber(DynString mask, DynString value, bool builtin_separators, uint16_t* lost);

// The text fill itself (see the table above).
DynString MaskFillText(DynString mask, DynString value);

}  // namespace tl
