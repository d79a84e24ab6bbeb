// The driver table and the two built-in drivers: files (plain files, printer
// ports and the serial port printing to a file) and the serial port.
//
// Where the bytes go:
//   - a plain file: the file of that name; unless its extension is "log" or
//     "out" it is removed first, so each print replaces it while logs grow;
//   - "lp0".."lp2", "usb0".."usb4", and every control-code device when the
//     MODE option is PRNTOFILE: the file "unixprn.txt" (appended);
//   - a printer port: NAME after name substitution; LPTn is then the device
//     or file named by the environment variable TILLORA_LPTn, else
//     /dev/lp(n-1). Bytes are appended (a printer device takes them in order);
//   - the serial port: serialport.h.
//
// Plain files are written through a buffer (kFileBufferSize bytes a file):
// a report is thousands of small prints (a line end, a run of blanks, a
// text), and a write and an end-of-file query for each of them cost more
// than the printing itself. Invariants:
//   1. Bytes reach the file in the order the driver was given them; the
//      buffer is written out when full, by DeviceFileFlush (DeviceSend,
//      DeviceEnd) and before the file is closed.
//   2. Printer ports and character devices are never buffered: a receipt
//      printer gets each print at once, as before.
//   3. The buffer remembers the head as it was before its first byte. When
//      writing it out fails, the head goes back there: it never stands past
//      bytes that did not reach the file. The buffered bytes are dropped (the
//      error is the caller's to report); later prints start a new buffer.
// The other kinds have no driver until one is installed with DeviceDriverSet.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/cmdline.h"
#include "app/errors.h"
#include "core/list.h"
#include "core/status.h"
#include "core/text.h"
#include "data/stream.h"
#include "devices/device.h"
#include "devices/serialport.h"
#include "platform/fs.h"

namespace tl {
namespace {

constexpr char kUnixPrn[] = "unixprn.txt";
// Under 64 KB: one StreamWrite takes at most 65,535 bytes.
constexpr uint32_t kFileBufferSize = 60 * 1024;

// The buffer of the file open on a stream (invariant 3).
struct FileBuffer {
  std::unique_ptr<char[]> bytes;  // allocated at the first buffered write
  uint32_t used = 0;
  PrintHead head{};               // the head before bytes[0]
  bool buffered = false;          // a plain file (invariant 2)
};
FileBuffer g_buffers[kStreamSlots];

FileBuffer* BufferOf(const Device* dev) {
  return dev->handle < kStreamSlots ? &g_buffers[dev->handle] : nullptr;
}

// Writes the buffer out; on failure the head goes back (invariant 3).
Status WriteOut(Device* dev, FileBuffer* b) {
  if (!b->used) return 0;
  const uint16_t n = uint16_t(b->used);
  b->used = 0;
  if (StreamWrite(dev->handle, kStreamEnd, b->bytes.get(), n) == n) return 0;
  dev->head = b->head;
  return DISKWRITERROR;
}

bool InList(std::string_view name, const char* list) {
  uint16_t m = StrMark();
  bool in = ListFind(StrFromZ(list), StrMake(name.data(), uint16_t(name.size())), ',') != 0;
  StrRelease(m);
  return in;
}

// Control-code devices print to unixprn.txt when the MODE option is PRNTOFILE.
bool PrintToFileMode(uint8_t kind) {
  if (!(kind & kDevControl)) return false;
  uint16_t m = StrMark();
  std::string_view mode = StrView(CmdOption(kOptMode));
  bool yes = mode.size() == 9;
  for (size_t i = 0; yes && i < 9; ++i) yes = (mode[i] & ~0x20) == "PRNTOFILE"[i];
  StrRelease(m);
  return yes;
}

// The host target of a printer port NAME (after substitution).
std::string PortTarget(std::string_view name) {
  if (name.size() >= 4 && name.substr(0, 3) == "LPT") {
    std::string_view digits = name.substr(3);
    if (!digits.empty() && digits.back() == ':') digits.remove_suffix(1);
    if (digits.size() == 1 && digits[0] >= '1' && digits[0] <= '9') {
      std::string value;
      if (FsGetEnv("TILLORA_LPT" + std::string(digits), &value) && !value.empty()) return value;
      return "/dev/lp" + std::to_string(digits[0] - '1');
    }
  }
  return std::string(name);
}

Status FileOpen(Device* dev, DynString name_text) {
  std::string_view name = StrView(name_text);
  const uint8_t kind = uint8_t(dev->kind & ~kDevOpenBit);
  std::string target;
  DynString substituted = name_text;
  if (kind & kDevPort) substituted = DeviceSubstituteName(name_text);
  std::string_view sub = StrView(substituted);
  if (InList(sub, "lp0,lp1,lp2,usb0,usb1,usb2,usb3,usb4") || PrintToFileMode(kind)) {
    target = kUnixPrn;
  } else if (kind & kDevPort) {
    target = PortTarget(sub);
    // A printer device that is not there is an error, never a new file in
    // the device folder that swallows the tickets.
    if (target.rfind("/dev/", 0) == 0 && !FsExists(target)) {
      ErrorRecord(1, ModDevices, FileNotFound, FileNotFound);
      ErrorContext(FileNotFound, StrMake(target.data(), uint16_t(target.size())), true);
      return kNothing;
    }
  } else {
    target = std::string(name);
    size_t dot = target.rfind('.');
    std::string ext = dot == std::string::npos ? "" : target.substr(dot + 1);
    for (char& c : ext)
      if (c >= 'A' && c <= 'Z') c = char(c + 32);
    if (ext != "log" && ext != "out") FileRemove(StrMake(target.data(), uint16_t(target.size())));
  }
  if (target.size() >= kStreamNameMax) return kNothing;
  uint16_t s = StreamOpen(StrMake(target.data(), uint16_t(target.size())), kOpenReadWrite);
  if (s >= kStreamSlots) return kNothing;  // StreamOpen recorded 164 with the name
  dev->handle = s;
  FileBuffer& b = g_buffers[s];
  b.used = 0;
  b.buffered = !(kind & kDevPort) && target.rfind("/dev/", 0) != 0;
  return 0;
}

Status FileWrite(Device* dev, const char* bytes, uint16_t length) {
  FileBuffer* b = BufferOf(dev);
  if (!b || !b->buffered)
    return StreamWrite(dev->handle, kStreamEnd, bytes, length) == length ? 0 : DISKWRITERROR;
  if (b->used + length > kFileBufferSize) {
    if (Status st = WriteOut(dev, b)) return st;
  }
  if (length >= kFileBufferSize)  // never at present (texts are shorter)
    return StreamWrite(dev->handle, kStreamEnd, bytes, length) == length ? 0 : DISKWRITERROR;
  if (!b->bytes) b->bytes.reset(new char[kFileBufferSize]);
  if (!b->used) b->head = dev->head;
  std::memcpy(b->bytes.get() + b->used, bytes, length);
  b->used += length;
  return 0;
}

Status FileClose(Device* dev) {
  FileBuffer* b = BufferOf(dev);
  Status st = b ? WriteOut(dev, b) : 0;
  if (b) {
    b->bytes.reset();
    b->buffered = false;
  }
  Status closed = StreamClose(dev->handle);
  return st ? st : closed;
}


Status SerialDevOpen(Device* dev, DynString name) {
  uint16_t port = SerialOpen(name);
  if (port >= kSerialSlots) return port == kNothing ? kNothing : port;
  dev->handle = port;
  return 0;
}

Status SerialDevWrite(Device* dev, const char* bytes, uint16_t length) {
  return SerialWrite(dev->handle, bytes, length);
}

Status SerialDevClose(Device* dev) {
  SerialClose(dev->handle);
  return 0;
}

const DeviceDriver kFileDriver = {&FileOpen, &FileWrite, nullptr, &FileClose, nullptr};
const DeviceDriver kSerialDriver = {&SerialDevOpen, &SerialDevWrite, nullptr, &SerialDevClose,
                                    nullptr};

// ORDER DEVDRIVER
const DeviceDriver* g_drivers[kDriverCount] = {&kFileDriver, nullptr, &kSerialDriver,
                                               nullptr,      nullptr, nullptr};
constexpr const char* kDriverNames[kDriverCount] = {"FileDevice",  "ReportWindow", "SerialPort",
                                                    "Pdf_DevInit", "Spooler",      "PrintDialog"};

}  // namespace

Status DeviceFileFlush(Device* dev) {
  if (DeviceDriverOf(dev->kind) != kDriverFile || g_drivers[kDriverFile] != &kFileDriver) return 0;
  FileBuffer* b = BufferOf(dev);
  return b ? WriteOut(dev, b) : 0;
}

void DeviceDriverSet(DeviceDriverKind kind, const DeviceDriver* driver) {
  if (kind < kDriverCount) g_drivers[kind] = driver;
}

const DeviceDriver* DeviceDriverGet(DeviceDriverKind kind) {
  return kind < kDriverCount ? g_drivers[kind] : nullptr;
}

DeviceDriverKind DeviceDriverOf(uint8_t kind) {
  if (kind == kDevDialog) return kDriverDialog;
  if (kind & kDevSpooler) return kDriverSpooler;
  if (kind & kDevPdf) return kDriverPdf;
  if (kind & kDevSerial) return kDriverSerial;
  if (kind & kDevReport) return kDriverReport;
  return kDriverFile;
}

const char* DeviceDriverName(DeviceDriverKind kind) {
  return kind < kDriverCount ? kDriverNames[kind] : "";
}

}  // namespace tl
