// The cash close and the period close. See close.h for the steps.
#include "pos/close.h"

#include "app/errors.h"
#include "app/messages.h"
#include "app/msgbox.h"
#include "core/status.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/fileset.h"
#include "data/recordstore.h"
#include "data/stream.h"
#include "devices/device.h"
#include "devices/printdoc.h"
#include "lang/expr.h"
#include "lang/var.h"
#include "platform/fs.h"
#include "pos/archive.h"
#include "pos/ticket.h"
#include "screens/screen.h"

namespace tl {
namespace {

constexpr const char* kItems = "articulos";
constexpr const char* kCash = "caja";
// The limit string that lets a print run from the current record to the end.
constexpr char kAllRecords[] = "\xFF";

uint16_t FileOf(const char* name) { return FileByReference(StrFromZ(name)); }

void MakeCurrent(uint16_t file) { SysIntSet(kSysCurFil, int16_t(file)); }

// A screen parameter as text (empty when missing).
DynString Param(int n) {
  DynString v = ScreenParam(n, 0);
  return StrIsError(v) ? StrMake("", 0) : v;
}

bool Continue() { return AskYesNo(MsgText("0039")) == 1; }

// Prints document on device over the current file from its current record.
Status PrintOver(DynString device, DynString document, DynString settings, DynString condition) {
  DocumentParams p{};
  p.device = device;
  p.document = document;
  p.settings = settings;
  p.condition = condition;
  p.limits = StrMake(kAllRecords, 1);
  return DocumentPrint(p, kNoStream, nullptr);
}

// Removes a file that has been archived; a file already gone is fine.
Status RemoveFile(DynString path) {
  if (StrIsError(path)) return StrCheck(path);
  if (FsExists(StrView(path)) && FsRemove(StrView(path)) != 0) {
    ErrorContext(DISKWRITERROR, path, false);
    return ErrorRecord(1, ModDataFile, DISKWRITERROR, DISKWRITERROR);
  }
  return 0;
}

// With the data files closed: archives file's data and index, then deletes
// them (never without the copy).
Status ArchiveAndDelete(PosArchive* a, uint16_t file) {
  Status r = PosArchiveDataFile(a, file);
  for (uint16_t kind : {kNameData, kNameIndex}) {
    if (r) break;
    uint16_t m = StrMark();
    r = RemoveFile(DataFileName(file, kind));
    StrRelease(m);
  }
  return r;
}

// The data files closed ("RESTORE"), file archived and deleted, the screen's
// set opened again (OPEN$). The first error; an open result under 128 is 0.
Status EmptyDataFile(PosArchive* a, uint16_t file) {
  uint16_t m = StrMark();
  // Closing a file forgets its update relations: those loaded now (the
  // ticket file's, which lower the stock) are loaded again after the reopen.
  bool related[kMaxFiles + 1] = {};
  for (uint16_t f = 1; f <= FileCount() && f <= kMaxFiles; ++f) {
    DynString text = UpdateRelationsText(f, StrMake("", 0));
    related[f] = !StrIsError(text) && text.length > 0;
  }
  Status r = FileSetOpen(StrFromZ("RESTORE"));
  if (r < kFirstError) {
    r = ArchiveAndDelete(a, file);
    // Opened again even when the deletion failed, so the shop can go on.
    Status o = FileSetOpen(Param(kParOpen));
    if (r == 0 && o >= kFirstError) r = o;
    for (uint16_t f = 1; f <= FileCount() && f <= kMaxFiles && o < kFirstError; ++f)
      if (related[f] && DataFileMode(f)) {
        Status u = UpdateRelationsLoad(f, StrMake("", 0));
        if (r == 0 && u >= kFirstError) r = u;
      }
  }
  StrRelease(m);
  return r < kFirstError ? 0 : r;
}

// Step 4.2's end: every item rewritten through WR_EXP$.
Status RewriteItems(uint16_t items) {
  uint16_t m = StrMark();
  DynString expression = Param(kParWrExp);
  Status r = 0;
  for (Status st = DataFileMove(items, kMoveFirst); st == kPosFound && r == 0;
       st = DataFileMove(items, kMoveNext)) {
    r = EvaluateStatement(expression);
    if (r == 0) r = DataFileRewrite(items);
    if (r < kFirstError) r = 0;
  }
  if (r == 0) r = DataFileFlush(items, 0);
  StrRelease(m);
  return r < kFirstError ? 0 : r;
}

Status SetPer(int value) {
  return EvaluateStatement(StrFromZ(value ? "PER=1" : "PER=0"));
}

// Step 4.4: the registry footer, the registry printed, and on "Continue?"
// the registry archived and deleted.
Status PrintRegistry(PosArchive* a, uint16_t tickets) {
  if (AskYesNo(MsgText("1011")) != 1) return 0;
  uint16_t m = StrMark();
  MakeCurrent(0);
  Status r = PosRegistryAppend(StrFromZ(kPosRegistryFoot));
  if (r == 0) r = PrintFile(DeviceDocumentSplit(Param(kParDocName), 1), StrFromZ(kPosRegistryFile));
  if (r == 0) {
    MakeCurrent(tickets);
    if (Continue()) {
      r = PosArchiveFile(a, StrFromZ(kPosRegistryFile));
      if (r == 0) r = RemoveFile(StrFromZ(kPosRegistryFile));
    }
  }
  MakeCurrent(tickets);
  StrRelease(m);
  return r;
}

// Step 4.5: the history of the cash records, and on "Continue?" the cash
// file archived and emptied. Its error is shown by PosCashClose (once).
Status PrintHistory(PosArchive* a, uint16_t cash, uint16_t previous) {
  Status st = DataFileMove(cash, kMoveFirst);
  if (st != kPosFound) return st >= kFirstError ? st : Status(OutOfData);
  uint16_t m = StrMark();
  MakeCurrent(cash);
  Status r = PrintOver(DeviceDocumentSplit(Param(kParDocName), 1), StrFromZ("TLHISTOR.PDC"),
                       StrMake("", 0), StrMake("", 0));
  if (r == 0 && Continue()) r = EmptyDataFile(a, cash);
  MakeCurrent(previous);
  StrRelease(m);
  return r;
}

}  // namespace

Status PosClose(int kind, int period) {
  const uint16_t items = FileOf(kItems);
  const uint16_t cash = FileOf(kCash);
  const uint16_t tickets = uint16_t(SysInt(kSysCurFil));
  if (!items || !cash || !tickets) return ErrorRecord(1, ModDataFile, DATAOUTBOUND, DATAOUTBOUND);
  uint16_t m = StrMark();
  // 1. The items current, the close's flags.
  MakeCurrent(items);
  SysIntFlag(kSysUser03, uint16_t(kPosFlagPeriodClose), period != 0);
  Status r = SetPer(kind);
  // 2. The closing report over every item, the last ticket read (its number
  //    is the count of tickets).
  if (r == 0) {
    if (DataFileMove(items, kMoveFirst) == kPosFound && DataFileMove(tickets, kMoveLast) == kPosFound) {
      DynString docname = Param(kParDocName);
      r = PrintOver(DeviceDocumentSplit(docname, 1), DeviceDocumentSplit(docname, 2),
                    Param(kParDocSets), Param(kParCond));
    } else {
      r = OutOfData;
    }
  }
  // 3.
  MakeCurrent(tickets);
  if (r || !Continue()) {
    StrRelease(m);
    return r;
  }
  // 4.1 The cash record, on disk before anything is deleted.
  PosArchive archive;
  r = DataFileAdd(cash);
  if (r < kFirstError) r = DataFileFlush(cash, 0);
  // 4.2 The ticket file emptied (archived first), the items' counters.
  if (r < kFirstError) r = EmptyDataFile(&archive, tickets);
  if (r < kFirstError) r = RewriteItems(items);
  // 4.3
  SetPer(0);
  if (r >= kFirstError) {
    StrRelease(m);
    return r;
  }
  r = 0;
  // 4.4 / 4.5
  if (SysIntTest(kSysUser03, uint16_t(kPosFlagPeriodClose)))
    r = PrintRegistry(&archive, tickets);
  else
    r = PrintHistory(&archive, cash, tickets);
  StrRelease(m);
  return r;
}

Status PosCashClose() {
  const uint16_t items = FileOf(kItems);
  const uint16_t tickets = uint16_t(SysInt(kSysCurFil));
  const bool have = items && DataFileCount(items) > 0 && tickets && DataFileCount(tickets) > 0;
  if (!have) return ErrorBox(OutOfData);
  Status r = PosClose(0, 0);
  if (r >= UserCanceled) ErrorBox(r);
  return r;
}

Status PosPeriodClose() {
  Status r = PosClose(1, 1);
  if (r == 0) {
    uint16_t m = StrMark();
    InfoBox(StrMake("", 0), MsgText("0005"));
    StrRelease(m);
  } else {
    ErrorBox(r);
  }
  return r;
}

}  // namespace tl
