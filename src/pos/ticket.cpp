// Tickets: finishing, numbering, saving, the registry entry, printing, the
// drawer, the seller, "C", deleting the last ticket and ticket maintenance.
// See ticket.h for the states and the invariants.
#include "pos/ticket.h"

#include <cstdio>
#include <string>

#include "app/errors.h"
#include "app/messages.h"
#include "app/msgbox.h"
#include "core/list.h"
#include "core/num.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/docjournal.h"
#include "data/document.h"
#include "data/lock.h"
#include "data/stream.h"
#include "devices/device.h"
#include "devices/printdoc.h"
#include "lang/var.h"
#include "platform/fs.h"
#include "screens/accept.h"
#include "screens/capture.h"
#include "screens/document.h"
#include "screens/screen.h"
#include "screens/scrwin.h"
#include "ui/picklist.h"

namespace tl {
namespace {

// The sales screen's ticket and window (PosTicketAttach).
struct TicketState {
  Grid* ticket = nullptr;
  Hwnd window = 0;
};
TicketState g_ticket;

// Message 1015's fourth field names the sellers variable (its fourth part).
constexpr const char* kMsgSellerDef = "1015";
constexpr uint16_t kSellerField = 4;
constexpr uint16_t kSellerPart = 4;

uint16_t TicketFile() { return uint16_t(SysInt(kSysCurFil)); }

bool Maintenance() { return SysIntTest(kSysUser03, uint16_t(kPosFlagMaintenance)) != 0; }

// Field 1's colour slot, repainted.
void Field1Colour(int colour) {
  if (!g_ticket.window) return;
  ControlColour(g_ticket.window, kPosField1Control, colour);
  if (Hwnd c = WsGetDlgItem(g_ticket.window, kPosField1Control)) WsInvalidate(c);
}

// The value of a string variable, as a view of the newest string (kept by the
// caller's mark); empty when it does not exist or cannot be read.
DynString VarText(const char* name) {
  if (VarGet(StrFromZ(name)) != 0) return StrMake("", 0);
  return StrNewest();
}

// The last ticket of file: key 1 begins with the number, so its last entry
// is the highest number. The move's status.
Status LastTicket(uint16_t file) {
  if (Status r = DataFileSetKey(file, 1)) return r;
  return DataFileMove(file, kMoveLast);
}

// Field 1 of the current record of file as a whole number (0 when blank).
int64_t NumberOfRecord(uint16_t file) {
  uint16_t m = StrMark();
  DynString v = FieldGet(file, 1, kImageWork);
  int64_t n = StrIsError(v) ? 0 : NumFromText(StrTrim(v, 3));
  StrRelease(m);
  for (int16_t p = SysInt(kSysPrecis); p > 0; --p) n /= 10;
  return n;
}

// Step 3.1: the next number after the last ticket on file goes into field 1
// of the header image. _IER is set to 2 first.
Status NumberTicket(uint16_t file) {
  SysIntSet(kSysIer, 2);
  Status st = LastTicket(file);
  if (st >= kFirstError) return st;
  // On an empty file the move cleared the images: the first ticket is 1.
  const int64_t next = (st == kPosFound ? NumberOfRecord(file) : 0) + 1;
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(next));
  uint16_t m = StrMark();
  Status r = FieldSet(file, 1, StrMake(digits, uint16_t(n)));
  StrRelease(m);
  return r;
}

// Reads the header of the document whose fields are in image 1 (key 1 by
// its prefix). 0, or 127 when it is not there, or the read's error.
Status ReadHeaderAgain(uint16_t file) {
  uint16_t m = StrMark();
  DynString key = DocumentKeyOf(file, 1, kNoLine);
  Status st = StrIsError(key) ? StrCheck(key) : DataFileFind(file, 1, key, 0);
  StrRelease(m);
  if (st >= kFirstError) return st;
  return st == kPosFound ? 0 : Status(OutOfData);
}

// Empties every field of the current screen, then computes field 1 again.
Status ClearFields() {
  ScreenLevel* lv = ScreenLevelCurrent();
  Screen* s = lv ? ScreenGet(lv->screen) : nullptr;
  if (!s) return 0;
  for (uint16_t f = 1; f <= s->field_count; ++f)
    if (Status r = SetFieldText(f, StrMake("", 0))) return r;
  return RefreshFields(kMaskAssign, 1, 1);
}

}  // namespace

Status PosRegistryAppend(DynString document) {
  uint16_t m = StrMark();
  DocumentParams p{};
  p.device = StrFromZ(kPosRegistryScratchDevice);
  p.document = document;
  Status r = DocumentPrint(p, kNoStream, nullptr);
  StrRelease(m);
  if (r) return r;
  // The entry, read back whole (it is a line or two).
  std::string entry;
  if (FILE* in = FsOpen(kPosRegistryScratch, "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0 && entry.size() < kPosRegistryEntryMax)
      entry.append(buf, n);
    std::fclose(in);
  }
  if (entry.empty() || entry.size() > kPosRegistryEntryMax) {
    ErrorContext(DISKREADERROR, StrFromZ(kPosRegistryScratch), false);
    return ErrorRecord(1, ModDevices, DISKREADERROR, DISKREADERROR);
  }
  // An entry torn by an earlier kill must not swallow this one.
  const int64_t size = FsFileSize(kPosRegistryFile);
  if (size > 0) {
    if (FILE* in = FsOpen(kPosRegistryFile, "rb")) {
      char last = '\n';
      if (std::fseek(in, -1, SEEK_END) == 0 && std::fread(&last, 1, 1, in) == 1 && last != '\n')
        entry.insert(0, "\r\n");
      std::fclose(in);
    }
  }
  // One write at the end of the file: all of the entry, or (killed) none.
  FILE* out = FsOpen(kPosRegistryFile, "ab");
  bool ok = out && std::setvbuf(out, nullptr, _IOFBF, entry.size() + 1) == 0 &&
            std::fwrite(entry.data(), 1, entry.size(), out) == entry.size();
  // On the disk before the receipt prints: a power cut must not leave a
  // printed ticket out of the registry.
  ok = out && std::fflush(out) == 0 && FsSync(out) == 0 && ok;
  if (out) ok = std::fclose(out) == 0 && ok;
  FsRemove(kPosRegistryScratch);
  if (!ok) {
    ErrorContext(DISKWRITERROR, StrFromZ(kPosRegistryFile), false);
    return ErrorRecord(1, ModDevices, DISKWRITERROR, DISKWRITERROR);
  }
  return 0;
}

void PosTicketAttach(Grid* ticket, Hwnd window) {
  g_ticket.ticket = ticket;
  g_ticket.window = window;
}

Grid* PosTicketGrid() { return g_ticket.ticket; }

Status PosChooseSeller() {
  uint16_t m = StrMark();
  // The sellers variable: fourth part of the fourth field of message 1015.
  DynString def = MsgText(kMsgSellerDef);
  DynString field = ListField(def, ',', kSellerField);
  DynString name = StrIsError(field) ? field : ListField(field, ':', kSellerPart);
  DynString sellers = StrMake("", 0);
  if (!StrIsError(name) && name.length && VarGet(StrTrim(name, 3)) == 0)
    sellers = StrTrim(StrNewest(), 3);
  DynString chosen = StrMake("", 0);
  Status r = 0;
  const uint16_t count = sellers.length ? ListCount(sellers, ',') : 0;
  if (count == 1) {
    chosen = StrTrim(sellers, 3);
  } else if (count >= 2) {
    const uint16_t n = PickList(MsgText("1008"), sellers, kPickOwnWindow | kPickListForm);
    PickListClose();
    if (n == 0 || n == kPickNothing) {
      r = UserCanceled;
    } else {
      chosen = StrUnquote(StrTrim(ListField(sellers, ',', n), 3));
    }
  }
  if (StrIsError(chosen)) chosen = StrMake("", 0);
  Status v = VarSet(StrFromZ("SELLER$"), chosen);
  StrRelease(m);
  return r ? r : v;
}

DynString PosTicketKey(uint16_t file, DynString number) {
  uint16_t m = StrMark();
  // The number may be a view of the image about to be cleared.
  number = StrCopy(StrTrim(number, 3));
  Status r = StrIsError(number) ? StrCheck(number) : RecordClear(file);
  if (r == 0) r = FieldSet(file, 1, number);
  if (r) {
    StrRelease(m);
    return StrError(r);
  }
  return StrKeep(m, DocumentKeyOf(file, 1, kNoLine));
}

Status PosPrintTicket(uint16_t file, DynString number, DynString doc) {
  uint16_t m = StrMark();
  DynString key = PosTicketKey(file, number);
  Status st = StrIsError(key) ? StrCheck(key) : DataFileFind(file, 1, key, 0);
  if (st != kPosFound) {
    StrRelease(m);
    return st >= kFirstError ? st : Status(OutOfData);
  }
  DocumentParams p{};
  p.device = DeviceDocumentSplit(doc, 1);
  p.document = DeviceDocumentSplit(doc, 2);
  p.settings = ScreenParam(kParDocSets, 0);
  if (StrIsError(p.settings)) p.settings = StrMake("", 0);
  Status r = StrIsError(p.device) ? StrCheck(p.device)
             : StrIsError(p.document) ? StrCheck(p.document)
                                      : DocumentPrint(p, kNoStream, nullptr);
  StrRelease(m);
  return r;
}

void PosOpenDrawer(DynString doc) {
  uint16_t m = StrMark();
  DynString bytes = VarText("OPDRW$");
  if (bytes.length) {
    // The value was taken before the device part is worked out, which may
    // evaluate variables; keep it.
    DynString device = DeviceDocumentSplit(doc, 1);
    Device dev{};
    if (!StrIsError(device) && DeviceOpen(device, &dev) == 0) {
      DeviceSend(&dev, bytes);
      DeviceClose(&dev);
    }
  }
  StrRelease(m);
}

Status PosFinishTicket(Grid* ticket, int print) {
  if (!ticket) return ErrorRecord(1, ModScreens, ScreenStructErr, ScreenStructErr);
  const bool lines = ticket->rows_used > 0;
  // 1. The seller, for a printed ticket.
  if (lines && print == 1 && PosChooseSeller() != 0) return 0;
  uint16_t m = StrMark();
  // 2. DOC$ (device and document of the printout).
  DynString doc = ScreenParam(kParDoc, 0);
  if (StrIsError(doc)) doc = StrMake("", 0);
  const uint16_t file = TicketFile();
  Status r = 0;
  if (lines) {
    // 3. Number, save, read back, register, print. Several tills share the
    // ticket file: the number is taken under the lock that covers the save
    // (the save sees it held here and does not take it again), from the
    // index as the last save left it, so no other till's ticket can be
    // between the two. The registry entry is made under it too (its scratch
    // file is shared by the tills of the folder); the printer, which may be
    // slow, is not waited for under it.
    FileLock lock;
    r = FileLockWait(file, &lock, kDocJournalLockWaitMs);
    if (r == 0) r = DataFileRefresh(file);
    if (r == 0 && !Maintenance()) r = NumberTicket(file);
    if (r == 0) r = DocumentSave(ticket);
    if (r == 0) r = ReadHeaderAgain(file);
    if (r == 0) r = PosRegistryAppend(StrFromZ(kPosRegistryDoc));
    FileLockRelease(&lock);
    if (r == 0 && print == 1) {
      DynString number = FieldGet(file, 1, kImageWork);
      r = StrIsError(number) ? StrCheck(number) : PosPrintTicket(file, number, doc);
    }
  } else if (print == 1) {
    // 4. An empty ticket: reprint the last one.
    Status st = LastTicket(file);
    if (st >= kFirstError) {
      r = st;
    } else if (st == kPosFound) {
      DynString number = FieldGet(file, 1, kImageWork);
      r = StrIsError(number) ? StrCheck(number) : PosPrintTicket(file, number, doc);
    }
  }
  // 5. The drawer: CTA, or an empty ticket; not after a failed step.
  if (r == 0 && (!lines || print == 0)) PosOpenDrawer(doc);
  StrRelease(m);
  // 6. The next sale.
  if (lines && r == 0) r = PosClearKey();
  return r;
}

Status PosClearKey() {
  Grid* g = g_ticket.ticket;
  Status r = 0;
  if (g && g->rows_used > 0) {
    r = RefreshFields(kMaskClear, 1, -1);
    GridClear(g);
    // The fields of the sales screen are bound to no file, so the refresh
    // leaves the last item and the old total on display: they are emptied,
    // and the total (field 1) computed again over the empty ticket.
    if (r < kFirstError) r = ClearFields();
  } else {
    r = PosDeleteLastTicket();
  }
  if (Maintenance()) {
    SysIntFlag(kSysUser03, uint16_t(kPosFlagMaintenance), false);
    Field1Colour(kPosField1Colour);
  }
  return r;
}

Status PosDeleteLastTicket() {
  const uint16_t file = TicketFile();
  uint16_t m = StrMark();
  // The images are put back after the deletion (the screen may be showing
  // them).
  DataFileState saved;
  Status r = DataFileStateSave(file, &saved);
  if (r) {
    StrRelease(m);
    return ErrorBox(r);
  }
  Status st = LastTicket(file);
  if (st != kPosFound) {
    DataFileStateRestore(&saved);
    StrRelease(m);
    return ErrorBox(st >= kFirstError ? st : Status(OutOfData));
  }
  DynString key = DocumentKeyOf(file, 1, kNoLine);
  DynString shown = StrIsError(key) ? key : StrTrim(key, 3);
  DynString question = MsgFormat(255, MsgText("1012"), {shown});
  if (StrIsError(key)) {
    r = StrCheck(key);
  } else if (AskYesNo(question) == 1) {
    r = DocumentDeleteLines(file, key, DocumentRelationList());
    if (r < kFirstError) r = DataFileFlush(file, r);
  }
  DataFileStateRestore(&saved);
  StrRelease(m);
  if (r >= kFirstError) ErrorBox(r);
  return r;
}

Status PosTicketLoad(DynString number) {
  Grid* g = g_ticket.ticket;
  if (!g) return ErrorRecord(1, ModScreens, ScreenStructErr, ScreenStructErr);
  const uint16_t file = TicketFile();
  uint16_t m = StrMark();
  DynString key = PosTicketKey(file, number);
  Status r = StrIsError(key) ? StrCheck(key) : DataFileFind(file, 1, key, 0);
  if (r == kPosFound) {
    GridClear(g);
    // Lines from the header's key (image 1 holds the header).
    r = DocumentLinesLoad(g, StrMake("", 0), StrMake("", 0));
    // The header back in the images: it is what the save starts from.
    if (r < kFirstError) r = DataFileFind(file, 1, key, 0);
    if (r == kPosFound) r = 0;
  } else if (r < kFirstError) {
    r = OutOfData;
  }
  StrRelease(m);
  if (r) return r;
  SysIntFlag(kSysUser03, uint16_t(kPosFlagMaintenance), true);
  Field1Colour(kPosField1MaintColour);
  return RefreshFields(kMaskPut, 1, -1);
}

Status PosTicketMaintenance() {
  uint16_t m = StrMark();
  CaptureResult c = AskPopup(StrMake("", 0), MsgText("1014"));
  Status r = c.status;
  if (r == 0) {
    DynString values = StrMake(c.values.data(), uint16_t(c.values.size()));
    DynString number = StrUnquote(StrTrim(ListField(values, ',', 1), 3));
    r = StrIsError(number) ? StrCheck(number) : PosTicketLoad(number);
    if (r == OutOfData) ErrorBox(r);
  }
  StrRelease(m);
  return r;
}

}  // namespace tl
