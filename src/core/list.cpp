// Delimited lists (fields, counting, searching, replacing a field, union and
// difference), ranges, and the name-and-value lookup of option texts.
//
// Invariants:
//   1. Field access, counting and searching are views: they never allocate.
//   2. Operations that make a list compute its length in 64 bits first and
//      refuse anything over 65,535 bytes with 146, so no write passes the one
//      allocation they make; the result is the only string left at the
//      caller's mark.
#include "core/list.h"

#include <cstring>

#include "core/num.h"

namespace tl {

namespace {

// Walks the fields of a list in order. A final separator yields one last empty
// field; an empty list yields none.
struct FieldWalk {
  DynString list;
  char sep;
  uint32_t pos = 0;
  bool done;

  FieldWalk(DynString l, char s) : list(l), sep(s), done(!l.data || l.length == 0) {}

  bool Next(StrSpan* f) {
    if (done) return false;
    uint16_t at = pos < list.length ? StrFindChar(list, uint16_t(pos), sep, sep == 0) : kNotFound;
    if (at == kNotFound) {
      *f = StrSpan{uint16_t(pos), uint16_t(list.length - pos)};
      done = true;
    } else {
      *f = StrSpan{uint16_t(pos), uint16_t(at - pos)};
      pos = uint32_t(at) + 1;
    }
    return true;
  }
};

inline DynString SpanView(DynString s, StrSpan f) { return DynString{s.data + f.offset, f.length}; }

inline bool SameBytes(DynString a, DynString b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.data, b.data, a.length) == 0);
}

// Field text as StrClean leaves it, without the case change (which cannot alter
// what StrToInt reads: digits have no case and yes-words are matched in any).
inline int16_t CleanInt(DynString field) { return StrToInt(StrUnquote(StrTrim(field, 3))); }

// Copies n bytes to w and advances it.
inline void Put(char*& w, const char* p, uint32_t n) {
  if (n) std::memcpy(w, p, n);
  w += n;
}

inline bool IsKvDelim(char c) { return c == ' ' || c == ':' || c == '&' || c == '/'; }

}  // namespace

// ---- Fields --------------------------------------------------------------

StrSpan ListFieldSpan(DynString list, char sep, uint16_t n) {
  StrSpan f{kNotFound, 0};
  if (n == 0) return f;
  FieldWalk w(list, sep);
  for (uint16_t i = 0; i < n; ++i)
    if (!w.Next(&f)) return StrSpan{kNotFound, 0};
  return f;
}

DynString ListField(DynString list, char sep, uint16_t n) {
  if (StrIsError(list)) return list;
  StrSpan f = ListFieldSpan(list, sep, n);
  if (f.offset == kNotFound) return DynString{list.data, 0};
  return SpanView(list, f);
}

uint16_t ListCount(DynString list, char sep) {
  if (!list.data || list.length == 0) return 0;
  uint32_t count = 0, pos = 0;
  for (;;) {
    ++count;
    uint16_t at = StrFindChar(list, uint16_t(pos), sep, sep == 0);
    if (at == kNotFound) break;
    pos = uint32_t(at) + 1;
    if (pos >= list.length) break;
  }
  // A final separator makes an empty last field (looked at without quotes).
  if (list.data[list.length - 1] == sep) ++count;
  return count > kStrMax ? kStrMax : uint16_t(count);  // 65,535 separators make 65,536
}

uint16_t ListFind(DynString list, DynString item, char sep) {
  if (!item.data) return 0;
  FieldWalk w(list, sep);
  StrSpan f;
  for (uint16_t i = 1; w.Next(&f); ++i) {
    if (SameBytes(SpanView(list, f), item)) return i;
    if (list.length - f.offset < item.length) return 0;
  }
  return 0;
}

int16_t ListFieldNumber(DynString list, char sep, uint16_t n) {
  StrSpan f = ListFieldSpan(list, sep, n);
  return f.offset == kNotFound ? 0 : CleanInt(SpanView(list, f));
}

DynString ListSetField(DynString list, DynString text, char sep, int n) {
  if (Status c = StrCheck(list)) return StrError(c);
  if (Status c = StrCheck(text)) return StrError(c);
  const bool del = n < 0;
  uint64_t k = del ? uint64_t(-int64_t(n)) : uint64_t(n);
  uint16_t count = ListCount(list, sep);
  if (k == 0) k = uint64_t(count) + 1;
  const uint64_t c = count ? count : 1;

  // The result is list[0, cut) + pad separators + text + list[resume, len).
  uint32_t cut = list.length, resume = list.length;
  uint64_t pad = 0;
  if (del) {
    text = StrMake("", 0);
    StrSpan f = k <= count ? ListFieldSpan(list, sep, uint16_t(k)) : StrSpan{kNotFound, 0};
    if (f.offset == kNotFound) return StrCopy(list);  // nothing to remove
    cut = f.offset;
    resume = uint32_t(f.offset) + f.length;
    if (count > 1) {
      if (k == 1) {
        if (resume < list.length) ++resume;  // the separator after field 1
      } else if (cut > 0) {
        --cut;  // the separator before the field
      }
    }
  } else if (k <= c) {
    StrSpan f = ListFieldSpan(list, sep, uint16_t(k));
    if (f.offset != kNotFound) {
      cut = f.offset;
      resume = uint32_t(f.offset) + f.length;
    }
  } else {
    pad = k - c;
  }

  uint64_t total = uint64_t(cut) + pad + text.length + (list.length - resume);
  if (total > kStrMax) return StrError(STRINGTOOLONG);
  DynString r = StrAlloc(uint16_t(total));
  if (StrIsError(r)) return r;
  char* w = r.data;
  Put(w, list.data, cut);
  if (pad) {
    std::memset(w, sep, pad);
    w += pad;
  }
  Put(w, text.data, text.length);
  Put(w, list.data + resume, list.length - resume);
  return r;
}

DynString ListUnion(DynString a, char sep_a, DynString b, char sep_b) {
  if (Status c = StrCheck(a)) return StrError(c);
  if (Status c = StrCheck(b)) return StrError(c);
  // Which fields of b join: non-empty, not in a, first of their kind in b.
  auto joins = [&](StrSpan f, uint16_t i) {
    DynString v = SpanView(b, f);
    return f.length && ListFind(a, v, sep_a) == 0 && ListFind(b, v, sep_b) == i;
  };
  uint32_t total = a.length;
  bool first = a.length == 0;
  {
    FieldWalk w(b, sep_b);
    StrSpan f;
    for (uint16_t i = 1; w.Next(&f); ++i) {
      if (!joins(f, i)) continue;
      total += (first ? 0 : 1) + f.length;
      first = false;
      if (total > kStrMax) return StrError(STRINGTOOLONG);
    }
  }
  DynString r = StrAlloc(uint16_t(total));
  if (StrIsError(r)) return r;
  char* w = r.data;
  Put(w, a.data, a.length);
  first = a.length == 0;
  FieldWalk fw(b, sep_b);
  StrSpan f;
  for (uint16_t i = 1; fw.Next(&f); ++i) {
    if (!joins(f, i)) continue;
    if (!first) *w++ = sep_a;
    first = false;
    Put(w, b.data + f.offset, f.length);
  }
  return r;
}

DynString ListDifference(DynString a, char sep_a, DynString b, char sep_b) {
  if (Status c = StrCheck(a)) return StrError(c);
  if (Status c = StrCheck(b)) return StrError(c);
  uint16_t m = StrMark();
  // The result is never longer than a: fill, then keep what was used.
  DynString r = StrAlloc(a.length);
  if (StrIsError(r)) return r;
  char* w = r.data;
  bool first = true;
  FieldWalk fw(a, sep_a);
  StrSpan f;
  while (fw.Next(&f)) {
    DynString v = SpanView(a, f);
    if (ListFind(b, v, sep_b)) continue;
    if (!first) *w++ = sep_a;
    first = false;
    Put(w, v.data, v.length);
  }
  return StrKeep(m, DynString{r.data, uint16_t(w - r.data)});
}

DynString ListToBytes(DynString list) {
  if (Status c = StrCheck(list)) return StrError(c);
  uint16_t count = ListCount(list, ',');
  DynString r = StrAlloc(count, 0);
  if (StrIsError(r)) return r;
  FieldWalk w(list, ',');
  StrSpan f;
  for (uint16_t i = 0; i < count && w.Next(&f); ++i)
    r.data[i] = char(uint8_t(CleanInt(SpanView(list, f))));
  return r;
}

uint16_t ListFieldWidth(DynString list, char sep, int mode) {
  const bool smallest = mode == 1;
  uint16_t best = smallest && list.data ? list.length : 0;
  FieldWalk w(list, sep);
  StrSpan f;
  while (w.Next(&f)) {
    uint16_t n = StrUnquote(SpanView(list, f)).length;
    if (smallest ? n < best : n > best) best = n;
  }
  return best;
}

// ---- Ranges --------------------------------------------------------------

bool RangeContains(DynString range, int64_t value) {
  if (!range.data) return false;
  int64_t lo = Int64FromText(ListField(range, '-', 1));
  int64_t hi = Int64FromText(ListField(range, '-', ListCount(range, '-')));
  return lo <= value && value <= hi;
}

uint16_t ListRangeFind(DynString list, int64_t value) {
  FieldWalk w(list, ',');
  StrSpan f;
  for (uint16_t i = 1; w.Next(&f); ++i)
    if (RangeContains(SpanView(list, f), value)) return i;
  return 0;
}

// ---- Name-and-value lookup ------------------------------------------------

StrSpan KeyValueFind(DynString text, DynString name, int flags) {
  StrSpan none{kNotFound, 0};
  if (!text.data || !name.data || name.length == 0) return none;
  const bool nul = flags & kKvNulList;
  for (char mark : {':', '='}) {
    uint32_t pos = 0;
    for (;;) {
      uint16_t at = pos < text.length ? StrFindTextFrom(text, uint16_t(pos), name, nul) : kNotFound;
      if (at == kNotFound) break;
      uint32_t end = uint32_t(at) + name.length;
      bool starts = at == 0 || (nul ? text.data[at - 1] == 0
                                    : IsKvDelim(text.data[at - 1]) || text.data[at - 1] == 0);
      if (starts && end < text.length && text.data[end] == mark) {
        uint16_t v = uint16_t(end + 1);
        uint16_t stop;
        if (nul)
          stop = StrFindChar(text, v, 0, true);
        else
          stop = StrFindAny(text, v, StrMake(" :&/", 4), false);
        if (stop == kNotFound) stop = text.length;
        return StrSpan{v, uint16_t(stop - v)};
      }
      pos = uint32_t(at) + 1;
    }
  }
  return none;
}

DynString KeyValueGet(DynString text, DynString name, int flags) {
  if (StrIsError(text)) return text;
  if (StrIsError(name)) return name;
  StrSpan f = KeyValueFind(text, name, flags);
  if (f.offset == kNotFound) return DynString{text.data, 0};
  DynString v = SpanView(text, f);
  if ((flags & (kKvUnquote | kKvClean)) == (kKvUnquote | kKvClean)) return StrClean(v);
  if (flags & kKvUnquote) return StrUnquote(v);
  return v;
}

DynString KeyValueClean(DynString text, DynString name) {
  return KeyValueGet(text, name, kKvUnquote | kKvClean);
}

Status KeyValueExists(DynString text, DynString name) {
  if (Status c = StrCheck(text)) return c;
  if (Status c = StrCheck(name)) return c;
  return KeyValueFind(text, name, 0).offset == kNotFound ? kNothing : 0;
}

}  // namespace tl
