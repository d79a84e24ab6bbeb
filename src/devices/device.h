// Devices (module Devices, 21): one way of writing text to every kind of
// output the program knows (plain files, printer ports, the serial port, and
// behind the driver table the spooler, the print dialog and the report
// window), with a virtual print head that wraps at the device width and pages
// at the page length.
//
// A device string is a NAME followed by options: "LPT1 /LP=66",
// "tlregistry.log /LP=0", "COM1:9600,8,N,1 /WD=42". NAME is the text before
// the first "/LP", "/WD", "/ST" or "/VW", trimmed; empty means "CON".
//
// States of one Device:
//
//     (record) --DeviceOpen--> open (result 0) --DevicePrint / DeviceMoveTo--+
//                  |             ^  |                                        |
//                  |             |  +----------------------------------------+
//                  |             |  --DeviceEnd--> open (document ended)
//                  v             |  --DeviceClose--> closed
//            failed (result >= 128, nothing open; DeviceClose is harmless)
//
// Invariants:
//   1. The kind byte of an open device has bit 0x80 set; kind bits never
//      change after DeviceOpen.
//   2. The head (page, line, column) only moves over text the driver took:
//      a failed write leaves it where it was.
//   3. After DeviceOpen and after every write the head, width and page length
//      are in _DEVHIG, _DEVWID, _DEVLIN, _DEVPOS, _DEVPAG.
//   4. A Device owns nothing outside itself but its driver handle: the device
//      string is kept in the record (cut at kDeviceNameMax bytes).
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

// Kind bits. ORDER DEVKIND: the driver table below is indexed by DeviceDriverKind.
constexpr uint8_t kDevFile = 0x01;      // written through a stream
constexpr uint8_t kDevReport = 0x02;    // report window
constexpr uint8_t kDevPort = 0x04;      // printer port
constexpr uint8_t kDevSerial = 0x08;    // serial port driver
constexpr uint8_t kDevSpooler = 0x10;   // printer through the spooler
constexpr uint8_t kDevPdf = 0x20;       // PDF (not available)
constexpr uint8_t kDevControl = 0x40;   // understands printer control codes
constexpr uint8_t kDevOpenBit = 0x80;   // set on every open device
constexpr uint8_t kDevDialog = 0x80;    // print dialog: exactly this byte

constexpr uint16_t kDeviceNameMax = 255;
// The handle of a device that is not open.
constexpr uint16_t kNoHandle = 0xFFFF;

// The virtual print head; every field counts from 1.
struct PrintHead {
  uint16_t page;
  uint16_t line;
  uint16_t column;
};

struct Device {
  uint8_t kind;           // kDev* bits, 0x80 set once open
  uint16_t handle;        // stream number or serial port number; kNoHandle
                          // when not open (drivers never use 0xFFFF)
  uint16_t model;         // 1..6 for LPT1..LPT6, else 0 (printer entry)
  Status result;          // 0 or the last error
  uint16_t page_length;   // LP; 0 = no paging
  uint16_t width;         // WD; 0 = no wrapping
  uint16_t st;            // ST
  uint8_t view;           // VW
  PrintHead head;
  uint16_t name_length;
  char name[kDeviceNameMax + 1];  // the device string, NUL-terminated
};

// The kind byte of a NAME (without options): the bits above, 0x80 only for
// the print dialog. Never fails.
uint8_t DeviceKind(DynString name);
// NAME after name substitution: the text of the string variable NAME + "$"
// when it exists and is not empty, else NAME itself. A view or a new string.
DynString DeviceSubstituteName(DynString name);
// Opens the device of a device string into *dev (always filled). Returns
// dev->result: 0; 148 PDF or a kind whose driver is not built in; 171 serial
// port cannot be opened; 0xFFFF output file cannot be opened; other driver
// codes. Publishes the state.
Status DeviceOpen(DynString device_string, Device* dev);
// Prints text (may hold CR LF pairs and control codes), wrapping at the
// width. 0 or the error (also left in dev->result); the head moves only over
// what was written.
Status DevicePrint(Device* dev, DynString text);
// Sends bytes to the driver as they are: no conversion, no control-code
// replacement, no head movement. For control strings whose bytes are values,
// not letters (the cash drawer's 27,112,0,25,250: printed, the 250 would be
// converted as an accented letter). 0 or the error (also in dev->result).
Status DeviceSend(Device* dev, DynString bytes);
// Prints the line ends and blanks that bring the head to (line, column).
Status DeviceMoveTo(Device* dev, uint16_t line, uint16_t column);
// Ends a document: the DC2 sequence on control-code devices, then the
// driver's end (report window shown); 148 for a view request on a file.
Status DeviceEnd(Device* dev);
// The switch-off sequences on control-code devices, then the driver closes.
// 0 or the first error. A device that is not open: 0, nothing done.
Status DeviceClose(Device* dev);
// Copies the state to _DEVHIG, _DEVWID, _DEVLIN, _DEVPOS, _DEVPAG; with
// take_back, first takes the page length and width from _DEVHIG and _DEVWID.
void DevicePublish(Device* dev, bool take_back);
// Has RuntimeShutdown stop the scanner and close every serial port.
void DevicesInstall();
// Prints a text file line by line (each line followed by CR LF) to the
// device, then DeviceEnd and DeviceClose. 0 or the first error.
Status PrintFile(DynString device_string, DynString file_name);
// The same with a document name: when it is not empty the file is printed
// as that document's data stream (DocumentPrintFile, printdoc.h).
Status PrintFile(DynString device_string, DynString file_name, DynString document);

// ---- Driver table: the kinds built elsewhere plug in here ---------------------

// ORDER DEVDRIVER
enum DeviceDriverKind : uint8_t {
  kDriverFile = 0,   // plain files, printer ports, serial port to file
  kDriverReport,     // report window
  kDriverSerial,     // serial port
  kDriverPdf,        // PDF
  kDriverSpooler,    // printer through the spooler
  kDriverDialog,     // print dialog
  kDriverCount
};

// One driver: each function returns 0 or an error code. open receives NAME
// (the spooler's after name substitution) and fills dev->handle with
// anything but kNoHandle; write takes bytes already converted; end and close
// may be null (nothing to do).
struct DeviceDriver {
  Status (*open)(Device* dev, DynString name);
  Status (*write)(Device* dev, const char* bytes, uint16_t length);
  Status (*end)(Device* dev);
  Status (*close)(Device* dev);
  // Spooler only: whether a printer of that (substituted) name exists.
  bool (*exists)(DynString name);
};

// Installs (null removes) the driver of a kind. The file and serial drivers
// are built in; the others report 148 until a driver is installed.
void DeviceDriverSet(DeviceDriverKind kind, const DeviceDriver* driver);
const DeviceDriver* DeviceDriverGet(DeviceDriverKind kind);
// Writes out what the file driver holds for dev (other drivers: nothing to
// do). 0, or DISKWRITERROR with the head moved back to before the bytes
// that did not reach the file.
Status DeviceFileFlush(Device* dev);
// Which driver serves a kind byte.
DeviceDriverKind DeviceDriverOf(uint8_t kind);
// The name a missing driver is reported by ("ReportWindow", "Pdf_DevInit"...).
const char* DeviceDriverName(DeviceDriverKind kind);

}  // namespace tl
