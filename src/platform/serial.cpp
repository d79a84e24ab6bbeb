// Serial ports on termios. See serial.h for the contract.
//
// Choices:
//   - The descriptor is non-blocking: reads poll (the runtime's reads never
//     wait), and writes wait for room with poll() against a deadline, which
//     gives the per-byte write time-out of the serial driver.
//   - Rates are the termios constants only; a rate without one is refused
//     rather than rounded to a neighbour (the printer would print garbage).
//   - Mark and space parity use CMSPAR.
//   - Line errors come from the kernel's interrupt counters (TIOCGICOUNT),
//     compared with the snapshot of the previous call; ports without
//     counters (pseudo-terminals, most USB adapters) report none.
#include "platform/serial.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace tl {
namespace {

struct Rate {
  uint32_t baud;
  speed_t code;
};
// The rates a device string may name (all fit the 16-bit rate field).
constexpr Rate kRates[] = {{50, B50},       {75, B75},       {110, B110},     {134, B134},
                           {150, B150},     {200, B200},     {300, B300},     {600, B600},
                           {1200, B1200},   {1800, B1800},   {2400, B2400},   {4800, B4800},
                           {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600},
                           {115200, B115200}};

bool RateCode(uint32_t baud, speed_t* code) {
  for (const Rate& r : kRates)
    if (r.baud == baud) {
      *code = r.code;
      return true;
    }
  return false;
}

// Error counter snapshots, one per descriptor that asked (a handful of
// ports at most; older entries are reused round-robin).
struct Snapshot {
  int fd = -1;
  serial_icounter_struct count{};
};
Snapshot g_snap[8];
unsigned g_snap_next = 0;
SerialErrorSource g_error_source = nullptr;

Snapshot* SnapshotOf(int fd, bool* fresh) {
  for (Snapshot& s : g_snap)
    if (s.fd == fd) {
      *fresh = false;
      return &s;
    }
  Snapshot* s = &g_snap[g_snap_next++ % 8];
  s->fd = fd;
  s->count = serial_icounter_struct{};
  *fresh = true;
  return s;
}

}  // namespace

bool SerialSettingsValid(const SerialSettings& s) {
  speed_t code;
  if (!RateCode(s.baud, &code)) return false;
  if (s.data_bits < 5 || s.data_bits > 8) return false;
  if (s.stop_bits != 1 && s.stop_bits != 2) return false;
  switch (s.parity) {
    case 'N': case 'O': case 'E': case 'M': case 'S':
      return true;
    default:
      return false;
  }
}

int SerialPortOpen(const std::string& host_path) {
  int fd = open(host_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (!isatty(fd)) {
    close(fd);
    errno = ENOTTY;
    return -1;
  }
  // Exclusive: a second open of the line fails with EBUSY while we hold it
  // (TIOCEXCL does not stop root, the lock stops every copy of this program).
  if (ioctl(fd, TIOCEXCL) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

bool SerialPortConfigure(int fd, const SerialSettings& s) {
  speed_t code;
  if (!SerialSettingsValid(s) || !RateCode(s.baud, &code)) {
    errno = EINVAL;
    return false;
  }
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | HUPCL);
  t.c_cflag |= CLOCAL | CREAD;
  static const tcflag_t kSize[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSize[s.data_bits - 5];
  if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
  switch (s.parity) {
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'E': t.c_cflag |= PARENB; break;
    case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  t.c_iflag &= ~(IXON | IXOFF | IXANY | IGNPAR | PARMRK);
  if (s.parity != 'N') t.c_iflag |= INPCK;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (cfsetispeed(&t, code) != 0 || cfsetospeed(&t, code) != 0) return false;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
  // tcsetattr succeeds when any change took; the rate is what matters most.
  termios back{};
  if (tcgetattr(fd, &back) != 0) return false;
  if (cfgetospeed(&back) != code) {
    errno = EINVAL;
    return false;
  }
  // DTR held on, RTS off; lines without modem control refuse, which is fine.
  int dtr = TIOCM_DTR, rts = TIOCM_RTS;
  (void)ioctl(fd, TIOCMBIS, &dtr);
  (void)ioctl(fd, TIOCMBIC, &rts);
  tcflush(fd, TCIOFLUSH);
  bool fresh;
  Snapshot* snap = SnapshotOf(fd, &fresh);
  if (ioctl(fd, TIOCGICOUNT, &snap->count) != 0) snap->count = serial_icounter_struct{};
  return true;
}

uint64_t SerialClockMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

long SerialPortWrite(int fd, const void* data, size_t n, uint32_t timeout_ms) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  uint64_t deadline = SerialClockMs() + timeout_ms;
  while (done < n) {
    ssize_t w = write(fd, p + done, n - done);
    if (w > 0) {
      done += size_t(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) return done ? long(done) : -1;
    uint64_t now = SerialClockMs();
    if (now >= deadline) break;
    pollfd pf{fd, POLLOUT, 0};
    int r = poll(&pf, 1, int(deadline - now));
    if (r < 0 && errno != EINTR) return done ? long(done) : -1;
    if (r > 0 && (pf.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(pf.revents & POLLOUT)) {
      errno = EIO;
      return done ? long(done) : -1;
    }
  }
  return long(done);
}

long SerialPortRead(int fd, void* buffer, size_t max) {
  for (;;) {
    ssize_t r = read(fd, buffer, max);
    if (r >= 0) return long(r);
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    return -1;
  }
}

int SerialPortQueued(int fd) {
  int n = 0;
  if (ioctl(fd, FIONREAD, &n) != 0) return -1;
  return n;
}

uint32_t SerialPortErrors(int fd) {
  if (g_error_source) return g_error_source(fd);
  serial_icounter_struct now{};
  if (ioctl(fd, TIOCGICOUNT, &now) != 0) return 0;
  bool fresh;
  Snapshot* snap = SnapshotOf(fd, &fresh);
  uint32_t bits = 0;
  if (!fresh) {
    if (now.buf_overrun != snap->count.buf_overrun) bits |= kSerialErrRxOverflow;
    if (now.overrun != snap->count.overrun) bits |= kSerialErrOverrun;
    if (now.parity != snap->count.parity) bits |= kSerialErrParity;
    if (now.frame != snap->count.frame) bits |= kSerialErrFrame;
    if (now.brk != snap->count.brk) bits |= kSerialErrBreak;
  }
  snap->count = now;
  return bits;
}

void SerialPortClose(int fd) {
  if (fd < 0) return;
  for (Snapshot& s : g_snap)
    if (s.fd == fd) s.fd = -1;
  close(fd);
}

void SerialPortSetErrorSource(SerialErrorSource fn) { g_error_source = fn; }

}  // namespace tl
