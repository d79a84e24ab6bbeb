// Delimited lists, ranges and the name-and-value lookup of option texts.
//
// A list is a string and a separator byte. Fields are numbered from 1; n
// separators make n + 1 fields (a separator at the end makes an empty last
// field) and the empty string has none. Field 0 and fields beyond the count are
// empty. Separator searches follow the quote rule (see core/text.h) except with
// the NUL separator, where the search is plain. Fields come back raw (blanks and
// quotes kept) as views into the list; StrClean removes them when wanted.
//
// An error string given as the list comes back as the result of operations that
// make strings; counts and positions treat it as empty.
#pragma once
#include <cstdint>

#include "core/strarea.h"
#include "core/text.h"

namespace tl {

// ---- Fields --------------------------------------------------------------

// View of field n; empty when n is 0 or beyond the count.
DynString ListField(DynString list, char sep, uint16_t n);
// Offset and length of field n; offset kNotFound when there is no such field.
StrSpan ListFieldSpan(DynString list, char sep, uint16_t n);
// Number of fields: 0 for an empty or error string; one more than the
// separators found, counting a final separator even inside an unclosed quote;
// at most 65,535.
uint16_t ListCount(DynString list, char sep);
// Position (1..count) of the first field equal, byte for byte, to item; 0 when
// absent.
uint16_t ListFind(DynString list, DynString item, char sep);
// Field n cleaned (StrClean) and read with StrToInt; 0 for a missing field.
int16_t ListFieldNumber(DynString list, char sep, uint16_t n);
// New list: n > 0 replaces field n (padding with separators when the list is
// shorter), n = 0 appends a field, n < 0 removes field -n with one separator
// (a field beyond the count leaves the list unchanged). Error string 146 when
// the result would pass 65,535 bytes, 145 when the area is full.
DynString ListSetField(DynString list, DynString text, char sep, int n);
// New list: a, then each non-empty field of b that is neither a field of a nor
// an earlier field of b, joined with sep_a. 146 when too long.
DynString ListUnion(DynString a, char sep_a, DynString b, char sep_b);
// New list: the fields of a that are not fields of b, joined with sep_a.
DynString ListDifference(DynString a, char sep_a, DynString b, char sep_b);
// New string of one byte per field of a ","-list, byte i = ListFieldNumber(i)
// taken modulo 256.
DynString ListToBytes(DynString list);
// Mode 0: greatest field length after unquoting (0 for no fields); mode 1:
// smallest, starting from the list's length.
uint16_t ListFieldWidth(DynString list, char sep, int mode);

// ---- Ranges --------------------------------------------------------------

// Whether lo <= value <= hi, lo being the first and hi the last "-"-field of
// range, each read with Int64FromText (saturating).
bool RangeContains(DynString range, int64_t value);
// Position of the first range of a ","-list that contains value; 0 when none.
uint16_t ListRangeFind(DynString list, int64_t value);

// ---- Name-and-value lookup ------------------------------------------------

// Flags of the name-and-value lookup.
constexpr int kKvUnquote = 1;  // remove one pair of enclosing quotes
constexpr int kKvClean = 2;    // with kKvUnquote: StrClean the value
constexpr int kKvNulList = 4;  // the text is a NUL-separated list

// Offset and length of the value of name: "name:" or else "name=" at the start
// of the text or after a blank, ":", "&", "/" or NUL (flag 4: after a NUL),
// the value running to the next of those outside quotes (flag 4: to the next
// NUL). Offset kNotFound when absent.
StrSpan KeyValueFind(DynString text, DynString name, int flags);
// The value: raw, unquoted with flag 1, cleaned with flags 1 and 2 (then it
// may be a new string); empty when absent; an error string comes back.
DynString KeyValueGet(DynString text, DynString name, int flags);
// KeyValueGet with flags 1 and 2.
DynString KeyValueClean(DynString text, DynString name);
// 0 when name is present with a value part (even empty); the code of an
// error string; otherwise kNothing.
Status KeyValueExists(DynString text, DynString name);

}  // namespace tl
