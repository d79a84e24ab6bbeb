// Text operations on DynStrings: searching under the quote rule, comparing,
// case, trimming, quoting and brackets, replacing, substrings and small-integer
// reading.
//
// The quote rule: unless an operation is asked for a plain search, a search for
// a character skips quoted sections. A section starts at "'" or '"' and runs to
// the next occurrence of the same character (the other quote means nothing
// inside it); a quote that is never closed hides the rest of the text. The
// character searched for is tested before a quote opens a section, so a quote
// character itself can be found.
//
// Positions are offsets from 0; 0xFFFF (kNotFound) means "not found". Results
// marked "view" point into the argument and copy nothing; results marked "new"
// are one new string made at the caller's mark (temporaries are released). An
// error string given as a text argument comes back as the result (string
// results), or as the code (status results); searches and counts treat it as
// empty.
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

constexpr uint16_t kNotFound = 0xFFFF;

// An offset and a length inside a text; offset kNotFound when absent.
struct StrSpan {
  uint16_t offset;
  uint16_t length;
};

// ---- Searching -----------------------------------------------------------

// First position >= start of c (quote rule unless plain), or kNotFound.
uint16_t StrFindChar(DynString text, uint16_t start, char c, bool plain);
// First position >= start of any character of set, or kNotFound.
uint16_t StrFindAny(DynString text, uint16_t start, DynString set, bool plain);
// First occurrence of needle (its first character found under the quote rule
// unless plain, the rest compared byte for byte); kNotFound, also for an empty
// needle.
uint16_t StrFindText(DynString text, DynString needle, bool plain);
// Same, starting at position start.
uint16_t StrFindTextFrom(DynString text, uint16_t start, DynString needle, bool plain);
// Last position of c outside quotes (unless plain), or kNotFound.
uint16_t StrFindLastChar(DynString text, char c, bool plain);
// Last position of any character of set, or kNotFound.
uint16_t StrFindLastAny(DynString text, DynString set, bool plain);
// Number of non-overlapping occurrences of needle, left to right (0 for an
// empty needle).
uint16_t StrCountText(DynString text, DynString needle, bool plain);

// ---- Comparing -----------------------------------------------------------

// -1, 0 or 1 comparing count unsigned bytes; 159 (STROUTBOUND) for a null pointer.
int StrCompareBytes(const void* a, const void* b, uint16_t count);
// -1, 0 or 1: bytes of the common length, then the shorter is smaller. An
// error string gives its code.
int StrCompare(DynString a, DynString b);

// ---- Case, trimming, quotes, brackets ------------------------------------

// New string: mode 1 upper case, any other mode lower case (ASCII letters).
DynString StrCase(DynString text, int mode);
// View without leading (flag 1) and/or trailing (flag 2) characters of set.
DynString StrTrim(DynString text, int flags, DynString set = StrMake(" \t", 2));
// View without one pair of enclosing quotes (first char ' or ", at least two
// characters, last char the same); the text itself otherwise.
DynString StrUnquote(DynString text);
// Blanks and tabs trimmed at both ends, then one pair of quotes removed; when
// nothing was removed the text in upper case (A..Z only). A view when the bytes
// are unchanged by case, else new.
DynString StrClean(DynString text);
// New string enclosed in the preferred quote, or in the other quote when the
// preferred occurs in the text; error string 163 when both occur, 146 when too
// long.
DynString StrQuote(DynString text, char preferred);
// The partner of an opening character: ] ) } > for [ ( { <, itself otherwise.
char StrPartner(char opener);
// New string: opener, text, partner; 146 when too long.
DynString StrEnclose(DynString text, char opener);
// 1 when the text is longer than one character, starts with opener and ends
// with its partner; else 0.
int StrIsEnclosed(DynString text, char opener);
// View between the first opener and its matching partner (nesting counted);
// empty when there is none or the brackets never balance.
DynString StrBetween(DynString text, char opener, bool plain);
// Span between the first closer and the last opener before it (offset
// kNotFound when either is missing).
StrSpan StrInnermost(DynString text, char opener, char closer, bool plain);

// ---- Making new strings --------------------------------------------------

// New string with every non-overlapping occurrence of search replaced, left to
// right (a one-character quote search is always plain). A failure (145, 146)
// records error 160 at location 3 and returns the failing code's error string.
DynString StrReplace(DynString text, DynString search, DynString replacement, bool plain);
// Each item i of table (k = replacements.length items of equal width) replaced,
// plain, by replacement character i, in table order. New string.
DynString StrReplaceTable(DynString text, DynString table, DynString replacements);
// New string: each character found in from (NUL-terminated; NUL bytes of the
// text are never looked up) becomes the character at the same position of to;
// characters beyond the end of to are kept.
DynString StrTranslate(DynString text, const char* from, const char* to);
// New string holding only the characters that belong to set.
DynString StrKeepChars(DynString text, DynString set);
// New string where every run of c (outside quotes unless plain) becomes one c.
DynString StrSqueeze(DynString text, char c, bool plain);
// New string: text count times; 146 when longer than 65,535 bytes.
DynString StrRepeat(DynString text, uint16_t count);
// New one-character string.
DynString StrChar(char c);
// View from start (negative: from the end, at least 0, and the count then runs
// to the end) of count bytes (0xFFFF or past the end: to the end); empty at the
// end when start is past it.
DynString StrSub(DynString text, int start, uint16_t count);
// Copies source into target in place at position (negative: from the end, at
// least 0), never past the target's length. 0, or an argument's error code.
Status StrWriteAt(DynString target, int position, DynString source);
// New copy of text with StrWriteAt applied.
DynString StrOverwrite(DynString text, int position, DynString source);

// ---- Small integers ------------------------------------------------------

// 1 for a yes-word; otherwise leading white space, an optional sign and decimal
// digits (0 when none), taken modulo 2^16 as a signed 16-bit value. 0 for an
// error string.
int16_t StrToInt(DynString text);
// 1 when the upper-case text equals a field of "YES,SI,Y,S,ON", else 0.
int IsYesWord(DynString text);
// a when its length is not 0 (an error string included), else b.
DynString FirstNonEmpty(DynString a, DynString b);
// a when not 0, else b.
int16_t NonZero(int16_t a, int16_t b);
int16_t IntMax(int16_t a, int16_t b);
int16_t IntMin(int16_t a, int16_t b);

}  // namespace tl
