// Starting and stopping the runtime for console commands, the way the point of
// sale does, but tolerant of a missing dictionary.
#include <cstdio>
#include <string>

#include "app/errors.h"
#include "app/messages.h"
#include "app/startup.h"
#include "core/strarea.h"
#include "data/dict.h"
#include "devices/winprint.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "platform/fs.h"
#include "tlx.h"

namespace tlx {

namespace {

bool g_started = false;

void PrintError(tl::Status code) {
  tl::DynString t = tl::ErrorText(code);
  std::fprintf(stderr, "tlx: %.*s\n", int(tl::StrView(t).size()), tl::StrView(t).data());
}

}  // namespace

int StartRuntime(const Globals& g) {
  if (!g.folder.empty() && tl::FsChangeFolder(tl::FsFromHost(g.folder)) != 0) {
    std::fprintf(stderr, "tlx: cannot change to folder '%s'\n", g.folder.c_str());
    return 2;
  }
  tl::DataInstall();  // the dictionary load and field references of the start
  tl::WinPrintInstall();  // printers through CUPS, the print dialog, the report window
  tl::DevicesInstall();   // the scanner and serial lines end with the runtime
  // The console acts as a program installed in its working folder: the
  // default folder (dictionary, settings) is that folder.
  std::string line = "\"";
  line.append(tl::FsCurrentFolder()).append("\\tlx\"");
  if (!g.apname.empty()) line += " /APNAME=" + g.apname;
  // --lang is the program's /LANG= option: the start chooses the module.
  if (!g.lang.empty()) line += " /LANG=" + g.lang;
  tl::MemSetSizes(512, 0xFFFF);
  tl::Status s = tl::RuntimeCoreInit(tl::StrMake(line.data(), uint16_t(line.size())));
  if (s != 0) {
    std::fprintf(stderr, "tlx: the runtime could not start (%u %s)\n", s, tl::StatusName(s));
    return 2;
  }
  g_started = true;
  s = tl::AppStart(tl::StrFromZ("TL0011"), tl::StrFromZ("Tillora Standard for Windows"),
                   tl::kStartLoadDictionary | tl::kStartTolerant, nullptr);
  if (s > tl::kUndefined) {
    PrintError(s);
    return s >= tl::kFirstError ? 2 : 0;
  }
  for (const std::string& st : g.sets) {
    uint16_t m = tl::StrMark();
    s = tl::EvaluateStatement(tl::StrMake(st.data(), uint16_t(st.size())));
    tl::StrRelease(m);
    if (s >= tl::kFirstError) {
      std::fprintf(stderr, "tlx: --set '%s' failed\n", st.c_str());
      PrintError(s);
      return 2;
    }
  }
  return 0;
}

void StopRuntime() {
  if (!g_started) return;
  tl::RuntimeShutdown();
  g_started = false;
}

}  // namespace tlx
