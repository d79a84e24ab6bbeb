// The user's number, logical and date parameters, read from item 0.0 of the
// environment store (start-up fills it with the texts of messages "0019" and
// "0117", so a language module changes separators, logical words and month
// names). Until the item is set the built-in English texts are used.
//
// Item 0.0 is: number parameters, NUL, date parameters, NUL, one blank.
//   Number parameters: decimal separator, thousands separator, then a comma
//   list of three quoted items: characters accepted in a typed number,
//   characters accepted for a logical (blank, no, yes), and the logical words
//   (blank, no, yes) as a comma list.
//   Date parameters: a comma list of two quoted items: the twelve month names
//   (comma list) and the long-date picture ("[M] [D],[Y]").
//
// Invariants: the parsed parameters always match the current text of item 0.0
// (the item is compared on every LocaleGet, so a changed item is re-read);
// every text lies in a fixed buffer of this module and is cut to it.
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

// Built-in texts of the two parameter strings (messages 0019 and 0117).
constexpr char kBuiltinNumberParams[] = ".,'0123456789.-D',' NY','  ,NO,YES'";
constexpr char kBuiltinDateParams[] =
    "'January,February,March,April,May,June,July,August,September,October,November,"
    "December','[M] [D],[Y]'";

struct LocaleParams {
  char decimal;                // decimal separator shown to the user
  char thousands;              // thousands separator shown to the user
  DynString accepted;          // characters accepted when a number is typed
  DynString logical_keys;      // characters accepted for a logical: blank, no, yes
  DynString logical_words[3];  // words shown for a logical: blank, no, yes
  DynString months[12];        // month names, January first
  DynString long_picture;      // long-date picture with [D], [M] and [Y]
};

// The parameters now in force (views into this module's buffers, valid until
// the next call). Never fails: a missing or short item falls back, part by
// part, to the built-in texts.
const LocaleParams& LocaleGet();

// Whether the language (item 0.4, ignoring case and blanks) writes the day
// before the month: one of "ES,FR,IT".
bool LocaleDayFirst();

}  // namespace tl
