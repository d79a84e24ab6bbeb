// Relations between data files and key-range updates (see relation.h).
#include "data/relation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/errors.h"
#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/builtins_data.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/fileset.h"
#include "lang/expr.h"
#include "lang/var.h"

namespace tl {

namespace {

bool Defined(uint16_t file) { return file >= 1 && file <= FileCount(); }

// Entry e (1-based) of the relation text, leading blanks removed.
DynString Entry(DynString text, uint16_t e) { return StrTrim(ListField(text, ':', e), 1); }

bool StartsWith(DynString s, const char* prefix, uint16_t n) {
  return s.length >= n && std::memcmp(s.data, prefix, n) == 0;
}

bool AllBlank(DynString s) {
  for (uint16_t i = 0; i < s.length; ++i)
    if (s.data[i] != ' ') return false;
  return true;
}

Status Undefined(uint16_t a, uint16_t b, uint16_t r) {
  uint16_t m = StrMark();
  ErrorContext(BADINPUTDATA,
               StrFormat(80, "(File:%u, Relation:%uR%u)", unsigned(a), unsigned(b), unsigned(r)),
               false);
  StrRelease(m);
  return ErrorRecord(1, ModDataFile, BADINPUTDATA, BADINPUTDATA);
}

// The file as RelationFollow takes it: resolved and checked. 0 when invalid
// (168 recorded by FileCheck).
uint16_t Use(uint16_t file) {
  file = FileResolve(file);
  return FileCheck(file, kAnyField) == 0 ? file : 0;
}

// Positions file on record recno of key k and reads it: with step_first a
// step forwards first (the usual case in a range walk), then a search of its
// key value and a walk over the equal entries. false when the index no longer
// lists it.
bool PositionOn(uint16_t file, uint16_t k, uint32_t recno, bool step_first) {
  if (step_first && DataFileMove(file, kMoveNext) == 0 && DataFileCurrentRecord(file) == recno)
    return true;
  if (RecordRead(file, recno, kImageWork) != 0) return false;
  const uint16_t m = StrMark();
  const DynString value = KeyValue(file, k, RecordImage(file, kImageWork));
  Status st = StrIsError(value) ? Status(StrCheck(value)) : DataFileFind(file, k, value, 0);
  bool found = false;
  while (st == 0) {
    if (DataFileCurrentRecord(file) == recno) {
      found = true;
      break;
    }
    const DynString now = KeyValue(file, k, RecordImage(file, kImageWork));
    if (StrIsError(now) || now.length != value.length ||
        std::memcmp(now.data, value.data, value.length) != 0)
      break;
    st = DataFileMove(file, kMoveNext);
  }
  StrRelease(m);
  return found;
}

}  // namespace

uint16_t RelationKey(uint16_t a, uint16_t b, uint16_t r) {
  if (!Defined(a) || !Defined(b)) return 0;
  char prefix[24];
  const int n = std::snprintf(prefix, sizeof prefix, "%uR%uK", unsigned(b), unsigned(r));
  const DynString text = FileRelationText(a);
  const uint16_t entries = ListCount(text, ':');
  for (uint16_t e = 1; e <= entries; ++e) {
    const DynString entry = Entry(text, e);
    if (!StartsWith(entry, prefix, uint16_t(n))) continue;
    uint32_t k = 0;
    for (uint16_t i = uint16_t(n); i < entry.length && entry.data[i] >= '0' && entry.data[i] <= '9';
         ++i) {
      k = k * 10 + uint32_t(entry.data[i] - '0');
      if (k > 0xFFFF) return 0;
    }
    return uint16_t(k);
  }
  return 0;
}

DynString RelationExpression(uint16_t a, uint16_t b, uint16_t r) {
  const DynString empty = StrMake("", 0);
  const uint16_t k = RelationKey(a, b, r);
  if (k == 0) return empty;
  char name[32];
  const int n =
      std::snprintf(name, sizeof name, "%uR%uK%u=", unsigned(b), unsigned(r), unsigned(k));
  const DynString text = FileRelationText(a);
  const uint16_t entries = ListCount(text, ':');
  for (uint16_t e = 1; e <= entries; ++e) {
    const DynString entry = Entry(text, e);
    if (StartsWith(entry, name, uint16_t(n)))
      return StrMake(entry.data + n, uint16_t(entry.length - n));
  }
  return empty;
}

Status RelationFollow(uint16_t a, uint16_t b, uint16_t r, uint16_t flags, DynString data) {
  SysIntSet(kSysRelRes, 0);
  if (!(a = Use(a))) return DATAOUTBOUND;
  if (b == 0 || b > FileCount()) return FileCheck(b, kAnyField);
  if (StrIsError(data)) return StrCheck(data);
  const DynString expression = RelationExpression(a, b, r);
  if (expression.length == 0) return Undefined(a, b, r);
  const uint16_t k = RelationKey(a, b, r);
  const uint16_t mark = StrMark();
  auto done = [&](Status s) {
    StrRelease(mark);
    return s;
  };
  const DynString v = EvaluateText(expression);
  if (StrIsError(v)) return done(StrCheck(v));
  if (v.length == 0) return done(0);
  const bool has_data = !AllBlank(data);

  if (SysIntTest(kSysUpStat, kUpBulk) && has_data)
    return done(KeyRangeUpdate(b, k, v, flags, data));

  const bool browse = SysIntTest(kSysScrStat, kScrBrowse) != 0;
  if (AllBlank(v) && !browse) flags &= uint16_t(~kRelSoft);
  Status st = DataFileFind(b, k, v, uint8_t(flags & (kRelPrepare | kRelSoft)));
  if (st >= kFirstError) return done(st);

  if ((flags & kRelDelete) == kRelDelete && st == kPosFound) {
    SysIntSet(kSysRelRes, 12);
    if (Status d = DataFileDelete(b, 0); d >= kFirstError) return done(d);
  } else if (!(flags & kRelCondition)) {
    const bool found = st == kPosFound;
    const bool create = (st == kPosNotFound || st == kPosEnd) && (flags & kRelCreate);
    if ((found && has_data) || create) {
      if (st == kPosEnd) SysIntSet(kSysRelRes, 4);
      if (create) {
        // A soft search may have read the next record: the new one starts
        // blank with v in its key, whatever the search left in the images.
        RecordClear(b);
        if (Status s = KeyAssign(b, k, v)) return done(s);
      }
      if (has_data)
        if (Status s = EvaluateStatement(data); s >= kFirstError) return done(s);
      const Status w = found ? DataFileRewrite(b) : DataFileAdd(b);
      if (w >= kFirstError) return done(w);
    }
  }

  if ((flags & kRelSoft) && browse && st <= kPosEnd) {
    const uint8_t step = SysInt(kSysLastKey) == kLastKeyBackward ? kMovePrevious : kMoveNext;
    for (;;) {
      st = DataFileMove(b, step);
      if (st != 0 || !(flags & kRelCondition)) break;
      const Status holds = EvaluateCondition(data);
      if (holds == 1) break;
      if (holds != 0) return done(holds);
    }
    if (st >= kFirstError) return done(st);
    SysIntSet(kSysRelRes, 2);
    SysIntFlag(kSysScrStat, kScrBrowse, false);
  }
  return done(st);
}

Status KeyRangeUpdate(uint16_t b, uint16_t k, DynString value, uint16_t flags, DynString data) {
  if (!(b = Use(b))) return DATAOUTBOUND;
  if (StrIsError(value)) return StrCheck(value);
  DataFileState saved;
  if (Status s = DataFileStateSave(b, &saved)) return s;
  const uint16_t mark = StrMark();
  uint32_t* records = nullptr;
  uint32_t count = 0, capacity = 0;
  Status r = 0;
  Status st = DataFileFind(b, k, value, kFindSoft);
  if (st < kFirstError && st != kPosFound && (flags & kRelCreate)) {
    RecordClear(b);
    r = KeyAssign(b, k, value);
    if (r == 0) r = DataFileAdd(b);
    if (r < kFirstError) {
      r = 0;
      SysIntSet(kSysRelRes, 4);
      st = DataFileFind(b, k, value, kFindSoft);
    }
  }
  if (st >= kFirstError) r = st;
  // The range is taken first, then worked: a record whose key the data
  // expression changes may move within the key, and must not come round
  // again (nor send the walk back over records already done).
  while (r == 0 && st <= kPosNotFound && DataFileInRange(b, kMoveNext, value) == 0) {
    if (count == capacity) {
      capacity = capacity ? capacity * 2 : 64;
      uint32_t* grown = static_cast<uint32_t*>(std::realloc(records, size_t(capacity) * 4));
      if (!grown) {
        r = ErrorRecord(1, ModDataFile, OUTOFMEMORY, OUTOFMEMORY);
        break;
      }
      records = grown;
    }
    records[count++] = DataFileCurrentRecord(b);
    st = DataFileMove(b, kMoveNext);
    if (st >= kFirstError) r = st;
  }
  for (uint32_t i = 0; i < count && r == 0; ++i) {
    // A record gone meanwhile (deleted by an earlier record's expression) is
    // passed over.
    if (!PositionOn(b, k, records[i], i > 0)) continue;
    const uint16_t m = StrMark();
    r = EvaluateStatement(data);
    StrRelease(m);
    if (r >= kFirstError) break;
    r = DataFileRewrite(b);
    if (r < kFirstError) r = 0;
  }
  std::free(records);
  StrRelease(mark);
  const Status restored = DataFileStateRestore(&saved);
  return r ? r : restored;
}

void RelationsInstall() { BuiltinsDataSetRelations(&RelationFollow, &FileSetOpen); }

}  // namespace tl
