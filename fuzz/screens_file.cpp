// Fuzz target: the screen-file reader with the compiler. The input is cut at
// the first line "==" into a parameter file (PPN) and a layout file (PAN);
// the lines of screen 1 of each are taken by their column layouts, the layout
// lines are read into fields and labels, and the screen is compiled. Every
// field must lie inside the screen buffer, every parameter item inside the
// compiled parameter text, and nothing may be left in the string area.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/strarea.h"
#include "lang/env.h"
#include "lang/var.h"
#include "screens/screen.h"

namespace {

void Check(bool cond) {
  if (!cond) std::abort();
}

void CheckScreen(const tl::Screen* s) {
  uint32_t end = 0;
  Check(s->buffer.size() == s->buffer_length);
  for (uint16_t i = 1; i <= s->field_count; i++) {
    const tl::ScreenField& f = s->fields[i - 1];
    Check(f.offset == end);
    end += f.width;
    Check(end <= s->buffer_length);
    for (const tl::ParamSpan& p : f.params)
      Check(p.length == 0 || uint32_t(p.offset) + p.length <= s->params.size());
  }
  Check(end == s->buffer_length);
  Check(s->first_edit <= s->field_count && s->last_edit <= s->field_count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    tl::MemSetSizes(512, 64);
    if (tl::MemInit() != 0 || tl::VarsInit() != 0) std::abort();
    return true;
  }();
  (void)started;
  if (size > 60000) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t cut = text.find("\n==\n");
  std::string ppn = cut == std::string::npos ? std::string() : text.substr(0, cut);
  std::string pan = cut == std::string::npos ? text : text.substr(cut + 4);
  const uint16_t mark = tl::StrMark();
  for (int kind = 3; kind <= 4; kind++) {
    std::vector<std::string> lines;
    tl::DefinitionLines(text, kind, 1, &lines);
  }
  tl::ScreenBuild b;
  std::vector<std::string> lines;
  tl::DefinitionLines(ppn, 1, 1, &lines);
  for (size_t i = 0; i < lines.size(); i++) b.params += (i ? ":" : "") + lines[i];
  lines.clear();
  tl::DefinitionLines(pan, 2, 1, &lines);
  std::string bad;
  if (tl::LayoutRead(lines, &b, &bad) == 0) {
    uint16_t n = 0;
    if (tl::CompileScreen(b, &n) == 0) {
      CheckScreen(tl::ScreenGet(n));
      Check(tl::ScreenFree(n) == 0);
    }
  }
  Check(tl::ScreenCount() == 0);
  Check(tl::StrMark() == mark);
  return 0;
}
