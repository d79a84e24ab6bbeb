// List and text operations on arbitrary bytes: fields, counts, searches,
// replacing fields, name-and-value lookup, brackets, replacement, cleaning,
// quoting, substrings and records must neither crash nor write past a string,
// must agree with each other where they describe the same thing, and must
// leave the area at the mark (plus their one result) after each call.
//
// Input layout: byte 0 the separator, byte 1 a character (opener, quote,
// squeeze), byte 2 flags (plain, key-value flags), byte 3 a signed field
// number; the rest is split at the first two 0xFE bytes into the list/text, a
// needle/name and a replacement.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/list.h"
#include "core/records.h"
#include "core/strarea.h"
#include "core/text.h"

namespace {

using namespace tl;

bool Start() {
  MemSetSizes(512, 0xFFFF);
  return MemInit() == 0;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A result is either an error string or lies inside the area above mark, or is
// a view inside one of the arguments.
void CheckNew(DynString r, uint16_t mark) {
  if (StrIsError(r)) {
    Check(StrMark() == mark);
    return;
  }
  Check(StrMark() == mark + 1);
  Check(StrNewest().data == r.data && StrNewest().length == r.length);
  StrRelease(mark);
}

void CheckView(DynString v, DynString within, uint16_t mark) {
  Check(StrMark() == mark);
  if (StrIsError(v)) return;
  Check(v.data >= within.data && v.data + v.length <= within.data + within.length);
}

DynString Piece(const uint8_t*& p, const uint8_t* end) {
  const uint8_t* cut = static_cast<const uint8_t*>(std::memchr(p, 0xFE, size_t(end - p)));
  const uint8_t* stop = cut ? cut : end;
  size_t n = size_t(stop - p);
  if (n > kStrMax) n = kStrMax;
  DynString s = StrMake(p, uint16_t(n));
  p = cut ? cut + 1 : end;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  Check(started);
  uint8_t head[4] = {',', '(', 0, 2};
  const size_t h = size < sizeof head ? size : sizeof head;
  std::memcpy(head, data, h);
  const uint8_t* p = data + h;
  const uint8_t* end = data + size;
  const DynString text = Piece(p, end);
  const DynString needle = Piece(p, end);
  const DynString repl = Piece(p, end);

  const char sep = char(head[0]);
  const char ch = char(head[1]);
  const bool plain = head[2] & 1;
  const int kv_flags = (head[2] >> 1) & 7;
  const int n = int8_t(head[3]);
  const uint16_t fn = uint16_t(n < 0 ? -n : n);

  const uint16_t mark = StrMark();

  // Fields and counts agree: every field the count names lies inside the list,
  // and no field beyond it exists.
  uint16_t count = ListCount(text, sep);
  Check(count <= uint32_t(text.length) + 1);
  for (uint16_t i = 1; i <= count && i <= 64; ++i) {
    DynString f = ListField(text, sep, i);
    CheckView(f, text, mark);
    uint16_t at = ListFind(text, f, sep);
    Check(at != 0 || ListFieldSpan(text, sep, i).offset == kNotFound);
    Check(at <= i);
  }
  Check(ListField(text, sep, uint16_t(count + 1)).length == 0);
  CheckView(ListField(text, sep, fn), text, mark);
  ListFieldNumber(text, sep, fn);
  ListFieldWidth(text, sep, n & 1);
  ListFind(text, needle, sep);
  ListRangeFind(text, n);
  RangeContains(needle, n);
  Check(StrMark() == mark);

  DynString set = ListSetField(text, needle, sep, n);
  CheckNew(set, mark);
  if (!StrIsError(set) && n > 0) {
    DynString again = ListSetField(text, needle, sep, n);
    // The field just written reads back when it holds no separator or quote.
    if (!StrIsError(again) && !std::memchr(needle.data, sep, needle.length) &&
        !std::memchr(needle.data, '\'', needle.length) &&
        !std::memchr(needle.data, '"', needle.length) &&
        !std::memchr(text.data, '\'', text.length) && !std::memchr(text.data, '"', text.length)) {
      DynString f = ListField(again, sep, uint16_t(n));
      Check(f.length == needle.length && std::memcmp(f.data, needle.data, f.length) == 0);
    }
    StrRelease(mark);
  }
  CheckNew(ListUnion(text, sep, needle, char(ch)), mark);
  CheckNew(ListDifference(text, sep, needle, char(ch)), mark);
  CheckNew(ListToBytes(text), mark);

  // Name-and-value lookup.
  StrSpan kv = KeyValueFind(text, needle, kv_flags);
  if (kv.offset != kNotFound) Check(uint32_t(kv.offset) + kv.length <= text.length);
  DynString v = KeyValueGet(text, needle, kv_flags);
  if (StrMark() == mark) CheckView(v, text, mark);
  StrRelease(mark);
  KeyValueExists(text, needle);

  // Searches stay inside the text.
  uint16_t pos = StrFindChar(text, fn, ch, plain);
  Check(pos == kNotFound || (pos < text.length && text.data[pos] == ch));
  pos = StrFindText(text, needle, plain);
  Check(pos == kNotFound || (pos + needle.length <= text.length &&
                             !std::memcmp(text.data + pos, needle.data, needle.length)));
  pos = StrFindAny(text, fn, needle, plain);
  Check(pos == kNotFound || pos < text.length);
  pos = StrFindLastChar(text, ch, plain);
  Check(pos == kNotFound || (pos < text.length && text.data[pos] == ch));
  pos = StrFindLastAny(text, needle, plain);
  Check(pos == kNotFound || pos < text.length);
  uint16_t occurrences = StrCountText(text, needle, plain);
  Check(needle.length == 0 || uint32_t(occurrences) * needle.length <= text.length);
  StrCompare(text, needle);
  StrCompareBytes(text.data, needle.data,
                  text.length < needle.length ? text.length : needle.length);
  StrToInt(text);
  IsYesWord(needle);

  // Views.
  CheckView(StrBetween(text, ch, plain), text, mark);
  StrSpan in = StrInnermost(text, ch, char(head[0]), plain);
  if (in.offset != kNotFound) Check(uint32_t(in.offset) + in.length <= text.length);
  CheckView(StrSub(text, n * 37, uint16_t(fn * 11)), text, mark);
  CheckView(StrTrim(text, n & 3, needle), text, mark);
  CheckView(StrUnquote(text), text, mark);

  // New strings.
  DynString r = StrReplace(text, needle, repl, plain);
  const bool lone_quote = needle.length == 1 && (needle.data[0] == '\'' || needle.data[0] == '"');
  if (!StrIsError(r) && needle.length && occurrences == 0 && !lone_quote)
    Check(r.length == text.length && !std::memcmp(r.data, text.data, text.length));
  CheckNew(r, mark);
  CheckNew(StrReplaceTable(text, needle, repl), mark);
  DynString c = StrClean(text);
  if (StrMark() != mark) CheckNew(c, mark);
  CheckNew(StrQuote(text, ch), mark);
  CheckNew(StrEnclose(needle, ch), mark);
  CheckNew(StrCase(text, n & 1), mark);
  CheckNew(StrSqueeze(text, ch, plain), mark);
  CheckNew(StrKeepChars(text, needle), mark);
  CheckNew(StrRepeat(needle, fn), mark);
  CheckNew(StrOverwrite(text, n, needle), mark);
  char from[8] = {0}, to[8] = {0};
  std::memcpy(from, needle.data, needle.length < 7 ? needle.length : 7);
  std::memcpy(to, repl.data, repl.length < 7 ? repl.length : 7);
  CheckNew(StrTranslate(text, from, to), mark);

  // Records and the builder.
  uint16_t width = uint16_t(fn % 9);
  RecordsFind(text, 0xFFFF, needle.length >= width ? needle.data : nullptr, width);
  RecordsFindZero(text, fn);
  CheckNew(RecordsSort(text, width, 0xFFFF), mark);
  VectorGet16(text, fn);
  VectorGet64(text, fn);
  char buf[64 + 4];
  std::memset(buf, '#', sizeof buf);
  StrBuilder b = StrBuilderMake(buf, 64);
  StrBuilderPut(&b, needle, uint16_t(fn));
  StrBuilderPut(&b, repl);
  Check(b.used <= 64 && !std::memcmp(buf + 64, "####", 4));

  StrRelease(mark);
  Check(StrMark() == mark);
  return 0;
}
