// Update relations (loading, texts, release) and the record write step of the
// maintenance windows (see recordstore.h).
#include "data/recordstore.h"

#include <cstring>

#include "app/errors.h"
#include "app/paths.h"
#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/relation.h"
#include "data/stream.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"

namespace tl {

namespace {

// Update relations are kept as texts in environment section 7 and run as statements around a
// record write. UpdateRelationsLoad appends a file's lines to the section and then sets
// relation_base in its DataFileCtrl; UpdateRelationsText finds the file's entries through that
// base and joins the chosen ones, and RecordStore hands the result to RunRelations with a sign of
// -1 or +1. The load has to come first: without a base the text is empty and RecordStore runs no
// statements. UpdateRelationsRelease cuts the section and unsets the bases at or above the cut.
const DynString kEmpty = {const_cast<char*>(""), 0};

bool Digit(char c) { return c >= '0' && c <= '9'; }

bool AllBlank(DynString s) {
  for (uint16_t i = 0; i < s.length; ++i)
    if (s.data[i] != ' ' && s.data[i] != '\t') return false;
  return true;
}

bool Same(DynString a, DynString b) {
  return a.length == b.length && std::memcmp(a.data, b.data, a.length) == 0;
}

// One past the last entry of section 7 that belongs to file (whose base is
// set): the next base above it, or the section's count.
uint16_t EntriesEnd(uint16_t file, uint16_t base) {
  // Files may be loaded in any order, so the nearest higher base is searched over all of them.
  // With bases 0, 12 and 5 and a count of 20, the file at 5 ends at 12 and the file at 12 ends at
  // 20.
  uint16_t end = EnvCount(kEnvSecUpdRel);
  for (uint16_t g = 1; g <= FileCount(); ++g) {
    if (g == file) continue;
    const uint16_t other = DataFileCtrlOf(g)->relation_base;
    if (other != kNoRelationBase && other > base && other < end) end = other;
  }
  return end;
}

// The statement text run with _SGN = sign and the bulk bit of the
// configuration; both put back afterwards. 0 or the statement's error.
Status RunRelations(DynString text, int16_t sign) {
  const int16_t old_sign = SysInt(kSysSgn);
  SysIntSet(kSysSgn, sign);
  SysIntFlag(kSysUpStat, kUpBulk, SysIntTest(kSysAuxStat, kAuxSql) != 0);
  const Status r = EvaluateStatement(text);
  SysIntFlag(kSysUpStat, kUpBulk, false);
  SysIntSet(kSysSgn, old_sign);
  return r;
}

// Parses a line of the update-relation file: false when it does not start
// with four digits.
bool ParseLine(DynString line, uint16_t* file, uint16_t* number, DynString* text) {
  // For example "0312X=1" gives file 3, number 12 and text "X=1". Four digits alone give an empty
  // text, which the loader passes over.
  if (line.length < 4) return false;
  for (int i = 0; i < 4; ++i)
    if (!Digit(line.data[i])) return false;
  *file = uint16_t((line.data[0] - '0') * 10 + (line.data[1] - '0'));
  *number = uint16_t((line.data[2] - '0') * 10 + (line.data[3] - '0'));
  *text = StrTrim(StrMake(line.data + 4, uint16_t(line.length - 4)), 1);
  return true;
}

}  // namespace

Status UpdateRelationsLoad(uint16_t file, DynString option) {
  if (Status r = FileCheck(file, kAnyField)) return r;
  DataFileCtrl* c = DataFileCtrlOf(file);
  if (c->relation_base != kNoRelationBase) return 0;
  const uint16_t mark = StrMark();
  const DynString opt = StrTrim(option, 3);
  // "NONE" leaves the base unset, so a later call with another option can still load the
  // relations.
  if (!StrIsError(opt) && opt.length == 4 && std::memcmp(opt.data, "NONE", 4) == 0) {
    StrRelease(mark);
    return 0;
  }
  const char* tail = SysIntTest(kSysAuxStat, kAuxSql) ? "RELUPSQL.DAT" : "RELUP.DAT";
  const DynString name = StrConcat(AppPrefix(), StrFromZ(tail));
  const DynString found = FindInFolders(EnvGet(kEnvSecSystem, kEnvItemDocPath), name);
  // The count before anything is added is both the file's base and the point to cut back to on
  // failure. With a base of 12, relation 3 goes to entry 15.
  const uint16_t base = EnvCount(kEnvSecUpdRel);
  uint16_t stream = kNoStream;
  if (!StrIsError(found) && found.length) {
    stream = StreamOpen(found, kOpenReadOnly | kOpenNoReport);
    if (stream >= kStreamSlots) stream = kNoStream;
  }
  Status r = 0;
  while (stream != kNoStream && r == 0) {
    // Strings are released after each line, so the string area in use does not grow with the
    // length of the file.
    const uint16_t m = StrMark();
    const DynString line = StreamReadString(stream, kStreamHere, kStreamLine);
    if (StrIsError(line)) {
      // 130 is the end of the data; anything else ends the load with its code.
      if (StrCheck(line) != DiskIO) r = StrCheck(line);
      StrRelease(m);
      break;
    }
    uint16_t f, number;
    DynString text;
    if (ParseLine(line, &f, &number, &text) && f == file && text.length) {
      const uint32_t entry = uint32_t(base) + number;
      const DynString old = EnvGet(kEnvSecUpdRel, uint16_t(entry));
      DynString joined = old.length ? StrConcat(StrConcat(old, StrMake(";", 1)), text) : text;
      if (entry >= kEnvItems)
        r = STROUTBOUND;
      else if (StrIsError(joined))
        r = StrCheck(joined);
      else
        r = EnvSet(kEnvSecUpdRel, uint16_t(entry), joined);
    }
    StrRelease(m);
  }
  if (stream != kNoStream) StreamClose(stream);
  StrRelease(mark);
  if (r) {
    // Entries left from a failed load would count as part of the range of a file with a lower
    // base, since EntriesEnd sees no base at their start.
    EnvPopTo(kEnvSecUpdRel, base);
    return ErrorRecord(1, ModDataFile, r, r);
  }
  c->relation_base = base;
  return 0;
}

DynString UpdateRelationsText(uint16_t file, DynString list) {
  if (file < 1 || file > FileCount()) return kEmpty;
  const uint16_t base = DataFileCtrlOf(file)->relation_base;
  if (base == kNoRelationBase) return kEmpty;
  if (StrIsError(list)) return list;
  const uint16_t mark = StrMark();
  bool plain = true;
  for (uint16_t i = 0; i < list.length && plain; ++i)
    plain = Digit(list.data[i]) || list.data[i] == ',' || list.data[i] == ' ';
  DynString numbers = list;
  if (!plain) {
    numbers = EvaluateText(list);
    if (StrIsError(numbers)) {
      StrRelease(mark);
      return numbers;
    }
  }
  const uint16_t end = EntriesEnd(file, base);
  // Only the first own elements of seen are cleared; the loop tests n against own before it reads
  // seen[n].
  const uint16_t own = end > base ? uint16_t(end - base) : 0;
  uint8_t seen[kEnvItems];
  std::memset(seen, 0, own);
  DynString out = kEmpty;
  const uint16_t count = ListCount(numbers, ',');
  // Pass 0 stands for relation 0 and takes no list item, so that relation is included even when
  // the list is empty.
  for (uint16_t i = 0; i <= count; ++i) {
    uint32_t n = 0;
    if (i > 0) {
      const DynString item = StrTrim(ListField(numbers, ',', i), 3);
      if (StrIsError(item) || item.length == 0) continue;
      bool digits = true;
      for (uint16_t j = 0; j < item.length && digits; ++j) {
        digits = Digit(item.data[j]);
        n = n * 10 + uint32_t(item.data[j] - '0');
        // Stopping above 65,535 keeps n from overflowing on a long run of digits: "70000" is
        // dropped at its fifth digit.
        if (n > 0xFFFF) digits = false;
      }
      if (!digits) continue;
    }
    // With own = 3 and the list "2,2,7", entries 0 and 2 are taken: the second 2 is already seen
    // and 7 is past the file's range.
    if (n >= own || seen[n]) continue;
    seen[n] = 1;
    const DynString entry = EnvGet(kEnvSecUpdRel, uint16_t(base + n));
    if (entry.length == 0) continue;
    out = out.length ? StrConcat(StrConcat(out, StrMake(";", 1)), entry) : StrCopy(entry);
    if (StrIsError(out)) {
      StrRelease(mark);
      return out;
    }
  }
  if (out.length == 0) {
    StrRelease(mark);
    return kEmpty;
  }
  return StrKeep(mark, out);
}

Status UpdateRelationsRelease(uint16_t file, uint16_t count) {
  (void)file;  // every file whose entries go is concerned, this one included
  if (Status r = EnvPopTo(kEnvSecUpdRel, count)) return r;
  for (uint16_t g = 1; g <= FileCount(); ++g) {
    DataFileCtrl* c = DataFileCtrlOf(g);
    // A base equal to count has no entry left behind it, so it is unset too. After a cut to 12, a
    // base of 12 goes and a base of 5 stays.
    if (c->relation_base != kNoRelationBase && c->relation_base >= count)
      c->relation_base = kNoRelationBase;
  }
  return 0;
}

Status RecordStore(uint16_t flags, uint16_t file, DynString list, DynString key_check) {
  file = FileResolve(file);
  if (Status r = FileCheck(file, kAnyField)) return r;
  const uint16_t mark = StrMark();
  auto done = [&](Status s) {
    StrRelease(mark);
    return s;
  };
  // The operations share bits (0x700 contains 0x500), so op is compared as a whole value.
  // kStoreNew or kStoreOld alone matches no write and only runs relations.
  const uint16_t op = flags & kStoreOperation;
  DynString image = RecordImage(file, kImageWork);
  if (StrIsError(image)) return done(StrCheck(image));

  if (flags & kStoreKeyCheck) {
    const DynString key1 = KeyValue(file, 1, image);
    if (StrIsError(key1)) return done(StrCheck(key1));
    if (AllBlank(key1)) return done(kStoreKeyBlank);
    if (!StrIsError(key_check) && !AllBlank(key_check)) {
      const DynString real = StrCopy(image);
      if (StrIsError(real)) return done(StrCheck(real));
      // The image is blanked in place and put back before on_blank is tested, so a failing
      // expression does not leave it blank. A key check that ignores the record gives the same
      // text twice and therefore ends with 1.
      std::memset(image.data, ' ', image.length);
      const DynString on_blank = EvaluateText(key_check);
      std::memcpy(image.data, real.data, image.length);
      if (StrIsError(on_blank)) return done(StrCheck(on_blank));
      const DynString on_real = EvaluateText(key_check);
      if (StrIsError(on_real)) return done(StrCheck(on_real));
      if (Same(on_blank, on_real)) return done(kStoreKeyBlank);
    }
    if (op == kStoreAdd && !SysIntTest(kSysUpStat, kUpDuplicates)) {
      const Status st = DataFileLookup(file, 1, key1, 0);
      if (st >= kFirstError) return done(st);
      if (st == kPosFound) return done(kStoreBadKey);
    }
  }

  Status written = 0;
  if (op == kStoreAdd) {
    written = DataFileAdd(file);
  } else if (op == kStoreRewrite) {
    written = DataFileRewrite(file);
    if (written == kPosEnd) return done(written);  // no current record: nothing written
  }
  // A status below kFirstError does not stop the store; it is kept in written and returned after
  // the relations have run.
  if (written >= kFirstError) return done(written);

  DynString text = kEmpty;
  if (!(flags & kStoreNoRelations)) {
    // An addition or rewrite is already done here, so an error in the list is returned with the
    // record written. A deletion is still to come.
    text = UpdateRelationsText(file, list);
    if (StrIsError(text)) return done(StrCheck(text));
  }

  if (flags & kStoreOld) {
    if (op == kStoreDelete) {
      // Deleting before the statements run means that a missing current record leaves the other
      // files unadjusted.
      const Status d = DataFileDelete(file, 0);
      if (d >= kFirstError || d == kPosEnd) return done(d);
    }
    if (text.length) {
      // The old record is image 2 (as read); image 1 is put back afterwards.
      image = RecordImage(file, kImageWork);
      if (StrIsError(image)) return done(StrCheck(image));
      const bool old_image = SysIntTest(kSysUpStat, kUpOldRecord) != 0;
      DynString now = kEmpty;
      if (old_image) {
        // RecordCopy overwrites image 1, so the new record is kept aside for the kStoreNew step.
        now = StrCopy(image);
        if (StrIsError(now)) return done(StrCheck(now));
        RecordCopy(file, kCopyReadToWork);
      }
      const Status r = RunRelations(text, -1);
      if (old_image) {
        // The image is fetched again because statements have run since, and r is tested only after
        // the restore, so a failed statement also gets image 1 back.
        image = RecordImage(file, kImageWork);
        if (!StrIsError(image) && image.length == now.length)
          std::memcpy(image.data, now.data, now.length);
      }
      if (r >= kFirstError) return done(r);
    }
  }
  if ((flags & kStoreNew) && text.length) {
    // For statements that add _SGN times a quantity, a rewrite from 5 to 8 with _UPSTAT 0x01 set
    // applies -5 above and +8 here, a net change of +3.
    const Status r = RunRelations(text, 1);
    if (r >= kFirstError) return done(r);
  }
  return done(written);
}

}  // namespace tl
