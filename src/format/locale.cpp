// Number, logical and date parameters of the user's locale (see locale.h).
//
// The parsed parameters are cached together with a copy of the item text they
// came from; each LocaleGet compares the item with that copy and re-reads it
// when it changed. An item longer than the copy's room is parsed on every call.
#include "format/locale.h"

#include <cstring>

#include "core/list.h"
#include "core/text.h"
#include "lang/env.h"

namespace tl {

namespace {

constexpr uint16_t kRawRoom = 1024;
constexpr uint16_t kCharsRoom = 64;
constexpr uint16_t kWordRoom = 32;
constexpr uint16_t kPictureRoom = 64;

struct Buffer {
  char* data;
  uint16_t room;
};

struct LocaleStore {
  bool cached = false;
  uint16_t raw_length = 0;
  char raw[kRawRoom];
  char accepted[kCharsRoom];
  char keys[kCharsRoom];
  char words[3][kWordRoom];
  char months[12][kWordRoom];
  char picture[kPictureRoom];
  LocaleParams params;
};
LocaleStore g_locale;

// Copies text into the buffer (cut to its room) and points out at the copy.
void Put(Buffer b, DynString text, DynString* out) {
  uint16_t n = text.length < b.room ? text.length : b.room;
  if (n && text.data) std::memcpy(b.data, text.data, n);
  *out = DynString{b.data, n};
}

// A quoted item of a parameter list: blanks around it dropped, then one pair
// of quotes (the quotes keep leading blanks inside them).
DynString Item(DynString list, uint16_t n) {
  return StrUnquote(StrTrim(ListField(list, ',', n), 3));
}

void ParseNumberParams(DynString text, LocaleStore* s) {
  LocaleParams& p = s->params;
  if (text.length >= 1) p.decimal = text.data[0];
  if (text.length >= 2) p.thousands = text.data[1];
  DynString rest = StrSub(text, 2, 0xFFFF);
  uint16_t items = ListCount(rest, ',');
  if (items >= 1) Put({s->accepted, kCharsRoom}, Item(rest, 1), &p.accepted);
  if (items >= 2) Put({s->keys, kCharsRoom}, Item(rest, 2), &p.logical_keys);
  if (items >= 3) {
    DynString words = Item(rest, 3);
    for (uint16_t i = 0; i < 3; ++i)
      Put({s->words[i], kWordRoom}, ListField(words, ',', uint16_t(i + 1)), &p.logical_words[i]);
  }
}

void ParseDateParams(DynString text, LocaleStore* s) {
  LocaleParams& p = s->params;
  uint16_t items = ListCount(text, ',');
  if (items >= 1) {
    DynString months = Item(text, 1);
    for (uint16_t i = 0; i < 12; ++i)
      Put({s->months[i], kWordRoom}, ListField(months, ',', uint16_t(i + 1)), &p.months[i]);
  }
  if (items >= 2) Put({s->picture, kPictureRoom}, Item(text, 2), &p.long_picture);
}

void Parse(DynString item, LocaleStore* s) {
  s->params.decimal = '.';
  s->params.thousands = ',';
  ParseNumberParams(StrFromZ(kBuiltinNumberParams), s);
  ParseDateParams(StrFromZ(kBuiltinDateParams), s);
  DynString number = ListField(item, '\0', 1);
  DynString date = ListField(item, '\0', 2);
  if (number.length) ParseNumberParams(number, s);
  if (date.length) ParseDateParams(date, s);
}

}  // namespace

const LocaleParams& LocaleGet() {
  DynString item = EnvGet(kEnvSecSystem, kEnvItemLocale);
  if (StrIsError(item)) item = DynString{g_locale.raw, 0};
  LocaleStore& s = g_locale;
  if (s.cached && item.length == s.raw_length &&
      (item.length == 0 || std::memcmp(item.data, s.raw, item.length) == 0))
    return s.params;
  Parse(item, &s);
  s.cached = item.length <= kRawRoom;
  if (s.cached) {
    if (item.length) std::memcpy(s.raw, item.data, item.length);
    s.raw_length = item.length;
  }
  return s.params;
}

bool LocaleDayFirst() {
  DynString lang = StrTrim(EnvGet(kEnvSecSystem, kEnvItemLang), 3);
  if (lang.length != 2) return false;
  char a = lang.data[0] & ~0x20, b = lang.data[1] & ~0x20;
  return (a == 'E' && b == 'S') || (a == 'F' && b == 'R') || (a == 'I' && b == 'T');
}

}  // namespace tl
