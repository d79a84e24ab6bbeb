// Fuzz target: the language module loader on arbitrary file contents. The
// input is written as the module file of a fresh runtime; the loader must
// keep the environment store consistent, leave no line queued, and every
// lookup must stay within its texts.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/messages.h"
#include "core/strarea.h"
#include "lang/env.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace {

// A scratch folder of our own (absolute: libFuzzer keeps using relative paths
// of the current folder, which therefore must not change).
const std::string& ScratchFolder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/tl_fuzz_lang_XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    return std::string(tmpl);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = tl::FsFromHost(ScratchFolder());
  std::FILE* f = tl::FsOpen(folder + "\\VM_LANG_EN.MSJ", "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  tl::MemSetSizes(256, 64);
  if (tl::MemInit() != 0 || tl::VarsInit() != 0) std::abort();
  tl::MsgModuleReset();
  if (tl::EnvSet(tl::kEnvSecSystem, tl::kEnvItemDocPath,
                 tl::StrMake(folder.data(), uint16_t(folder.size()))) != 0)
    std::abort();
  uint16_t mark = tl::StrMark();
  for (int code = 0; code <= 10000; code += (code < 300 ? 1 : 97)) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", code);
    tl::DynString t = tl::MsgText(tl::StrFromZ(text));
    if (tl::StrIsError(t)) std::abort();
    tl::StrRelease(mark);
  }
  if (tl::MsgModuleState() == tl::kMsgModuleNotTried) std::abort();
  // A short module whose first line gives a code must have been found, read
  // and taken.
  size_t lines = 0;
  for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
  if (size && data[size - 1] != '\n') ++lines;
  if (lines < tl::kMsgModuleMaxLines && size < 30000 && size >= 6 && data[0] == '0' &&
      data[1] == '0' && data[2] == '0' && data[3] >= '1' && data[3] <= '9' &&
      tl::MsgModuleState() != tl::kMsgModuleLoaded)
    std::abort();
  if (tl::EnvCount(tl::kEnvSecFileLn) != 0) std::abort();
  if (tl::EnvCheck() != 0) std::abort();
  tl::MsgModuleReset();
  tl::VarsDone();
  tl::MemFinish(true);
  return 0;
}
