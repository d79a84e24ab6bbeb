// SORT$: sorting a list, and the sorted lists held behind 24-byte handles.
//
// A handle is a text the caller keeps in a variable and hands back; it is
// therefore outside input and is checked in full before any byte of the list
// is touched. It names its memory block by its entry in the block table, not
// by address, and carries a serial number that the block repeats, so that a
// stale or forged handle is refused (163) instead of reaching freed or
// foreign memory.
//
// Handle (little-endian):
//   0 block entry (16-bit)   2 reserved   4 block size (32-bit)
//   8 key length (16-bit)    10 element width (16-bit)   12 count (16-bit)
//   14 cursor (16-bit; 1..count is on an element, 0 is on none)
//   16 flags (8-bit)         17 reserved   20 serial (32-bit)
// Block (owner kOwnerSortList): "SRTL", the serial, then the elements, each
// `width` bytes, padded with blanks, in key order.
//
// Invariants:
//   1. 8 + count × width <= block size <= 8 + kSortMaxBytes; key <= width;
//      cursor <= count.
//   2. The elements are in key order (descending with kSortDescending), so
//      the insertion point found by binary search is the one a walk from the
//      first element would find.
#include <algorithm>
#include <cstring>

#include "core/list.h"
#include "core/num.h"
#include "core/tables.h"
#include "core/text.h"
#include "lang/builtins.h"
#include "lang/var.h"

namespace tl {

namespace {

const DynString kEmpty = {const_cast<char*>(""), 0};
constexpr uint32_t kHeader = 8;
constexpr char kMagic[4] = {'S', 'R', 'T', 'L'};
constexpr uint16_t kFirstRoom = 256;
uint32_t g_serial = 0;

enum Action : uint16_t { kSortList = 0, kNew, kAdd, kMove, kGet, kKill };

struct Handle {
  uint16_t entry;
  uint32_t size;
  uint16_t key;
  uint16_t width;
  uint16_t count;
  uint16_t cursor;
  uint8_t flags;
  uint32_t serial;
  uint8_t* block;  // not part of the text
};

template <class T>
T Get(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
void Put(char* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// The handle as a new 24-byte text.
DynString Encode(const Handle& h) {
  DynString t = StrAlloc(kSortHandleSize, 0);
  if (StrIsError(t)) return t;
  Put<uint16_t>(t.data + 0, h.entry);
  Put<uint32_t>(t.data + 4, h.size);
  Put<uint16_t>(t.data + 8, h.key);
  Put<uint16_t>(t.data + 10, h.width);
  Put<uint16_t>(t.data + 12, h.count);
  Put<uint16_t>(t.data + 14, h.cursor);
  t.data[16] = char(h.flags);
  Put<uint32_t>(t.data + 20, h.serial);
  return t;
}

// Reads and checks a handle: 147 for a text of another length, 163 when it
// does not describe a live sorted list.
Status Decode(const ExprValue* v, Handle* h) {
  if (!v || v->type != kExprString || v->text.length != kSortHandleSize) return SINTAXERROR;
  const char* p = v->text.data;
  h->entry = Get<uint16_t>(p + 0);
  h->size = Get<uint32_t>(p + 4);
  h->key = Get<uint16_t>(p + 8);
  h->width = Get<uint16_t>(p + 10);
  h->count = Get<uint16_t>(p + 12);
  h->cursor = Get<uint16_t>(p + 14);
  h->flags = uint8_t(p[16]);
  h->serial = Get<uint32_t>(p + 20);
  MemBlockEntry e;
  if (MemEntry(h->entry, &e) || !e.block || e.owner != kOwnerSortList || e.size != h->size ||
      e.size < kHeader || std::memcmp(e.block, kMagic, 4) != 0 ||
      Get<uint32_t>(reinterpret_cast<const char*>(e.block) + 4) != h->serial)
    return BADINPUTDATA;
  if (h->key > h->width || h->cursor > h->count ||
      kHeader + uint64_t(h->count) * h->width > h->size)
    return BADINPUTDATA;
  h->block = e.block;
  return 0;
}

uint8_t* Element(const Handle& h, uint32_t i) { return h.block + kHeader + size_t(i) * h.width; }

// A new block of `size` bytes for the list, with its header.
Status NewBlock(Handle* h, uint32_t size) {
  const uint16_t entry = MemAllocHandle(kOwnerSortList, size, 0);
  if (entry == 0xFFFF) return OUTOFMEMORY;
  MemBlockEntry e;
  MemEntry(entry, &e);
  std::memcpy(e.block, kMagic, 4);
  std::memcpy(e.block + 4, &h->serial, 4);
  h->entry = entry;
  h->size = size;
  h->block = e.block;
  return 0;
}

// Room for one more element: the block doubles when it is full.
Status MakeRoom(Handle* h) {
  if (h->count == 0xFFFF) return STROUTBOUND;
  const uint64_t used = kHeader + uint64_t(h->count) * h->width;
  if (used + h->width <= h->size) return 0;
  uint64_t room = uint64_t(h->size - kHeader) * 2;
  if (room < h->width) room = h->width;
  if (room > kSortMaxBytes) room = kSortMaxBytes;
  if (kHeader + room < used + h->width) return OUTOFMEMORY;
  uint8_t* old = h->block;
  Handle grown = *h;
  if (Status s = NewBlock(&grown, uint32_t(kHeader + room))) return s;
  std::memcpy(grown.block + kHeader, old + kHeader, size_t(used - kHeader));
  MemFree(kOwnerSortList, old);
  *h = grown;
  return 0;
}

// Where an element with this key goes: before the first element with a
// higher key (lower, descending), right after the first with an equal key.
// *equal tells which.
uint32_t InsertPoint(const Handle& h, const uint8_t* key, bool* equal) {
  const bool down = h.flags & kSortDescending;
  uint32_t lo = 0, hi = h.count;
  while (lo < hi) {  // first element whose key is not before the new one
    const uint32_t mid = (lo + hi) / 2;
    const int c = h.key ? std::memcmp(Element(h, mid), key, h.key) : 0;
    if (down ? c > 0 : c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  *equal = lo < h.count && (h.key == 0 || std::memcmp(Element(h, lo), key, h.key) == 0);
  return *equal ? lo + 1 : lo;
}

Status Add(const ExprCall& call, Handle* h, Status* warning) {
  DynString text;
  if (Status s = BuiltinArgText(call, 2, kEmpty, &text)) return s;
  if (text.length > h->width) return BADINPUTDATA;
  DynString padded = StrAlloc(h->width, ' ');
  if (StrIsError(padded)) return padded.length;
  if (text.length) std::memcpy(padded.data, text.data, text.length);
  bool equal;
  const uint32_t at = InsertPoint(*h, reinterpret_cast<const uint8_t*>(padded.data), &equal);
  if (equal && (h->flags & kSortUnique)) {
    *warning = 5;
    return 0;
  }
  if (Status s = MakeRoom(h)) return s;
  uint8_t* p = Element(*h, at);
  std::memmove(p + h->width, p, size_t(h->count - at) * h->width);
  if (h->width) std::memcpy(p, padded.data, h->width);
  ++h->count;
  return 0;
}

// Moves the cursor by a record command word; _IER 2 when the move would
// leave the elements (the cursor then stays).
void Move(DynString word, Handle* h) {
  DynString upper = StrCase(word, 1);
  if (StrIsError(upper)) upper = word;
  const uint16_t w = ListFind(StrFromZ("TOP,NXT,NEXT,PRV,PREVIOUS,BOT,BOTTOM"), upper, ',');
  int16_t ier = 0;
  if (h->count == 0) {
    h->cursor = 0;
    ier = 2;
  } else if (w == 2 || w == 3) {
    if (h->cursor < h->count) {
      ++h->cursor;
    } else {
      ier = 2;
    }
  } else if (w == 4 || w == 5) {
    if (h->cursor > 1) {
      --h->cursor;
    } else {
      ier = 2;
    }
  } else if (w == 6 || w == 7) {
    h->cursor = h->count;
  } else {
    h->cursor = 1;
  }
  SysIntSet(kSysIer, ier);
}

Status NewList(const ExprCall& call, ExprValue* result) {
  int64_t width, key, flags;
  if (Status s = BuiltinArgWhole(call, 1, 0, &width)) return s;
  if (Status s = BuiltinArgWhole(call, 2, width, &key)) return s;
  if (Status s = BuiltinArgWhole(call, 3, 0, &flags)) return s;
  if (width < 0 || key < 0 || width > 0xFFFF || key > 0xFFFF) return BADINPUTDATA;
  Handle h{};
  h.width = uint16_t(std::max(width, key));
  h.key = uint16_t(std::min(width, key));
  h.flags = uint8_t(flags);
  h.serial = ++g_serial;
  if (Status s = NewBlock(&h, uint32_t(kHeader + uint32_t(kFirstRoom) * h.width))) return s;
  return BuiltinText(result, Encode(h));
}

Status HandleAction(const ExprCall& call, uint16_t action, ExprValue* result) {
  static constexpr uint8_t kCounts[] = {0, 0, 3, 3, 2, 2};
  if (action != kNew && call.count != kCounts[action]) return SINTAXERROR;
  if (action == kNew) return call.count >= 2 ? NewList(call, result) : SINTAXERROR;
  Handle h;
  if (Status s = Decode(BuiltinArg(call, 1), &h)) return s;
  switch (action) {
    case kAdd: {
      Status warning = 0;
      if (Status s = Add(call, &h, &warning)) return s;
      SysIntSet(kSysIer, int16_t(warning));
      if (Status s = BuiltinText(result, Encode(h))) return s;
      return warning;
    }
    case kMove: {
      DynString word;
      if (Status s = BuiltinArgText(call, 2, kEmpty, &word)) return s;
      Move(word, &h);
      return BuiltinText(result, Encode(h));
    }
    case kGet:
      if (h.cursor == 0) return BuiltinText(result, kEmpty);
      return BuiltinText(result, StrCopy(StrMake(Element(h, h.cursor - 1u), h.width)));
    default: {
      const Status s = MemFree(kOwnerSortList, h.block);
      return BuiltinText(result, IntToText(s));
    }
  }
}

// ---- Sorting a list ----------------------------------------------------------

struct Span {
  uint16_t offset;
  uint16_t length;
};

// Compares two fields as if both were padded with blanks to the same width.
int ComparePadded(const char* a, uint16_t na, const char* b, uint16_t nb) {
  const uint16_t n = std::min(na, nb);
  if (int c = std::memcmp(a, b, n)) return c;
  for (uint16_t i = n; i < na; ++i)
    if (uint8_t(a[i]) != ' ') return uint8_t(a[i]) < ' ' ? -1 : 1;
  for (uint16_t i = n; i < nb; ++i)
    if (uint8_t(b[i]) != ' ') return uint8_t(b[i]) < ' ' ? 1 : -1;
  return 0;
}

// The fields of the list, sorted: every field padded to the longest one is
// inserted in key order. Fields with equal keys are then equal texts, so any
// order among them gives the same result, and the list is sorted at once.
Status SortList(const ExprCall& call, ExprValue* result) {
  if (call.count > 2) return SINTAXERROR;
  DynString list;
  int64_t flags;
  if (Status s = BuiltinArgText(call, 0, kEmpty, &list)) return s;
  if (Status s = BuiltinArgWhole(call, 1, 0, &flags)) return s;
  const char sep = (flags & kSortNulSeparated) ? '\0' : ',';
  const bool plain = sep == '\0';
  if (list.length == 0) return BuiltinText(result, kEmpty);
  uint32_t n = 1;
  for (uint16_t at = 0;; ++n) {
    const uint16_t f = StrFindChar(list, at, sep, plain);
    if (f == kNotFound) break;
    at = uint16_t(f + 1);
  }
  auto* spans = static_cast<Span*>(MemAlloc(kOwnerSortList, n * uint32_t(sizeof(Span))));
  if (!spans) return OUTOFMEMORY;
  uint16_t width = 0;
  uint32_t k = 0;
  for (uint32_t at = 0; k < n; ++k) {
    const uint16_t f = at < list.length ? StrFindChar(list, uint16_t(at), sep, plain) : kNotFound;
    const uint32_t end = f == kNotFound ? list.length : f;
    spans[k] = Span{uint16_t(at), uint16_t(end - at)};
    width = std::max(width, spans[k].length);
    at = end + 1;
  }
  const char* base = list.data;
  const bool down = flags & kSortDescending;
  std::sort(spans, spans + n, [&](const Span& x, const Span& y) {
    const int c = ComparePadded(base + x.offset, x.length, base + y.offset, y.length);
    return down ? c > 0 : c < 0;
  });
  if (flags & kSortUnique) {
    k = n ? 1 : 0;
    for (uint32_t i = 1; i < n; ++i) {
      const Span& a = spans[k - 1];
      if (ComparePadded(base + a.offset, a.length, base + spans[i].offset, spans[i].length) != 0)
        spans[k++] = spans[i];
    }
    n = k;
  }
  const bool trim = flags & kSortTrimRight;
  uint64_t total = n ? n - 1 : 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (trim) spans[i].length = StrTrim(StrMake(base + spans[i].offset, spans[i].length), 2).length;
    total += trim ? spans[i].length : width;
  }
  Status s = total > kStrMax ? STRINGTOOLONG : 0;
  DynString out = s ? kEmpty : StrAlloc(uint16_t(total), ' ');
  if (!s && StrIsError(out)) s = out.length;
  if (!s) {
    char* p = out.data;
    for (uint32_t i = 0; i < n; ++i) {
      if (i) *p++ = sep;
      std::memcpy(p, base + spans[i].offset, spans[i].length);
      p += trim ? spans[i].length : width;
    }
  }
  MemFree(kOwnerSortList, spans);
  return s ? s : BuiltinText(result, out);
}

}  // namespace

Status BuiltinSort(const ExprCall& call, ExprValue* result) {
  const ExprValue& first = call.values[0];
  if (first.type == kExprNumber) return TypeMismatch;
  const uint16_t action =
      first.type == kExprString ? ListFind(StrFromZ("NEW,ADD,MOVE,GET,KILL"), first.text, ',') : 0;
  return action == kSortList ? SortList(call, result) : HandleAction(call, action, result);
}

}  // namespace tl
