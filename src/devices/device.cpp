// Devices: device strings, kinds, the print head and the device operations.
// See device.h for the states and invariants; the drivers are in
// devicedrivers.cpp, the byte conversions in printer.cpp.
//
// The head model, as the operations keep it:
//   - A print that does not fit the rest of the line (width set, head left
//     of the last column) is cut at the width; each piece is printed alone.
//   - Only what the driver took moves the head: every CR LF is a new line,
//     every other byte a column (control codes included, as they were passed
//     in); a byte past the width goes on the next line (the printer wraps by
//     itself), and a line filled exactly to the width gets its CR LF.
//   - A new line past the page length starts the next page at line 1. No
//     form feed is ever sent: pages are made of line ends.
#include "devices/device.h"

#include <cstring>
#include <string_view>

#include "app/cmdline.h"
#include "app/errors.h"
#include "app/messages.h"
#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/stream.h"
#include "devices/printdoc.h"
#include "devices/printer.h"
#include "format/clock.h"
#include "lang/var.h"

namespace tl {
namespace {

// ORDER DEVOPTIONS: the options that end NAME.
constexpr const char* kOptionMarks[] = {"/LP", "/WD", "/ST", "/VW"};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// NAME of a device string: the text before the first option mark, trimmed;
// "CON" when empty.
std::string_view NameOf(DynString device_string) {
  std::string_view s = StrView(device_string);
  size_t cut = s.size();
  for (const char* mark : kOptionMarks) cut = std::min(cut, s.find(mark));
  std::string_view name = Trim(s.substr(0, cut));
  return name.empty() ? std::string_view("CON") : name;
}

DynString View(std::string_view s) {
  return StrMake(s.data(), uint16_t(s.size() > kStrMax ? kStrMax : s.size()));
}

// A numeric option: its value (0..65535), or def when absent.
uint16_t NumberOption(DynString text, const char* name, uint16_t def) {
  uint16_t m = StrMark();
  uint16_t v = def;
  if (KeyValueExists(text, StrFromZ(name)) == 0) {
    int16_t n = StrToInt(KeyValueClean(text, StrFromZ(name)));
    v = n < 0 ? 0 : uint16_t(n);
  }
  StrRelease(m);
  return v;
}

// VW: yes when the value starts with a letter of the first field of "0011".
uint8_t ViewOption(DynString text) {
  uint16_t m = StrMark();
  uint8_t v = 0;
  DynString value = KeyValueClean(text, StrFromZ("VW"));
  if (!StrIsError(value) && value.length) {
    DynString yes = ListField(MsgText("0011"), ',', 1);
    v = StrFindChar(yes, 0, value.data[0], true) != kNotFound ? 1 : 0;
  }
  StrRelease(m);
  return v;
}

// The MODE option is PRNTOFILE.
bool PrintToFile() {
  uint16_t m = StrMark();
  DynString mode = CmdOption(kOptMode);
  bool yes = EqualNoCase(StrView(mode), "PRNTOFILE");
  StrRelease(m);
  return yes;
}

uint16_t ModelOf(std::string_view name) {
  static constexpr const char* kModels[] = {"LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6"};
  for (uint16_t i = 0; i < 6; ++i)
    if (name == kModels[i]) return uint16_t(i + 1);
  return 0;
}

// The kind before the spooler and the print dialog are considered.
uint8_t BaseKind(std::string_view name) {
  std::string_view word = name.substr(0, name.find(' '));
  if (word == "CON") return kDevReport;
  std::string_view base = name;
  while (!base.empty() && uint8_t(base.back()) < ':') base.remove_suffix(1);
  if (base == "LPT" || base == "lp" || base == "usb") return kDevFile | kDevPort | kDevControl;
  if (name.size() >= 5 && name.substr(0, 3) == "COM" && name[4] == ':')
    return PrintToFile() ? uint8_t(kDevFile | kDevControl) : uint8_t(kDevSerial | kDevControl);
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && EqualNoCase(name.substr(dot + 1), "PDF")) return kDevPdf;
  return kDevFile;
}

uint32_t TimeOfDayMs() {
  ClockTime t = ClockNow();
  return uint32_t((t.hour * 3600 + t.minute * 60 + t.second) * 1000);
}

// Records a device error with a context text; returns code.
Status Fail(Device* dev, Status code, DynString context) {
  dev->result = code;
  ErrorRecord(1, ModDevices, code, code);
  return ErrorContext(code, context, true);
}

Status FailNamed(Device* dev, Status code, const char* context) {
  return Fail(dev, code, StrFromZ(context));
}

bool IsOpen(const Device* dev) { return (dev->kind & kDevOpenBit) && dev->handle != kNoHandle; }

// Writes bytes that move no head (mode sequences).
Status WriteRaw(Device* dev, DynString bytes) {
  if (!bytes.length) return 0;
  const DeviceDriver* d = DeviceDriverGet(DeviceDriverOf(dev->kind));
  if (!d || !d->write) return FEATUREREMOVED;
  return d->write(dev, bytes.data, bytes.length);
}

// The switch-off sequences (odd slots 1, 3, 5, 7, 9), in order.
Status SwitchOff(Device* dev) {
  for (uint16_t slot = 1; slot < 10; slot += 2)
    if (Status st = WriteRaw(dev, PrinterSlot(dev->model, slot))) return st;
  return 0;
}

void NewLine(PrintHead* h, uint16_t page_length) {
  h->line = h->line == 0xFFFF ? h->line : uint16_t(h->line + 1);
  h->column = 1;
  if (page_length && h->line > page_length) {
    h->page = h->page == 0xFFFF ? h->page : uint16_t(h->page + 1);
    h->line = 1;
  }
}

void Advance(Device* dev, DynString text) {
  PrintHead& h = dev->head;
  for (uint16_t i = 0; i < text.length; ++i) {
    if (text.data[i] == '\r' && i + 1 < text.length && text.data[i + 1] == '\n') {
      NewLine(&h, dev->page_length);
      ++i;
      continue;
    }
    if (dev->width && h.column > dev->width) NewLine(&h, dev->page_length);
    if (h.column != 0xFFFF) ++h.column;
  }
}

// Prints text that needs no cutting: convert, write, move the head.
Status PrintPiece(Device* dev, DynString text) {
  uint16_t m = StrMark();
  DynString bytes = DeviceConvert(dev->kind, dev->model, text);
  if (StrIsError(bytes)) {
    StrRelease(m);
    return Fail(dev, bytes.length, View(StrView(StrMake(dev->name, dev->name_length))));
  }
  const DeviceDriverKind which = DeviceDriverOf(dev->kind);
  const DeviceDriver* d = DeviceDriverGet(which);
  uint32_t start = TimeOfDayMs();
  Status st = 0;
  if (!d || !d->write)
    st = kNothing;
  else if (bytes.length)
    st = d->write(dev, bytes.data, bytes.length);
  uint32_t took = TimeOfDayMs() - start;
  StrRelease(m);
  if (!d || !d->write)
    return FailNamed(dev, FEATUREREMOVED, which == kDriverPdf ? "Pdf_DevPrint" : DeviceDriverName(which));
  if (st) {
    DevicePublish(dev, false);  // a buffered file may have taken the head back
    return Fail(dev, st, StrMake(dev->name, dev->name_length));
  }
  Advance(dev, text);
  if (dev->width && dev->head.column > dev->width) {
    if (Status e = PrintPiece(dev, StrMake("\r\n", 2))) return e;
  }
  DevicePublish(dev, false);
  // The time of day goes back at midnight: such a print is not timed.
  if (which == kDriverSerial && took > 1000 && took < 86400000u)
    return Fail(dev, DEVICETIMEOUT, StrMake(dev->name, dev->name_length));
  return 0;
}

}  // namespace

uint8_t DeviceKind(DynString name_text) {
  std::string_view name = Trim(StrView(name_text));
  if (name.empty()) name = "CON";
  uint8_t kind = BaseKind(name);
  const bool printer_like = kind == kDevFile || kind == (kDevFile | kDevPort | kDevControl);
  if (printer_like && (uint16_t(SysInt(kSysSysCompat)) & 0x80)) {
    // "WINPRN /LANDSCAPE": options the name keeps belong to the dialog.
    if (name.substr(0, name.find(' ')) == "WINPRN") return kDevDialog;
    const DeviceDriver* spooler = DeviceDriverGet(kDriverSpooler);
    if (spooler && spooler->exists) {
      uint16_t m = StrMark();
      bool exists = spooler->exists(DeviceSubstituteName(View(name)));
      StrRelease(m);
      if (exists) return uint8_t(kDevSpooler | (kind & (kDevControl | kDevPort)));
    }
  }
  return kind;
}

DynString DeviceSubstituteName(DynString name) {
  uint16_t m = StrMark();
  DynString var = StrConcat(name, StrMake("$", 1));
  if (!StrIsError(var) && VarFind(var).index >= 0 && VarGet(var) == 0) {
    DynString value = StrNewest();
    if (value.length) return StrKeep(m, value);
  }
  StrRelease(m);
  return name;
}

Status DeviceOpen(DynString device_string, Device* dev) {
  std::memset(dev, 0, sizeof *dev);
  dev->handle = kNoHandle;
  std::string_view s = StrView(device_string);
  dev->name_length = uint16_t(std::min<size_t>(s.size(), kDeviceNameMax));
  std::memcpy(dev->name, s.data(), dev->name_length);
  dev->name[dev->name_length] = 0;
  DynString kept = StrMake(dev->name, dev->name_length);

  std::string_view name = NameOf(kept);
  uint8_t kind = DeviceKind(View(name));
  dev->kind = uint8_t(kind | kDevOpenBit);
  dev->model = ModelOf(name);
  dev->head = PrintHead{1, 1, 1};
  dev->view = ViewOption(kept);
  dev->st = NumberOption(kept, "ST", 1);
  dev->page_length = NumberOption(kept, "LP", PrinterSlotByte(dev->model, kPrinterSlotPageLength));
  dev->width = NumberOption(kept, "WD", PrinterSlotByte(dev->model, kPrinterSlotWidth));

  const DeviceDriverKind which = DeviceDriverOf(dev->kind);
  const DeviceDriver* d = DeviceDriverGet(which);
  Status st;
  if (!d || !d->open) {
    st = FailNamed(dev, FEATUREREMOVED, which == kDriverPdf ? "Pdf_DevInit" : DeviceDriverName(which));
  } else {
    uint16_t m = StrMark();
    // The spooler is given the printer's own name (LPT1$ may name a queue).
    DynString target = which == kDriverSpooler ? DeviceSubstituteName(View(name)) : View(name);
    st = d->open(dev, target);
    StrRelease(m);
    if (st) {
      dev->handle = kNoHandle;
      dev->result = st;
    } else if ((dev->kind & kDevFile) && (dev->kind & kDevControl) && dev->kind != kDevDialog) {
      // A printer starts from its plain modes.
      if (Status e = SwitchOff(dev)) {
        d->close(dev);
        dev->handle = kNoHandle;
        Fail(dev, e, kept);
      }
    }
  }
  DevicePublish(dev, false);
  return dev->result;
}

Status DevicePrint(Device* dev, DynString text) {
  if (!IsOpen(dev)) return dev->result ? dev->result : FILENOTINIT;
  if (StrIsError(text)) return text.length;
  for (;;) {
    uint16_t crlf = StrFindText(text, StrMake("\r\n", 2), true);
    uint32_t part = crlf == kNotFound ? text.length : crlf;
    uint32_t width = dev->width, column = dev->head.column;
    if (width && column < width && width + 1 < column + part) {
      uint16_t n = uint16_t(width - column + 1);
      if (Status st = PrintPiece(dev, StrMake(text.data, n))) return st;
      text = StrMake(text.data + n, uint16_t(text.length - n));
      continue;
    }
    return PrintPiece(dev, text);
  }
}

Status DeviceSend(Device* dev, DynString bytes) {
  if (!IsOpen(dev)) return dev->result ? dev->result : FILENOTINIT;
  if (StrIsError(bytes)) return bytes.length;
  const DeviceDriverKind which = DeviceDriverOf(dev->kind);
  // What a file holds goes first: the raw bytes follow it in order.
  if (Status st = DeviceFileFlush(dev)) {
    DevicePublish(dev, false);
    return Fail(dev, st, StrMake(dev->name, dev->name_length));
  }
  uint32_t start = TimeOfDayMs();
  Status st = WriteRaw(dev, bytes);
  uint32_t took = TimeOfDayMs() - start;
  if (st == FEATUREREMOVED && !DeviceDriverGet(which))
    return FailNamed(dev, st, which == kDriverPdf ? "Pdf_DevPrint" : DeviceDriverName(which));
  if (st) return Fail(dev, st, StrMake(dev->name, dev->name_length));
  if (which == kDriverSerial && took > 1000 && took < 86400000u)
    return Fail(dev, DEVICETIMEOUT, StrMake(dev->name, dev->name_length));
  return 0;
}

Status DeviceMoveTo(Device* dev, uint16_t line, uint16_t column) {
  if (!IsOpen(dev)) return dev->result ? dev->result : FILENOTINIT;
  const uint16_t lp = dev->page_length, wd = dev->width;
  const DynString crlf = StrMake("\r\n", 2);
  Status st = 0;
  if (lp && line > lp) {
    line = uint16_t(line - lp);
    while (line > lp) line = uint16_t(line - lp);
    column = wd;
  } else if (wd && column > wd) {
    // The next line, the column less the width. The line end is printed
    // here: at the page's last line "the next line" is line 1 of the next
    // page, which a target line number could not tell from this page's.
    column = uint16_t(column - wd);
    while (column > wd) column = uint16_t(column - wd);
    if ((st = DevicePrint(dev, crlf)) != 0) return st;
    line = dev->head.line;
  }
  if (column == 0) return 0;
  // With paging the head only visits lines 1..page length: line 0 would
  // never come round and the line ends would never stop. It is taken as 1.
  if (lp && line == 0) line = 1;
  while (st == 0 && (column < dev->head.column || (lp && dev->head.line != line) ||
                     (!lp && dev->head.line < line)))
    st = DevicePrint(dev, crlf);
  if (st) return st;
  if (column > dev->head.column) {
    uint16_t m = StrMark();
    DynString blanks = StrAlloc(uint16_t(column - dev->head.column), ' ');
    st = StrIsError(blanks) ? Fail(dev, blanks.length, StrMake(dev->name, dev->name_length))
                            : DevicePrint(dev, blanks);
    StrRelease(m);
  }
  return st;
}

Status DeviceEnd(Device* dev) {
  if (!IsOpen(dev)) return dev->result ? dev->result : FILENOTINIT;
  if ((dev->kind & kDevControl) && dev->kind != kDevDialog) {
    if (Status st = WriteRaw(dev, PrinterSlot(dev->model, 1)))
      return Fail(dev, st, StrMake(dev->name, dev->name_length));
  }
  if (Status st = DeviceFileFlush(dev)) {
    DevicePublish(dev, false);
    return Fail(dev, st, StrMake(dev->name, dev->name_length));
  }
  const DeviceDriver* d = DeviceDriverGet(DeviceDriverOf(dev->kind));
  if (d && d->end) {
    if (Status st = d->end(dev)) return Fail(dev, st, StrMake(dev->name, dev->name_length));
  }
  if (dev->kind != kDevDialog && (dev->kind & kDevFile) && !(dev->kind & kDevPort) && dev->view)
    return FailNamed(dev, FEATUREREMOVED, "ProcessChild");
  return 0;
}

Status DeviceClose(Device* dev) {
  if (!IsOpen(dev)) return 0;
  Status first = 0;
  if ((dev->kind & kDevControl) && dev->kind != kDevDialog) first = SwitchOff(dev);
  const DeviceDriver* d = DeviceDriverGet(DeviceDriverOf(dev->kind));
  if (d && d->close) {
    Status st = d->close(dev);
    if (!first) first = st;
  }
  dev->handle = kNoHandle;
  dev->kind = uint8_t(dev->kind & ~kDevOpenBit);
  if (first) {
    DevicePublish(dev, false);  // a buffered file may have taken the head back
    Fail(dev, first, StrMake(dev->name, dev->name_length));
  }
  return first;
}

void DevicePublish(Device* dev, bool take_back) {
  if (take_back) {
    dev->page_length = uint16_t(SysInt(kSysDevHig));
    dev->width = uint16_t(SysInt(kSysDevWid));
  }
  SysIntSet(kSysDevHig, int16_t(dev->page_length));
  SysIntSet(kSysDevWid, int16_t(dev->width));
  SysIntSet(kSysDevLin, int16_t(dev->head.line));
  SysIntSet(kSysDevPos, int16_t(dev->head.column));
  SysIntSet(kSysDevPag, int16_t(dev->head.page));
}

Status PrintFile(DynString device_string, DynString file_name) {
  Device dev;
  if (Status st = DeviceOpen(device_string, &dev)) {
    DeviceClose(&dev);
    return st;
  }
  Status result = 0;
  uint16_t in = StreamOpen(file_name, kOpenReadOnly);
  if (in >= kStreamSlots) {
    result = FileNotFound;  // a missing file is no printed file
  } else {
    for (;;) {
      uint16_t m = StrMark();
      DynString line = StreamReadString(in, kStreamHere, kStreamLine);
      if (StrIsError(line)) {
        StrRelease(m);
        break;
      }
      Status st = DevicePrint(&dev, StrConcat(line, StrMake("\r\n", 2)));
      StrRelease(m);
      if (st) {
        result = st;
        break;
      }
    }
    StreamClose(in);
  }
  Status end = DeviceEnd(&dev);
  Status close = DeviceClose(&dev);
  if (!result) result = end ? end : close;
  return result;
}

Status PrintFile(DynString device_string, DynString file_name, DynString document) {
  if (StrIsError(document)) return document.length;
  if (Trim(StrView(document)).empty()) return PrintFile(device_string, file_name);
  return DocumentPrintFile(device_string, document, file_name);
}

}  // namespace tl
