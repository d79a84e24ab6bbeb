// Fuzz target: the document template loader and the printing of one line.
// The input is cut at the line "==" into DOC.PDC (the template) and PART.PDC
// (a file it may include or read as dynamic lines). The template is loaded
// into section 8, each of its first lines is taken apart and printed once to
// a file device; afterwards the lines must be gone again, no string, stream
// or block guard left damaged, and the environment store consistent.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/strarea.h"
#include "core/tables.h"
#include "data/stream.h"
#include "devices/device.h"
#include "devices/printdoc.h"
#include "lang/env.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace {

const std::string& ScratchFolder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/tl_fuzz_template_XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    // Expressions may name files: they land here.
    if (::chdir(tmpl) != 0) std::abort();
    return std::string(tmpl);
  }();
  return folder;
}

void Write(const std::string& folder, const char* name, const std::string& bytes) {
  std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void Check(bool cond) {
  if (!cond) std::abort();
}

constexpr uint16_t kLinesPrinted = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = ScratchFolder();
  std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find("\n==\n");
  Write(folder, "DOC.PDC", input.substr(0, cut));
  Write(folder, "PART.PDC", cut == std::string::npos ? std::string() : input.substr(cut + 4));

  tl::MemSetSizes(256, 64);
  if (tl::MemInit() != 0 || tl::VarsInit() != 0) std::abort();
  const uint16_t mark = tl::StrMark();
  uint16_t first = 0, end = 0;
  tl::DocumentLoad(tl::StrFromZ("DOC.PDC"), &first, &end);
  Check(first == 0 && end == tl::EnvCount(tl::kEnvSecDocLines));
  Check(tl::StreamOpenCount() == 0);

  tl::Device dev;
  if (tl::DeviceOpen(tl::StrFromZ("out.txt /LP=20 /WD=40"), &dev) == 0) {
    std::vector<tl::DocLine> lines(end - first);
    for (uint16_t i = first; i < end; ++i) {
      const tl::DynString text = tl::StrCopy(tl::EnvGet(tl::kEnvSecDocLines, i));
      Check(!tl::StrIsError(text));
      if (tl::DocumentLineParse(text, &lines[i - first]) != 0) lines[i - first].kind = 0;
    }
    for (uint16_t i = first; i < end && i < first + kLinesPrinted; ++i) {
      const tl::DocLine& l = lines[i - first];
      if (l.kind == 0) continue;
      tl::PrintState st{};
      st.first = first;
      st.end = end;
      st.current = i;
      st.row = l.row;
      st.column = l.column;
      st.data_stream = tl::kNoStream;
      st.device = &dev;
      st.lines = lines.data();
      const uint16_t line_mark = tl::StrMark();
      tl::DocumentLinePrint(&st);
      Check(tl::StrMark() == line_mark);
      Check(dev.head.line >= 1 && dev.head.column >= 1);
    }
    tl::DeviceClose(&dev);
  }
  tl::EnvPopTo(tl::kEnvSecDocLines, first);
  tl::StrRelease(mark);
  Check(tl::StreamOpenCount() == 0);
  Check(tl::EnvCheck() == 0);
  Check(tl::MemCheckGuards() == 0);
  tl::VarsDone();
  tl::MemFinish(true);
  return 0;
}
