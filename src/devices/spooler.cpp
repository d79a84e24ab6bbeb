// Printers through the spooler: CUPS destinations and raw jobs, the printer
// receiving exactly the bytes a printer port would.
//
// States of the spooler (one for the whole process):
//
//     closed --SpoolerOpen ok--> open, job streaming --SpoolerWrite ok--+
//       ^   \                       |       ^                          |
//       |    \                      |       +--------------------------+
//       |     +--job did not start--+--> open, broken (writes: 172)
//       +--------SpoolerClose (0 once CUPS accepted the job, else 172)----+
//
// Invariants:
//   1. At most one job exists; a second open is refused, never a leak.
//   2. A job is reported printed (SpoolerClose 0) only when CUPS accepted
//      all of it; any failure cancels it, so nothing half-printed comes out.
#include <algorithm>
#include <string>

#include "app/errors.h"
#include "core/status.h"
#include "core/text.h"
#include "devices/device.h"
#include "devices/winprint.h"
#include "lang/env.h"
#include "platform/cups.h"

namespace tl {

namespace {

struct Spooler {
  bool open = false;
  CupsJob job;
};
Spooler g_spooler;

Status Fail(Status code, const std::string& context) {
  ErrorRecord(1, ModDevices, code, code);
  return ErrorContext(code, StrMake(context.data(), uint16_t(std::min<size_t>(context.size(), 1024))),
                      true);
}

// ---- The driver of the device table ----------------------------------------------

bool DrvExists(DynString name) { return WinPrinterExists(name) == 0; }

Status DrvOpen(Device* dev, DynString name) {
  uint16_t m = StrMark();
  Status st = SpoolerOpen(name, EnvGet(kEnvSecSystem, kEnvItemApDesc));
  StrRelease(m);
  if (st == 0) dev->handle = 0;
  return st;
}

Status DrvWrite(Device*, const char* bytes, uint16_t length) {
  return SpoolerWrite(bytes, length);
}

Status DrvClose(Device*) { return SpoolerClose(); }

const DeviceDriver kSpoolerDriver = {&DrvOpen, &DrvWrite, nullptr, &DrvClose, &DrvExists};

}  // namespace

Status WinPrinterExists(DynString name) {
  if (StrIsError(name)) return BADINPUTDATA;
  return CupsDestExists(std::string(StrView(name))) ? 0 : BADINPUTDATA;
}

Status SpoolerOpen(DynString name_text, DynString doc_name) {
  if (g_spooler.open) return Fail(DEVICEIOERROR, "another printer is open");
  if (StrIsError(name_text)) return name_text.length;
  std::string name(StrView(name_text));
  if (name.empty() && !CupsDefaultDest(&name)) return Fail(INTERNALERROR, "no default printer");
  if (!CupsDestExists(name)) return Fail(BADINPUTDATA, name);
  std::string title = StrIsError(doc_name) ? "" : std::string(StrView(doc_name));
  if (title.empty()) title = "Tillora";
  std::string err;
  g_spooler.open = true;
  // A job that does not start leaves the spooler open but broken: the
  // writes report it.
  CupsJobStart(name, title, kCupsFormatRaw, &g_spooler.job, &err);
  return 0;
}

Status SpoolerWrite(const char* bytes, uint16_t length) {
  if (!g_spooler.open || g_spooler.job.id == 0) return DEVICEIOERROR;
  std::string err;
  if (!CupsJobWrite(&g_spooler.job, bytes, length, &err)) return Fail(DEVICEIOERROR, err);
  return 0;
}

Status SpoolerClose() {
  if (!g_spooler.open) return 0;
  g_spooler.open = false;
  if (g_spooler.job.id == 0) return DEVICEIOERROR;  // never started, or cancelled
  std::string err;
  if (!CupsJobFinish(&g_spooler.job, &err)) return Fail(DEVICEIOERROR, err);
  return 0;
}

void WinPrintInstallSpooler() { DeviceDriverSet(kDriverSpooler, &kSpoolerDriver); }

}  // namespace tl
