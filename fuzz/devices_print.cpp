// libFuzzer target: device strings, the print head and the serial settings.
// Input: the options part of a device string, a NUL, then print text; its
// first bytes also drive a move. A memory driver stands in for the report
// window. Checks that the head never passes the page length or (but for the
// one column a full line waits on) the width, that a print that failed did
// not move the head, and that every temporary is released.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/strarea.h"
#include "devices/device.h"
#include "devices/serialport.h"
#include "lang/var.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

size_t g_written = 0;
tl::Status MemOpen(tl::Device* d, tl::DynString) {
  d->handle = 1;
  return 0;
}
tl::Status MemWrite(tl::Device*, const char*, uint16_t n) {
  g_written += n;
  return 0;
}
const tl::DeviceDriver kMemory = {&MemOpen, &MemWrite, nullptr, nullptr, nullptr};

bool Started() {
  tl::MemSetSizes(512, 0xFFFF);
  tl::MemInit();
  tl::VarsInit();
  tl::DeviceDriverSet(tl::kDriverReport, &kMemory);
  return true;
}

void CheckHead(const tl::Device& d) {
  if (d.page_length) Check(d.head.line >= 1 && d.head.line <= d.page_length);
  if (d.width) Check(d.head.column >= 1 && d.head.column <= d.width + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = Started();
  (void)started;
  if (size > 4096) return 0;
  const char* p = reinterpret_cast<const char*>(data);
  const char* nul = static_cast<const char*>(std::memchr(p, 0, size));
  size_t opt_len = nul ? size_t(nul - p) : size;
  if (opt_len > 200) return 0;
  std::string device = "CON " + std::string(p, opt_len);
  std::string text = nul ? std::string(nul + 1, size - opt_len - 1) : std::string();

  uint16_t mark = tl::StrMark();
  tl::SerialSettings s{};
  tl::SerialParseSettings(tl::StrMake(p, uint16_t(opt_len)), &s);
  tl::Device d;
  if (tl::DeviceOpen(tl::StrMake(device.data(), uint16_t(device.size())), &d) == 0) {
    // Keep the work per input small: wide pages of blanks are not news.
    if (d.page_length <= 500 && d.width <= 500) {
      tl::PrintHead before = d.head;
      tl::Status st = tl::DevicePrint(&d, tl::StrMake(text.data(), uint16_t(text.size())));
      if (st) Check(std::memcmp(&before, &d.head, sizeof before) == 0);
      CheckHead(d);
      if (text.size() >= 2) {
        st = tl::DeviceMoveTo(&d, uint8_t(text[0]), uint8_t(text[1]));
        CheckHead(d);
      }
      tl::DeviceEnd(&d);
    }
  }
  tl::DeviceClose(&d);
  Check(tl::StrMark() == mark);
  return 0;
}
