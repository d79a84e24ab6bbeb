// The serial port driver (module Devices): four port slots opened from serial
// device strings, synchronous writes and reads, the gathering of one burst of
// input, and the 350 ms poll timer that tells a window that bytes wait.
//
// A serial device string is NAME ":" SETTINGS, SETTINGS a ","-list of baud
// rate, data bits, parity letter of "EMNOS" and stop bits: "COM2:9600,8,N,1".
// COMn is the host device named by the environment variable TILLORA_COMn, or
// else /dev/ttyS(n-1); any other NAME is a host device path.
//
// States of one slot:
//
//     free --SerialOpen--> open --SerialStartPolling--> polling
//       ^                   |                              |
//       +---SerialClose-----+-------SerialClose------------+
//
// Invariants:
//   1. A slot is open exactly when it holds a descriptor; port numbers are
//      slot indexes 0..3, 0xFFFF is "no port".
//   2. A port is only opened with settings the line can take: a device
//      string with a missing item, a parity letter outside "EMNOS", data bits
//      outside 5..8 or a rate the line has no speed for is refused before the
//      device is touched.
//   3. A polling slot has exactly one timer, id = port number, on its window;
//      closing the slot kills it.
#pragma once
#include <cstdint>

#include "core/strarea.h"
#include "platform/serial.h"
#include "platform/ws.h"

namespace tl {

constexpr uint16_t kSerialSlots = 4;
constexpr uint16_t kNoPort = 0xFFFF;
// SerialRead count meaning "all that is queued" (at most kSerialReadMax).
constexpr uint16_t kSerialAll = 0;
constexpr uint16_t kSerialReadMax = 384;
// The message the poll timer posts: wparam the port, lparam the queued bytes.
constexpr uint32_t kMsgSerialData = 0x88E0;
constexpr uint32_t kSerialPollMs = 350;
// Longest burst SerialGather collects (the size of the input queue).
constexpr uint16_t kSerialGatherMax = 1024;
// A burst ends when no byte came for this long.
constexpr uint32_t kSerialGatherGapMs = 5;

// Reads a serial device string's settings: 0, or 0xFFFF when an item is
// missing or the line cannot take it (rate taken in 16 bits: 115200 reads as
// 49,664 and is refused).
Status SerialParseSettings(DynString settings, SerialSettings* out);
// Opens a port: its number 0..3; 0xFFFF when no slot is free, the string has
// no ":" or no settings, or the settings are refused (port not left open);
// 171 (recorded, the device string as context) when the device cannot be
// opened.
uint16_t SerialOpen(DynString device_string);
// Closes a port, stops its timer, frees the slot. 0; 0xFFFF for a port that
// is not open.
Status SerialClose(uint16_t port);
// Writes all bytes, at most 2 ms per byte. 0; 171 when the port failed or the
// time ran out before every byte was written (a vanished port must not pass
// for a printed ticket); 0xFFFF for a port that is not open.
Status SerialWrite(uint16_t port, const char* bytes, uint16_t length);
// Reads up to count bytes, or with kSerialAll up to 384 bytes: 0 and a new
// string (the newest of the area) with the bytes; 0xFFFF when nothing came, or
// with a count when fewer came (those are consumed); 145 when the area is full.
Status SerialRead(uint16_t port, uint16_t count);
// Starts the 350 ms poll timer of a port on window w. 0; 0xFFFF for a port
// that is not open or a timer that cannot be had.
Status SerialStartPolling(Hwnd w, uint16_t port);
// Everything that arrives in one burst (until no byte came for 5 ms, at most
// kSerialGatherMax bytes) as a new string; empty when nothing waits; error
// string 0xFFFF for a port that is not open, 145 when the area is full.
DynString SerialGather(uint16_t port);
// Whether the port is open; the settings it was opened with.
bool SerialIsOpen(uint16_t port);
bool SerialSettingsOf(uint16_t port, SerialSettings* out);
// The host path a serial NAME (without ":") maps to.
std::string SerialHostPath(DynString name);
// Closes every port (end of the run, tests).
void SerialCloseAll();

}  // namespace tl
