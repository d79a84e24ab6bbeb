// The report window's driver: printed text collects in a temporary file and
// is shown in the report window (ui/reportwin.h) when the output ends.
//
// States of one report device:
//
//     ReportOpen --> collecting (file open) --ReportWrite--> collecting
//                       |--ReportShow--> shown and closed (file removed)
//                       |--ReportDiscard (device closed without an end)--> closed
//
// Invariants:
//   1. Each open report's file name is kept by its stream number until the
//      file is closed; a closed report's stream is never closed again (its
//      slot may belong to another file by then).
//   2. The whole text is read into memory only below the 64 MB limit.
#include <string>

#include "app/errors.h"
#include "app/paths.h"
#include "core/status.h"
#include "core/text.h"
#include "data/stream.h"
#include "devices/device.h"
#include "devices/winprint.h"
#include "ui/reportwin.h"

namespace tl {

namespace {

constexpr uint16_t kPiece = 1024;

// The temporary file of each stream that belongs to an open report.
std::string g_files[kStreamSlots];

bool Ours(uint16_t stream) { return stream < kStreamSlots && !g_files[stream].empty(); }

void CloseAndRemove(uint16_t stream) {
  if (!Ours(stream)) return;
  StreamClose(stream);
  uint16_t m = StrMark();
  FileRemove(StrMake(g_files[stream].data(), uint16_t(g_files[stream].size())));
  StrRelease(m);
  g_files[stream].clear();
}

// ---- The driver of the device table ----------------------------------------------

Status DrvOpen(Device* dev, DynString) {
  uint16_t stream = 0;
  Status st = ReportOpen(&stream);
  if (st == 0) dev->handle = stream;
  return st;
}

Status DrvWrite(Device* dev, const char* bytes, uint16_t length) {
  return ReportWrite(dev->handle, bytes, length);
}

Status DrvEnd(Device* dev) { return ReportShow(dev); }

Status DrvClose(Device* dev) {
  ReportDiscard(dev->handle);
  return 0;
}

const DeviceDriver kReportDriver = {&DrvOpen, &DrvWrite, &DrvEnd, &DrvClose, nullptr};

}  // namespace

Status ReportOpen(uint16_t* stream) {
  uint16_t m = StrMark();
  DynString name = TempFileName(StrFromZ("TXT"));
  if (StrIsError(name) || name.length == 0) {
    StrRelease(m);
    return ErrorRecord(1, ModDevices, DiskIO, DiskIO);
  }
  FileRemove(name);
  uint16_t s = StreamOpen(name, kOpenReadWrite | kOpenNoReport);
  if (s >= kStreamSlots) {
    ErrorRecord(1, ModDevices, DiskIO, DiskIO);
    ErrorContext(DiskIO, name, true);
    StrRelease(m);
    return DiskIO;
  }
  g_files[s] = std::string(StrView(name));
  StrRelease(m);
  *stream = s;
  return 0;
}

Status ReportWrite(uint16_t stream, const char* bytes, uint16_t length) {
  if (!Ours(stream)) return DISKWRITERROR;
  return StreamWrite(stream, kStreamEnd, bytes, length) == length ? 0 : DISKWRITERROR;
}

Status ReportShow(Device* dev) {
  const uint16_t stream = dev->handle;
  if (dev->result) {
    CloseAndRemove(stream);
    return dev->result;
  }
  if (!Ours(stream)) return DiskIO;
  uint32_t size = StreamSize(stream);
  if (size >= kReportTextMax + 1) {
    CloseAndRemove(stream);
    return ErrorRecord(1, ModDevices, STRINGTOOLONG, STRINGTOOLONG);
  }
  std::string text;
  text.reserve(size);
  char piece[kPiece];
  for (uint32_t at = 0; at < size;) {
    uint16_t got = StreamRead(stream, at, kPiece, piece, kPiece);
    if (got == 0xFFFF || got == 0) break;
    text.append(piece, got);
    at += got;
  }
  if (text.size() != size) {
    CloseAndRemove(stream);
    return ErrorRecord(1, ModDevices, DiskIO, DiskIO);
  }
  CloseAndRemove(stream);
  Status st = ReportWindowShow(text.data(), text.size(), dev->width, dev->page_length, true);
  if (st) ErrorRecord(1, ModDevices, st, st);
  return st;
}

void ReportDiscard(uint16_t stream) { CloseAndRemove(stream); }

void WinPrintInstallReport() { DeviceDriverSet(kDriverReport, &kReportDriver); }

void WinPrintInstall() {
  WinPrintInstallSpooler();
  WinPrintInstallDialog();
  WinPrintInstallReport();
}

}  // namespace tl
