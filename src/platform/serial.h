// Serial ports on termios: opening a tty device exclusively, applying line
// settings, bounded writes, polling reads, the input queue count and the line
// error state.
//
// The line is always used raw (no echo, no line editing, no character
// translation), with the receiver on, modem control lines ignored for the
// open (CLOCAL), no hardware or software flow control, DTR held on and RTS
// off. Reads never block.
//
// This module knows nothing of the runtime: plain values in and out, -1 or
// false with errno for failures.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tl {

// Line settings as a device string gives them.
struct SerialSettings {
  uint32_t baud;      // bits per second; one of the standard rates
  uint8_t data_bits;  // 5..8
  char parity;        // 'N' none, 'O' odd, 'E' even, 'M' mark, 'S' space
  uint8_t stop_bits;  // 1 or 2
};

// Line error bits, as the poll timer reports them.
constexpr uint32_t kSerialErrRxOverflow = 0x0001;  // input buffer overrun
constexpr uint32_t kSerialErrOverrun = 0x0002;     // hardware overrun
constexpr uint32_t kSerialErrParity = 0x0004;
constexpr uint32_t kSerialErrFrame = 0x0008;
constexpr uint32_t kSerialErrBreak = 0x0010;
constexpr uint32_t kSerialErrTxFull = 0x0400;  // output buffer full

// Whether the line can take these settings (a standard rate, 5..8 data bits,
// a known parity letter, 1 or 2 stop bits). Never fails.
bool SerialSettingsValid(const SerialSettings& s);

// Opens an existing tty device (host path) for reading and writing, without
// making it the controlling terminal, and takes it exclusively (no second
// open succeeds while we hold it). The descriptor, or -1 with errno (ENOTTY
// when the path is not a tty).
int SerialPortOpen(const std::string& host_path);
// Applies the settings and the fixed line settings, then drops whatever
// waits in both directions. false (errno set, EINVAL for settings the line
// cannot take) when the line refuses; the port is left open for the caller
// to close.
bool SerialPortConfigure(int fd, const SerialSettings& s);
// Writes all n bytes, waiting for room at most timeout_ms in all. The bytes
// written (fewer when the time ran out), or -1 (errno set) when the port
// failed before anything was written.
long SerialPortWrite(int fd, const void* data, size_t n, uint32_t timeout_ms);
// Reads what is queued, up to max bytes, without waiting: the count, 0 when
// nothing waits, -1 (errno set) when the port failed.
long SerialPortRead(int fd, void* buffer, size_t max);
// Bytes waiting in the input queue, or -1 (errno set).
int SerialPortQueued(int fd);
// Reads and clears the line error state: kSerialErr* bits seen since the
// last call. Ports that keep no error counters (pseudo-terminals) report 0.
uint32_t SerialPortErrors(int fd);
// Closes the descriptor (releasing the exclusive hold). Never fails.
void SerialPortClose(int fd);

// Test aid: a function that answers SerialPortErrors instead of the port
// (null restores the port's own counters).
using SerialErrorSource = uint32_t (*)(int fd);
void SerialPortSetErrorSource(SerialErrorSource fn);

// Milliseconds of a monotonic clock (for time-outs and gaps).
uint64_t SerialClockMs();

}  // namespace tl
