// The bar-code scanner. See scanner.h.
#include "devices/scanner.h"

#include "app/errors.h"
#include "core/status.h"
#include "core/tables.h"
#include "devices/serialport.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"

namespace tl {
namespace {

ScanHandler g_handler = nullptr;

// The 0x100 offset lets port 0 be told apart from "not running". The cast keeps large values from
// comparing as negative.
bool Running() { return uint16_t(SysInt(kSysSerial)) >= 0x100; }

}  // namespace

void ScannerSetHandler(ScanHandler handler) { g_handler = handler; }
ScanHandler ScannerGetHandler() { return g_handler; }

uint16_t ScannerPort() { return Running() ? uint16_t(uint16_t(SysInt(kSysSerial)) - 0x100) : kNoPort; }

void ScannerStop() {
  if (uint16_t(SysInt(kSysSerial)) == 0) return;
  if (Running()) SerialClose(ScannerPort());
  SysIntSet(kSysSerial, 0);
}

Status ScannerStart(Hwnd main_window, DynString scandef) {
  uint16_t m = StrMark();
  Status on = EvaluateCondition(StrFromZ("CHKSCAN"));
  StrRelease(m);
  if (on != 1 || StrIsError(scandef) || scandef.length == 0) return 0;
  // The old port is closed before the new one is opened, so a failed open leaves no scanner
  // running and _SERIAL at 0. The early return above leaves a running scanner untouched.
  ScannerStop();
  uint16_t port = SerialOpen(scandef);
  if (port >= kFirstError) {
    ErrorRecord(1, ModDevices, DEVICEIOERROR, DEVICEIOERROR);
    return ErrorContext(DEVICEIOERROR, scandef, true);
  }
  // Port 2 is stored as 0x102, and ScannerPort subtracts the offset again.
  SysIntSet(kSysSerial, int16_t(port + 0x100));
  SerialStartPolling(main_window, port);
  return 0;
}

Status ScannerInput(uint16_t port) {
  uint16_t m = StrMark();
  DynString reading = port == kNoPort ? EnvPopValue(kEnvSecScanQueue) : SerialGather(port);
  Status st = 0;
  if (StrIsError(reading)) {
    // Nothing queued, or the port is gone: nothing to deliver.
    st = reading.length == kNothing ? 0 : reading.length;
  } else if (reading.length >= 1 && reading.length <= kScanReadingMax) {
    st = VarSet(StrFromZ("_SCAN$"), reading);
    // Runs before StrRelease because the reading may live in the string area, and only once _SCAN$
    // has been set.
    if (st == 0 && g_handler) st = g_handler(reading);
  }
  StrRelease(m);
  // A handler may return kNothing: it is passed on to the caller without an error box.
  if (st >= UserCanceled && st != kNothing) ErrorBox(st);
  return st;
}

}  // namespace tl
