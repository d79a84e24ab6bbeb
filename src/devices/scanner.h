// The bar-code scanner on a serial port: started by the capturing screen,
// polled by the serial driver's 350 ms timer, and its readings handed to the
// screen's scan handling.
//
// The screens layer owns the screen parameters and the fields, so it plugs
// in from above: it calls ScannerStart with the screen's SCANDEF$ and the
// main window, turns the poll message 0x88E0 (screen action 23) and the
// queued-reading event 24 into ScannerInput, and installs the scan handler
// that applies the field's SCANSET$ and SCANWIN$ to a reading.
//
// _SERIAL holds the scanner's port number + 0x100 while it runs, else 0.
#pragma once
#include <cstdint>

#include "core/strarea.h"
#include "platform/ws.h"
#include "ui/controls.h"

namespace tl {

// Longest reading that is delivered; longer and empty ones are ignored.
constexpr uint16_t kScanReadingMax = 20;
// The queued readings live in the keyboard's queue, kEnvSecScanQueue of
// ui/controls.h (last one put in comes first).

// The screen's scan handling, called with a reading already in "_SCAN$".
// Returns 0 or an error code (122 or more is shown).
using ScanHandler = Status (*)(DynString reading);
// Installs the handler (null: readings only set "_SCAN$").
void ScannerSetHandler(ScanHandler handler);
ScanHandler ScannerGetHandler();

// When "CHKSCAN" is true and scandef holds a device string: stops a running
// scanner, opens the port from scandef and starts polling on main_window.
// 0 (also when nothing was to start); 172 (recorded, scandef as context) when
// no port came of it (device missing, settings refused, no free slot).
Status ScannerStart(Hwnd main_window, DynString scandef);
// Closes the running scanner's port and sets _SERIAL to 0. Never fails.
void ScannerStop();
// The running scanner's port, or 0xFFFF.
uint16_t ScannerPort();
// Takes one reading (SerialGather of port; with 0xFFFF the last reading put
// on the scan queue) and delivers it: 1..20 characters go to "_SCAN$" and the
// scan handler. 0 (also for an ignored reading), or the error, which is shown
// when it is 122 or more.
Status ScannerInput(uint16_t port);

}  // namespace tl
