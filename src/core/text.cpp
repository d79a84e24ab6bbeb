// Text operations: searches under the quote rule, comparisons, case, trimming,
// quotes and brackets, replacement, substrings and small-integer reading.
//
// Invariants:
//   1. Views never copy; every "new" result is exactly one string left at the
//      caller's mark (one allocation, or temporaries released by StrKeep).
//   2. No write goes past an allocation: every length is computed in 32 bits
//      and checked against 65,535 before a string is made (146 otherwise).
//   3. A search restarted at a position assumes that position lies outside
//      quotes: callers restart only just after a match found outside quotes.
#include "core/text.h"

#include <cstring>

namespace tl {

namespace {

// Both quote characters open a section, and Scan closes it only with the same one, so the other
// kind counts as ordinary text inside it.
inline bool IsQuote(char c) { return c == '\'' || c == '"'; }

// Plain ASCII arithmetic, independent of the locale: bytes outside a to z, accented letters
// included, pass through unchanged.
inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The length test comes first, so memchr is not called for an empty set, and no character belongs
// to one.
inline bool InSet(char c, DynString set) {
  return set.length && std::memchr(set.data, c, set.length) != nullptr;
}

// First position >= start where `hit` holds, skipping quoted sections unless
// plain. The tested character is checked before a quote opens a section.
template <typename Hit>
uint16_t Scan(const char* p, uint32_t len, uint32_t start, bool plain, Hit hit) {
  // q holds the quote character of the open section, or 0 outside quotes. The scan starts with 0,
  // which is why start must lie outside quotes.
  char q = 0;
  for (uint32_t i = start; i < len; ++i) {
    char ch = p[i];
    // Inside a section hit is not called, so callbacks that count or record see only unquoted
    // characters. A quote that is never closed hides the rest of the text.
    if (q) {
      if (ch == q) q = 0;
      continue;
    }
    if (hit(i, ch)) return uint16_t(i);
    if (!plain && IsQuote(ch)) q = ch;
  }
  return kNotFound;
}

// Match of a non-empty needle at or after start, under the quote rule unless plain.
uint16_t FindNeedle(DynString t, uint32_t start, DynString n, bool plain) {
  // Besides rejecting an empty needle, this keeps the subtraction below from wrapping when the
  // needle is longer than the text.
  if (n.length == 0 || t.length < n.length) return kNotFound;
  uint32_t last = uint32_t(t.length) - n.length;  // last possible start
  if (plain) {
    const char* p = t.data;
    for (uint32_t i = start; i <= last;) {
      // The search for the first byte stops at last, so the comparison of the remaining bytes
      // cannot run past the text. With 10 bytes of text and a needle of 3, last is 7 and the final
      // comparison reads bytes 8 and 9.
      const void* f = std::memchr(p + i, n.data[0], last - i + 1);
      if (!f) return kNotFound;
      i = uint32_t(static_cast<const char*>(f) - p);
      if (std::memcmp(p + i + 1, n.data + 1, n.length - 1u) == 0) return uint16_t(i);
      ++i;
    }
    return kNotFound;
  }
  // Only possible starts are scanned, hence the length last + 1. The match itself is compared byte
  // for byte without regard to quotes, so a needle that begins outside quotes may run into a
  // quoted section.
  return Scan(t.data, last + 1, start, false, [&](uint32_t i, char ch) {
    return ch == n.data[0] && std::memcmp(t.data + i + 1, n.data + 1, n.length - 1u) == 0;
  });
}

inline DynString Valid(DynString s) { return s.data ? s : StrMake("", 0); }

}  // namespace

// ---- Searching -----------------------------------------------------------

uint16_t StrFindChar(DynString text, uint16_t start, char c, bool plain) {
  // The test on start also covers empty text, and it keeps the length passed to memchr from
  // wrapping.
  if (!text.data || start >= text.length) return kNotFound;
  if (plain) {
    const void* f = std::memchr(text.data + start, c, text.length - start);
    return f ? uint16_t(static_cast<const char*>(f) - text.data) : kNotFound;
  }
  // Scan tests a character before letting it open a section, so a search for a quote character
  // finds the opening quote.
  return Scan(text.data, text.length, start, false, [c](uint32_t, char ch) { return ch == c; });
}

uint16_t StrFindAny(DynString text, uint16_t start, DynString set, bool plain) {
  if (!text.data || !set.data || start >= text.length) return kNotFound;
  return Scan(text.data, text.length, start, plain,
              [set](uint32_t, char ch) { return InSet(ch, set); });
}

uint16_t StrFindText(DynString text, DynString needle, bool plain) {
  return StrFindTextFrom(text, 0, needle, plain);
}

uint16_t StrFindTextFrom(DynString text, uint16_t start, DynString needle, bool plain) {
  if (!text.data || !needle.data) return kNotFound;
  return FindNeedle(text, start, needle, plain);
}

uint16_t StrFindLastChar(DynString text, char c, bool plain) {
  if (!text.data || text.length == 0) return kNotFound;
  if (plain) {
    for (uint32_t i = text.length; i-- > 0;)
      if (text.data[i] == c) return uint16_t(i);
    return kNotFound;
  }
  // Whether a character is quoted depends on everything to its left, so this case cannot run
  // backwards. The callback refuses every hit, which drives Scan to the end, and last is left with
  // the latest position.
  uint16_t last = kNotFound;
  Scan(text.data, text.length, 0, false, [&](uint32_t i, char ch) {
    if (ch == c) last = uint16_t(i);
    return false;
  });
  return last;
}

uint16_t StrFindLastAny(DynString text, DynString set, bool plain) {
  if (!text.data || !set.data || text.length == 0) return kNotFound;
  if (plain) {
    for (uint32_t i = text.length; i-- > 0;)
      if (InSet(text.data[i], set)) return uint16_t(i);
    return kNotFound;
  }
  // Same forward pass as in StrFindLastChar, for the same reason.
  uint16_t last = kNotFound;
  Scan(text.data, text.length, 0, false, [&](uint32_t i, char ch) {
    if (InSet(ch, set)) last = uint16_t(i);
    return false;
  });
  return last;
}

uint16_t StrCountText(DynString text, DynString needle, bool plain) {
  if (!text.data || !needle.data || needle.length == 0) return 0;
  uint16_t n = 0;
  uint32_t at = 0;
  for (;;) {
    uint16_t f = FindNeedle(text, at, needle, plain);
    if (f == kNotFound) return n;
    ++n;
    // Continuing behind the whole match makes matches non-overlapping: "aa" occurs twice in
    // "aaaa", not three times. StrReplace advances the same way and relies on this count.
    at = uint32_t(f) + needle.length;
  }
}

// ---- Comparing -----------------------------------------------------------

int StrCompareBytes(const void* a, const void* b, uint16_t count) {
  if (!a || !b) return STROUTBOUND;
  // memcmp compares unsigned bytes, so bytes from 0x80 up sort after ASCII. A count of 0 compares
  // equal.
  int r = count ? std::memcmp(a, b, count) : 0;
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int StrCompare(DynString a, DynString b) {
  // A bad string yields its status code in place of an order, so a caller must tell the codes from
  // -1, 0 and 1.
  if (Status c = StrCheck(a)) return c;
  if (Status c = StrCheck(b)) return c;
  uint16_t n = a.length < b.length ? a.length : b.length;
  int r = n ? std::memcmp(a.data, b.data, n) : 0;
  if (r) return r < 0 ? -1 : 1;
  // With equal common bytes the shorter string sorts first: "AB" against "ABC" gives -1.
  return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
}

// ---- Case, trimming, quotes, brackets ------------------------------------

DynString StrCase(DynString text, int mode) {
  if (Status c = StrCheck(text)) return StrError(c);
  DynString r = StrAlloc(text.length);
  if (StrIsError(r)) return r;
  for (uint16_t i = 0; i < text.length; ++i)
    r.data[i] = mode == 1 ? Upper(text.data[i]) : Lower(text.data[i]);
  return r;
}

// Bit 1 of flags trims the start and bit 2 the end, so 3 trims both. The result is a view into
// text and lives only as long as text does.
DynString StrTrim(DynString text, int flags, DynString set) {
  if (StrIsError(text)) return text;
  set = Valid(set);
  uint16_t b = 0, e = text.length;
  if (flags & 1)
    while (b < e && InSet(text.data[b], set)) ++b;
  // The bound e > b matters when every byte is in the set: the first loop has then moved b up to
  // e, and the result is an empty view rather than a negative length.
  if (flags & 2)
    while (e > b && InSet(text.data[e - 1], set)) --e;
  return DynString{text.data + b, uint16_t(e - b)};
}

// Removes one pair at most, and only when both ends carry the same quote. The length test keeps a
// lone quote from serving as both ends; two quotes with nothing between give an empty view.
DynString StrUnquote(DynString text) {
  if (StrIsError(text) || text.length < 2) return text;
  char q = text.data[0];
  if (IsQuote(q) && text.data[text.length - 1] == q)
    return DynString{text.data + 1, uint16_t(text.length - 2)};
  return text;
}

DynString StrClean(DynString text) {
  if (StrIsError(text)) return text;
  DynString v = StrUnquote(StrTrim(text, 3));
  if (v.length != text.length) return v;
  // Nothing removed: the plain word is case-insensitive.
  uint16_t i = 0;
  while (i < v.length && !(v.data[i] >= 'a' && v.data[i] <= 'z')) ++i;
  // Without a lower-case letter the view already is the answer, so a new string is made only when
  // a letter has to change.
  if (i == v.length) return v;
  return StrCase(v, 1);
}

DynString StrQuote(DynString text, char preferred) {
  if (Status c = StrCheck(text)) return StrError(c);
  char q = preferred;
  if (std::memchr(text.data, q, text.length)) {
    // Quotes inside the text are not escaped; the other kind is used instead, so it's becomes
    // "it's". Text holding both kinds cannot be quoted and gives BADINPUTDATA.
    q = preferred == '\'' ? '"' : '\'';
    if (std::memchr(text.data, q, text.length)) return StrError(BADINPUTDATA);
  }
  // Tested before the cast to 16 bits: at 65,534 bytes the sum would be 65,536 and wrap to 0, and
  // the copy below would overrun the block.
  if (text.length > kStrMax - 2) return StrError(STRINGTOOLONG);
  DynString r = StrAlloc(uint16_t(text.length + 2));
  if (StrIsError(r)) return r;
  r.data[0] = q;
  if (text.length) std::memcpy(r.data + 1, text.data, text.length);
  r.data[text.length + 1] = q;
  return r;
}

char StrPartner(char opener) {
  static const char kPairs[] = "[](){}<>";  // opener, partner
  // Steps over pairs, so only openers are looked up: '(' gives ')', while ')' and the quotes give
  // themselves.
  for (int i = 0; i < 8; i += 2)
    if (kPairs[i] == opener) return kPairs[i + 1];
  return opener;
}

DynString StrEnclose(DynString text, char opener) {
  if (Status c = StrCheck(text)) return StrError(c);
  if (text.length > kStrMax - 2) return StrError(STRINGTOOLONG);
  DynString r = StrAlloc(uint16_t(text.length + 2));
  if (StrIsError(r)) return r;
  r.data[0] = opener;
  if (text.length) std::memcpy(r.data + 1, text.data, text.length);
  r.data[text.length + 1] = StrPartner(opener);
  return r;
}

int StrIsEnclosed(DynString text, char opener) {
  if (!text.data || text.length < 2) return 0;
  // Looks at the two end bytes only and does not check that they belong together: "(a)(b)" counts
  // as enclosed in '('.
  return text.data[0] == opener && text.data[text.length - 1] == StrPartner(opener);
}

DynString StrBetween(DynString text, char opener, bool plain) {
  if (StrIsError(text)) return text;
  // The result when no complete pair exists: an empty view at the start of text, not an error.
  DynString none{text.data, 0};
  uint16_t o = StrFindChar(text, 0, opener, plain);
  if (o == kNotFound) return none;
  char partner = StrPartner(opener);
  uint16_t p = StrFindChar(text, uint16_t(o + 1), partner, plain);
  if (p == kNotFound) return none;
  // An opener that is its own partner, such as a quote, cannot nest, so its next occurrence
  // already ends the section.
  if (partner != opener) {
    // Count openers and partners inside the candidate; extend it to the next
    // partner until they balance.
    int depth = 0;
    // Example "f(a(b)c)": o is 1 and the first candidate p is 5. Positions 2 to 4 hold one opener,
    // so depth is 1 and p moves to 7. Positions 5 and 6 hold one partner, depth returns to 0, and
    // the view is "a(b)c".
    uint32_t from = uint32_t(o) + 1;
    for (;;) {
      Scan(text.data, p, from, plain, [&](uint32_t, char ch) {
        if (ch == opener) ++depth;
        if (ch == partner) --depth;
        return false;
      });
      if (depth == 0) break;
      // The rejected partner was outside the range just counted, so the next range starts on it;
      // depth carries over and no character is counted twice.
      from = p;
      p = StrFindChar(text, uint16_t(p + 1), partner, plain);
      if (p == kNotFound) return none;
    }
  }
  return DynString{text.data + o + 1, uint16_t(p - o - 1)};
}

StrSpan StrInnermost(DynString text, char opener, char closer, bool plain) {
  StrSpan none{kNotFound, 0};
  if (!text.data) return none;
  uint16_t open = kNotFound;
  // Stops at the first closer, while open follows the latest opener before it; that pair can
  // contain no other. In "(a(b)c)" open ends at 2 and close at 4, giving start 3 and length 1.
  uint16_t close = Scan(text.data, text.length, 0, plain, [&](uint32_t i, char ch) {
    // With opener == closer the first occurrence opens rather than closes.
    if (ch == closer && (closer != opener || open != kNotFound)) return true;
    if (ch == opener) open = uint16_t(i);
    return false;
  });
  // A closer met before the first opener ends the scan with open unset, so ")(a)" gives no span
  // although a pair follows.
  if (close == kNotFound || open == kNotFound) return none;
  return StrSpan{uint16_t(open + 1), uint16_t(close - open - 1)};
}

// ---- Making new strings --------------------------------------------------

DynString StrReplace(DynString text, DynString search, DynString replacement, bool plain) {
  if (Status c = StrCheck(text)) return StrError(c);
  if (Status c = StrCheck(search)) return StrError(c);
  if (Status c = StrCheck(replacement)) return StrError(c);
  // Under the quote rule the closing quote of each section would be skipped, so a search for a
  // single quote character covers the whole text.
  if (search.length == 1 && IsQuote(search.data[0])) plain = true;
  uint32_t count = StrCountText(text, search, plain);
  // An empty search also counts 0. The caller still gets a new string, not a view of text.
  if (count == 0) {
    DynString r = StrCopy(text);
    if (StrIsError(r)) ErrorRecord(1, ModStrConcat, MEMTESTERROR, 0);
    return r;
  }
  // Counting first gives the exact size. Replacing 2 matches of 3 bytes by 5 bytes in a text of 10
  // gives 10 - 6 + 10 = 14. Even 65,535 matches times 65,535 bytes stay below 2^32, so the limit
  // test sees the true length.
  uint32_t n = uint32_t(text.length) - count * search.length + count * replacement.length;
  if (n > kStrMax) {
    ErrorRecord(1, ModStrConcat, MEMTESTERROR, 0);
    return StrError(STRINGTOOLONG);
  }
  DynString r = StrAlloc(uint16_t(n));
  if (StrIsError(r)) {
    ErrorRecord(1, ModStrConcat, MEMTESTERROR, 0);
    return r;
  }
  char* w = r.data;
  uint32_t at = 0;
  for (;;) {
    // Must find the same matches as StrCountText did, with the same start, advance and plain;
    // otherwise the writes would not fill exactly the n bytes allocated.
    uint16_t f = FindNeedle(text, at, search, plain);
    uint32_t end = f == kNotFound ? text.length : f;
    std::memcpy(w, text.data + at, end - at);
    w += end - at;
    if (f == kNotFound) break;
    if (replacement.length) std::memcpy(w, replacement.data, replacement.length);
    w += replacement.length;
    at = end + search.length;
  }
  return r;
}

DynString StrReplaceTable(DynString text, DynString table, DynString replacements) {
  if (Status c = StrCheck(text)) return StrError(c);
  if (Status c = StrCheck(table)) return StrError(c);
  if (Status c = StrCheck(replacements)) return StrError(c);
  uint16_t k = replacements.length;
  // The table is k items of equal width, one per replacement byte: "abcdef" with "XY" has width 3
  // and turns "abc" into X and "def" into Y. Bytes left over by the division are ignored, and a
  // table shorter than k gives width 0 and a plain copy.
  uint16_t width = k ? uint16_t(table.length / k) : 0;
  if (width == 0) return StrCopy(text);
  uint16_t m = StrMark();
  DynString cur = text;
  // The items are applied one after another, so a later item can match what an earlier one wrote:
  // table "ab" with replacements "bc" turns "a" into "b" and then into "c".
  for (uint16_t i = 0; i < k; ++i) {
    DynString item{table.data + uint32_t(i) * width, width};
    DynString r = StrReplace(cur, item, DynString{replacements.data + i, 1}, true);
    if (StrIsError(r)) {
      // Drops the intermediate version as well, so a failure leaves none of this function's
      // temporaries behind.
      StrRelease(m);
      return r;
    }
    // Keep only the newest version just above the mark.
    cur = StrKeep(m, r);
    if (StrIsError(cur)) return cur;
  }
  return cur;
}

DynString StrTranslate(DynString text, const char* from, const char* to) {
  if (Status c = StrCheck(text)) return StrError(c);
  DynString r = StrCopy(text);
  if (StrIsError(r)) return r;
  size_t nfrom = from ? std::strlen(from) : 0;
  size_t nto = to ? std::strlen(to) : 0;
  // Returning here also keeps a null from out of the memchr below.
  if (nfrom == 0) return r;
  for (uint16_t i = 0; i < r.length; ++i) {
    char ch = r.data[i];
    if (ch == 0) continue;
    const void* f = std::memchr(from, ch, nfrom);
    if (!f) continue;
    size_t k = size_t(static_cast<const char*>(f) - from);
    // A character of from without a counterpart in to stays as it is: from "abc" and to "xy"
    // change a and b but not c. Each byte is looked up once, so "ab" to "ba" swaps the two
    // letters, unlike the repeated passes of StrReplaceTable.
    if (k < nto) r.data[i] = to[k];
  }
  return r;
}

DynString StrKeepChars(DynString text, DynString set) {
  if (Status c = StrCheck(text)) return StrError(c);
  if (Status c = StrCheck(set)) return StrError(c);
  uint16_t m = StrMark();
  // Sized for the case where every byte is kept; the final length is known only after the loop.
  DynString r = StrAlloc(text.length);
  if (StrIsError(r)) return r;
  uint16_t n = 0;
  for (uint16_t i = 0; i < text.length; ++i)
    if (InSet(text.data[i], set)) r.data[n++] = text.data[i];
  return StrKeep(m, DynString{r.data, n});  // shrinks in place
}

DynString StrSqueeze(DynString text, char c, bool plain) {
  if (Status e = StrCheck(text)) return StrError(e);
  uint16_t m = StrMark();
  DynString r = StrAlloc(text.length);
  if (StrIsError(r)) return r;
  uint16_t n = 0;
  char q = 0;
  bool prev = false;  // the last byte written was c outside quotes
  for (uint16_t i = 0; i < text.length; ++i) {
    char ch = text.data[i];
    // Quoted bytes are copied unchanged, runs of c included. Clearing prev lets a c directly after
    // the closing quote be written.
    if (q) {
      if (ch == q) q = 0;
      r.data[n++] = ch;
      prev = false;
      continue;
    }
    // Tested before the quote check, so when c is itself a quote character it is squeezed and
    // opens no section.
    if (ch == c) {
      if (!prev) r.data[n++] = ch;
      prev = true;
      continue;
    }
    prev = false;
    if (!plain && IsQuote(ch)) q = ch;
    r.data[n++] = ch;
  }
  return StrKeep(m, DynString{r.data, n});
}

DynString StrRepeat(DynString text, uint16_t count) {
  if (Status c = StrCheck(text)) return StrError(c);
  // The product of two 16-bit values fits in 32 bits, so the limit test cannot be fooled by a
  // wrap.
  uint32_t n = uint32_t(text.length) * count;
  if (n > kStrMax) return StrError(STRINGTOOLONG);
  DynString r = StrAlloc(uint16_t(n));
  if (StrIsError(r)) return r;
  // For empty text the step would be 0, but n is then 0 too and the loop does not run.
  for (uint32_t i = 0; i < n; i += text.length) std::memcpy(r.data + i, text.data, text.length);
  return r;
}

DynString StrChar(char c) {
  DynString r = StrAlloc(1);
  if (!StrIsError(r)) r.data[0] = c;
  return r;
}

DynString StrSub(DynString text, int start, uint16_t count) {
  if (StrIsError(text)) return text;
  int32_t len = text.length;
  // A negative start counts from the end and takes everything from there, whatever count says:
  // "ABCDE" with start -2 and count 1 gives "DE". A start before the beginning is moved to 0.
  if (start < 0) {
    start = len + start < 0 ? 0 : len + start;
    count = kStrMax;
  }
  // A start at or past the end gives an empty view at the end of text, not an error.
  if (start >= len) return DynString{text.data + len, 0};
  int32_t rest = len - start;
  uint16_t n = count > rest ? uint16_t(rest) : count;
  return DynString{text.data + start, n};
}

Status StrWriteAt(DynString target, int position, DynString source) {
  if (Status c = StrCheck(target)) return c;
  if (Status c = StrCheck(source)) return c;
  int32_t len = target.length;
  if (position < 0) position = len + position < 0 ? 0 : len + position;
  // Nothing fits behind the end, and that counts as success: the target keeps its length and its
  // bytes.
  if (position >= len) return 0;
  // The source is cut at the end of the target: at position 3 of a 5-byte target, only 2 bytes of
  // a 4-byte source are written.
  int32_t n = len - position < source.length ? len - position : source.length;
  // memmove, because source may be a view into target.
  if (n > 0) std::memmove(target.data + position, source.data, size_t(n));
  return 0;
}

DynString StrOverwrite(DynString text, int position, DynString source) {
  if (Status c = StrCheck(text)) return StrError(c);
  if (Status c = StrCheck(source)) return StrError(c);
  // Writing into a copy leaves text unchanged, and the result has the same length as text.
  DynString r = StrCopy(text);
  if (!StrIsError(r)) StrWriteAt(r, position, source);
  return r;
}

// ---- Small integers ------------------------------------------------------

int IsYesWord(DynString text) {
  static const char* const kYes[] = {"YES", "SI", "Y", "S", "ON"};
  // The longest word has 3 letters, so longer text is refused at once. The whole text must match,
  // in either case; surrounding blanks make it fail.
  if (!text.data || text.length == 0 || text.length > 3) return 0;
  for (const char* w : kYes) {
    size_t n = std::strlen(w);
    if (n != text.length) continue;
    size_t i = 0;
    while (i < n && Upper(text.data[i]) == w[i]) ++i;
    if (i == n) return 1;
  }
  return 0;
}

int16_t StrToInt(DynString text) {
  if (!text.data) return 0;
  // Yes words come before digits, so "on" reads as 1; other words without leading digits read as
  // 0.
  if (IsYesWord(text)) return 1;
  uint16_t i = 0;
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.length && space(text.data[i])) ++i;
  bool neg = false;
  // Either sign is stepped over, but only one: a second sign ends the number with value 0.
  if (i < text.length && (text.data[i] == '+' || text.data[i] == '-')) neg = text.data[i++] == '-';
  uint32_t v = 0;  // modulo 2^32; only the low 16 bits are kept
  while (i < text.length && text.data[i] >= '0' && text.data[i] <= '9')
    v = v * 10u + uint32_t(text.data[i++] - '0');
  if (neg) v = 0u - v;
  // Reading stops at the first non-digit and large values wrap instead of failing: "40000" gives
  // -25536 and "70000" gives 4464.
  return int16_t(uint16_t(v));
}

// b is returned as it stands, even when it is empty too.
DynString FirstNonEmpty(DynString a, DynString b) { return a.length ? a : b; }
int16_t NonZero(int16_t a, int16_t b) { return a ? a : b; }
int16_t IntMax(int16_t a, int16_t b) { return a > b ? a : b; }
int16_t IntMin(int16_t a, int16_t b) { return a < b ? a : b; }

}  // namespace tl
