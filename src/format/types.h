// Field types: the type codes of "123456789ABCDFLNTV", the stored form of each
// type at a width, and the conversions between stored values and the text a
// user sees and types. Module FormatStrings (16 in error locations).
//
//   A, P   text, left-aligned, padded or cut to the width
//   B      digits and blanks, left-aligned;  C  as B, then blanks become "0"
//   N      whole number, right-aligned;  1..9  number with that many decimals
//   D, F   date YYYYMMDD (width 6: YYMMDD); D defaults to today, F stays blank
//   L      logical: blank, "0" (no) or "1" (yes)
//   T, V   display only: no stored text (width blanks)
// A code below "A" that is not a digit code is treated as N.
//
// Widths are character counts; kNoWidth (-1) means "do not fit the result".
// Every function returns a new string of the string area, or an argument
// unchanged where said; temporaries are released on every path; an error string
// given as the value comes back unchanged; an exhausted area gives error string
// 145.
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

constexpr char kTypeCodes[] = "123456789ABCDFLNTV";
constexpr int kNoWidth = -1;

// Bits of _COMPAT read here.
constexpr uint16_t kCompatCenturyMarker = 4;   // F fields of width 6 carry the century
constexpr uint16_t kCompatIntegerWidths = 64;  // digit-code widths count integer digits
// Key of the masked whole-number form of N fields ("D" + digits).
constexpr uint16_t kMaskedWholeKey = 0x5A3C;

// Whether c is one of "123456789ABCDFLNTV".
bool IsTypeCode(char c);
// Whether the display and input conversions treat the code as a number: N and
// every code below "A".
bool IsNumberType(char c);
// The decimals of a code: d for a digit code "1".."9", 0 otherwise.
int TypeDecimals(char c);

// Reads a type and width ('A40', '212', 'L1') into its code and width.
// 0; 163 (BADINPUTDATA) when the first character is not a type code or the rest
// is not a decimal width of 0..65535 (nothing is written then).
Status TypeSpecRead(DynString spec, char* type, int* width);

// The text shown for a stored value in a field of that type and width: dates
// in style 1 (width 8) or 2 (width 10), logical words, numbers laid into the
// type's default mask with the user's separators, other texts fitted to the
// width. Never fails beyond an exhausted area.
DynString FormatForDisplay(char type, DynString value, int width);

// The stored form of a typed or displayed text, fitted to the width unless it is
// kNoWidth. Error string 168 (DATAOUTBOUND) when a number's integer part does
// not fit the width.
DynString ParseDisplayText(char type, DynString text, int width);

// The value in the stored form of the type at that width (a width below 0
// gives the value unchanged). Numbers are right-aligned; one too wide for the
// width loses decimals (rounded half away from zero) and, when its integer
// part still does not fit, gives error string 168 (DATAOUTBOUND), recorded at
// FormatStrings.
DynString FitToWidth(char type, DynString value, int width);

// For the digit codes 1..9 the value laid as a number into the type's default
// mask (always with "."); for every other code FitToWidth.
DynString FitToType(char type, DynString value, int width);

// The plain number text of what a user typed: "." as decimal point (the user's
// decimal separator becomes "."), an optional leading "-", leading zeros
// dropped, at most 20 characters; reading stops at the first character that
// is not accepted.
DynString ParseTypedNumber(DynString text);

// The width with bit 64 of _COMPAT applied: a code "1".."8" adds its digit
// plus one; every other code, and every code while the bit is clear, keeps it.
int CompatWidth(char type, int width);

// A field's stored text with the compatibility forms undone: an F text of 6
// characters with a century marker (bit 4 of _COMPAT) becomes 8 digits, an N
// text "D" + digits becomes its whole number. Other texts come back unchanged.
DynString FieldValueRead(char type, DynString text);

// A fitted text with the compatibility form applied: an F field of width 6
// while bit 4 of _COMPAT is set stores YYMMDD with the century marker (a blank
// text stays blank). Other texts come back unchanged.
DynString FieldValueWrite(char type, int width, DynString text);

}  // namespace tl
