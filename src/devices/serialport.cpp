// The serial port driver. See serialport.h for the contract and the states.
//
// The line work (termios, descriptors, time-outs) is platform/serial.cpp;
// this file keeps the slot table, reads device strings and speaks in the
// runtime's status codes and strings.
#include "devices/serialport.h"

#include <time.h>

#include <cstring>
#include <string>
#include <string_view>

#include "app/errors.h"
#include "core/status.h"
#include "platform/fs.h"

namespace tl {
namespace {

struct SerialSlot {
  int fd = -1;
  Hwnd window = 0;  // window of the poll timer, 0 when not polling
  SerialSettings settings{};
};
SerialSlot g_slots[kSerialSlots];

bool Valid(uint16_t port) { return port < kSerialSlots && g_slots[port].fd >= 0; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Field n (from 1) of a ","-list, trimmed; false when the list has fewer.
bool Item(std::string_view list, int n, std::string_view* out) {
  for (int i = 1;; ++i) {
    size_t comma = list.find(',');
    if (i == n) {
      *out = Trim(list.substr(0, comma));
      return true;
    }
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

bool OneDigit(std::string_view s, uint8_t* v) {
  if (s.size() != 1 || s[0] < '0' || s[0] > '9') return false;
  *v = uint8_t(s[0] - '0');
  return true;
}

// The poll timer: a tick with a clean line and bytes waiting posts 0x88E0.
void PollTick(Hwnd w, uint32_t, uintptr_t id, uint64_t) {
  uint16_t port = uint16_t(id);
  if (!Valid(port)) return;
  const uint32_t kErrors = kSerialErrRxOverflow | kSerialErrOverrun | kSerialErrParity |
                           kSerialErrFrame | kSerialErrBreak | kSerialErrTxFull;
  if (SerialPortErrors(g_slots[port].fd) & kErrors) return;  // read and cleared
  int queued = SerialPortQueued(g_slots[port].fd);
  if (queued > 0) WsPostMessage(w, kMsgSerialData, port, queued);
}

}  // namespace

std::string SerialHostPath(DynString name) {
  std::string_view n = Trim(StrView(name));
  if (n.size() >= 4 && (n[0] | 0x20) == 'c' && (n[1] | 0x20) == 'o' && (n[2] | 0x20) == 'm') {
    std::string_view digits = n.substr(3);
    bool all = !digits.empty() && digits.size() <= 3;
    unsigned number = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') all = false;
      number = number * 10 + unsigned(c - '0');
    }
    if (all && number >= 1) {
      std::string value;
      if (FsGetEnv("TILLORA_COM" + std::string(digits), &value) && !value.empty()) return value;
      return "/dev/ttyS" + std::to_string(number - 1);
    }
  }
  return FsToHost(n);
}

Status SerialParseSettings(DynString settings, SerialSettings* out) {
  std::string_view list = Trim(StrView(settings));
  std::string_view rate, bits, parity, stop;
  if (!Item(list, 1, &rate) || !Item(list, 2, &bits) || !Item(list, 3, &parity) ||
      !Item(list, 4, &stop))
    return kNothing;
  if (rate.empty() || rate.size() > 9) return kNothing;
  uint32_t baud = 0;
  for (char c : rate) {
    if (c < '0' || c > '9') return kNothing;
    baud = baud * 10 + uint32_t(c - '0');
  }
  SerialSettings s{};
  s.baud = baud & 0xFFFF;  // the rate field is 16 bits wide
  uint8_t stop_digit;
  if (!OneDigit(bits, &s.data_bits) || !OneDigit(stop, &stop_digit)) return kNothing;
  s.stop_bits = stop_digit == 2 ? 2 : 1;
  if (parity.size() != 1) return kNothing;
  char p = char(parity[0] & ~0x20);
  if (!std::memchr("EMNOS", p, 5) || p == 0) return kNothing;
  s.parity = p;
  if (!SerialSettingsValid(s)) return kNothing;
  *out = s;
  return 0;
}

uint16_t SerialOpen(DynString device_string) {
  uint16_t port = 0;
  while (port < kSerialSlots && g_slots[port].fd >= 0) ++port;
  if (port == kSerialSlots) return kNoPort;
  std::string_view text = StrView(device_string);
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || Trim(text.substr(colon + 1)).empty()) return kNoPort;
  // Settings end at the first blank: options may follow.
  std::string_view rest = Trim(text.substr(colon + 1));
  rest = rest.substr(0, rest.find(' '));
  SerialSettings s{};
  if (SerialParseSettings(StrMake(rest.data(), uint16_t(rest.size())), &s) != 0) return kNoPort;
  std::string path = SerialHostPath(StrMake(text.data(), uint16_t(colon)));
  int fd = SerialPortOpen(path);
  if (fd < 0) {
    ErrorRecord(1, ModDevices, DEVICETIMEOUT, DEVICETIMEOUT);
    return ErrorContext(DEVICETIMEOUT, device_string, true);
  }
  if (!SerialPortConfigure(fd, s)) {
    SerialPortClose(fd);  // a refused state does not keep the line
    return kNoPort;
  }
  g_slots[port].fd = fd;
  g_slots[port].window = 0;
  g_slots[port].settings = s;
  return port;
}

Status SerialClose(uint16_t port) {
  if (!Valid(port)) return kNothing;
  SerialSlot& slot = g_slots[port];
  if (slot.window) WsKillTimer(slot.window, port);
  SerialPortClose(slot.fd);
  slot = SerialSlot{};
  return 0;
}

void SerialCloseAll() {
  for (uint16_t p = 0; p < kSerialSlots; ++p) SerialClose(p);
}

Status SerialWrite(uint16_t port, const char* bytes, uint16_t length) {
  if (!Valid(port)) return kNothing;
  if (length == 0) return 0;
  long w = SerialPortWrite(g_slots[port].fd, bytes, length, 2u * length);
  return w == long(length) ? 0 : DEVICETIMEOUT;
}

Status SerialRead(uint16_t port, uint16_t count) {
  if (!Valid(port)) return kNothing;
  uint16_t ask = count == kSerialAll ? kSerialReadMax : count;
  uint16_t m = StrMark();
  DynString space = StrAlloc(ask);
  if (StrIsError(space)) return space.length;
  long got = SerialPortRead(g_slots[port].fd, space.data, ask);
  if (got <= 0 || (count != kSerialAll && got != long(count))) {
    StrRelease(m);
    return kNothing;
  }
  space.length = uint16_t(got);
  DynString r = StrKeep(m, space);
  return StrIsError(r) ? r.length : 0;
}

Status SerialStartPolling(Hwnd w, uint16_t port) {
  if (!Valid(port)) return kNothing;
  SerialSlot& slot = g_slots[port];
  if (slot.window && slot.window != w) WsKillTimer(slot.window, port);
  // The timer id is the port number, so 0 is a valid answer for port 0: the
  // window is checked first, leaving only a full timer table to fail.
  if (!WsStarted() || !WsIsWindow(w) || WsSetTimer(w, port, kSerialPollMs, &PollTick) != port) {
    slot.window = 0;
    return kNothing;
  }
  slot.window = w;
  return 0;
}

DynString SerialGather(uint16_t port) {
  if (!Valid(port)) return StrError(kNothing);
  int fd = g_slots[port].fd;
  char buffer[kSerialGatherMax];
  long got = SerialPortRead(fd, buffer, sizeof buffer);
  size_t have = got > 0 ? size_t(got) : 0;
  if (have) {
    uint64_t last = SerialClockMs();
    while (have < sizeof buffer) {
      long r = SerialPortRead(fd, buffer + have, sizeof buffer - have);
      if (r > 0) {
        have += size_t(r);
        last = SerialClockMs();
        continue;
      }
      if (r < 0 || SerialClockMs() - last >= kSerialGatherGapMs) break;
      // Wait a little for the next byte rather than spinning.
      timespec ts{0, 500000};
      nanosleep(&ts, nullptr);
    }
  }
  DynString r = StrAlloc(uint16_t(have));
  if (StrIsError(r)) return r;
  if (have) std::memcpy(r.data, buffer, have);
  return r;
}

bool SerialIsOpen(uint16_t port) { return Valid(port); }

bool SerialSettingsOf(uint16_t port, SerialSettings* out) {
  if (!Valid(port)) return false;
  *out = g_slots[port].settings;
  return true;
}

}  // namespace tl
