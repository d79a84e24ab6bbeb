// Fuzz target: the input-script parser. Any text must either parse or be
// refused with a line number; parsed commands stay within their bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ws.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<tl::ScriptCmd> cmds;
  std::string err;
  if (!tl::WsScriptParse(text, &cmds, &err)) {
    if (err.compare(0, 5, "line ") != 0) __builtin_trap();
    return 0;
  }
  for (const tl::ScriptCmd& c : cmds) {
    if (c.line < 1) __builtin_trap();
    if ((c.kind == tl::ScriptCmd::Click || c.kind == tl::ScriptCmd::Expect) &&
        (c.id < 0 || c.id > 65535))
      __builtin_trap();
    if (c.kind == tl::ScriptCmd::Key && (c.keys.empty() || c.keys.size() % 2 != 0))
      __builtin_trap();
    if (c.kind == tl::ScriptCmd::Type && (c.text.empty() || c.text.size() > 65535))
      __builtin_trap();
  }
  return 0;
}
