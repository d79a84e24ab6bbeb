// Fixed-point numbers and integer conversions.
//
// A number is a signed 64-bit integer n standing for n / 10^P, where P, the
// number of decimals, is system integer 32 (_PRECIS) read at the moment of each
// conversion; changing P never rescales stored values. Numbers travel as
// 8-byte strings of the string area (little-endian two's complement).
// Rounding is always half away from zero; there is no floating point.
//
// Ranges and overflow (decided here, the same everywhere in this module):
//   - P is clamped to 0..18 (10^18 is the largest power of ten in 64 bits);
//     before the variables module sets _PRECIS it reads 0.
//   - Every result that would leave the 64-bit range saturates at INT64_MIN or
//     INT64_MAX instead of wrapping: text readings, scaling, rounding, and the
//     NumAdd/NumSub/NumMul/NumDiv helpers. Products and quotients are formed in
//     128 bits, so only a final result beyond 64 bits saturates.
//   - Text is read through a fixed 20-character digit buffer and never past
//     it: leading zeros are skipped, fraction digits beyond the P decimals only
//     decide the rounding, and a text whose significant digits still do not
//     fit (more than 19 with the decimals) is beyond 64 bits and saturates.
// Conversions never fail: what is not a number reads as far as the standard
// integer reading goes; an error string reads as 0. Functions that make a
// string return an error string (145) when the area is full.
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

constexpr int kNumMaxPrecision = 18;
constexpr uint16_t kNumStringLength = 8;
// Largest decimals count NumToText honours; larger counts are cut to it.
constexpr int kNumMaxDecimals = 255;

// P: system integer 32 clamped to 0..18.
int NumPrecision();
// 10^e for e in 0..18; e below 0 gives 1, above 18 gives INT64_MAX.
int64_t NumPow10(int e);

// The newest string of the area read as a number: 8 bytes give their value,
// an empty string 0, any other length -1.
int64_t NumNewest();
// New 8-byte string holding v.
DynString NumString(int64_t v);
// The decimal text read as a scaled number with P decimals, rounded half away
// from zero. Form: blanks and tabs around, an optional sign, digits, an
// optional "." and digits, and an optional zero suffix "D" + e (found under the
// quote rule) standing for e zeros appended to what precedes it ('5D3' is
// 5000; after a "." the zeros are fraction digits and change nothing). Reading
// stops at the first character out of place: '12abc' is 12, '12,50' is 12.
int64_t NumFromText(DynString text);
// NumString(NumFromText(text)).
DynString NumStringFromText(DynString text);
// New string: n / 10^d in decimal with at most d decimals, no trailing zeros,
// no thousands separators ('-0.05', '1.5', '1234', '0'). d below 0 counts as
// 0, above 255 as 255.
DynString NumToText(int64_t n, int d);
// NumToText(NumNewest(), P).
DynString NumNewestToText();
// value × 10^P (saturating).
int64_t NumFromInt(int16_t value);
// NumFromInt(StrToInt(text)).
int64_t NumFromIntText(DynString text);
// NumString(k × 10^P) (saturating).
DynString NumIntString(int64_t k);
// NumNewest() / 10^P rounded half away from zero, taken as a 16-bit value
// (the low 16 bits, so values outside -32768..32767 wrap).
int16_t NumNewestToInt();
// value × 10^count, saturating; a negative count divides by 10^-count with
// rounding (NumDivRound).
int64_t NumScaleUp(int64_t value, int count);
// value at scale s moved to t decimals: for t >= s, value × 10^(t-s)
// (saturating); for t < s, value rounded half away from zero to a multiple of
// 10^(s-t), still at scale s (saturating when that multiple is beyond 64 bits).
int64_t NumRoundTo(int64_t value, int s, int t);
// a / b rounded half away from zero; 0 when b is 0; INT64_MIN / -1 saturates.
int64_t NumDivRound(int64_t a, int64_t b);

// Arithmetic on scaled numbers for the expression evaluator (saturating).
int64_t NumAdd(int64_t a, int64_t b);
int64_t NumSub(int64_t a, int64_t b);
// NumDivRound(a × b, 10^P), with a 128-bit product.
int64_t NumMul(int64_t a, int64_t b);
// NumDivRound(10^P × a, b), with a 128-bit dividend; 0 when b is 0.
int64_t NumDiv(int64_t a, int64_t b);

// Standard decimal reading of the text: leading white space, an optional sign,
// digits; stops at the first other character (no digits: 0). Saturates at
// INT64_MIN / INT64_MAX. 0 for an error string.
int64_t Int64FromText(DynString text);
// New string with the decimal text of value taken as a signed 16-bit integer
// (40000 gives '-25536').
DynString IntToText(int32_t value);
// Writes value (taken as signed 16-bit) right-aligned in width, padded on the
// left with fill (never cut when longer), NUL-terminated, into buf of cap
// bytes. Returns a view of the written text; error string 146 (buf left empty
// when cap > 0) when the text and its NUL do not fit in cap.
DynString IntToTextPadded(int32_t value, uint16_t width, char fill, char* buf, uint16_t cap);
// Writes the digits of value in base (2..36; digits 0-9 then A-Z, "-" first for
// negatives, "0" for zero), NUL-terminated, into buf of cap bytes. Returns a
// view of the written text; error string 163 for a base outside 2..36, 146
// when the text and its NUL do not fit (buf left empty when cap > 0). 34
// bytes always suffice.
DynString IntToDigits(int32_t value, char* buf, uint16_t cap, int base);

}  // namespace tl
