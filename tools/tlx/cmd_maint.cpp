// tlx maint: the maintenance window of a screen over its main file, on a
// display or headless, driven by input scripts like tlx ui. With mode bit
// 0x10 (the default) the window opens the screen's files itself and holds
// the main file exclusively; otherwise the console opens the main file
// read-write first.
//
// Invariants: the window system, the screens layer and the message-box
// provider installed here are taken down again before the command returns;
// an open that fails prints the error and its context and changes nothing.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/msgbox.h"
#include "core/status.h"
#include "core/strarea.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "maint/mant.h"
#include "platform/fonts.h"
#include "platform/ws.h"
#include "screens/capture.h"
#include "screens/document.h"
#include "screens/screen.h"
#include "screens/scrwin.h"
#include "tlx.h"
#include "ui/font.h"
#include "ui/hooks.h"
#include "ui/msgboxes.h"
#include "ui/window.h"

namespace {

const char kUsage[] =
    "maint REF [--mode N] [--backend sdl|headless] [--script FILE] [--shot FILE.png]"
    "   the maintenance window of a screen over its main file (mode: item 7 of REF, else N,"
    " default 0x16: the window opens the screen's files, the main file exclusively)";

constexpr uint16_t kConsoleMode = 0x16;  // own files, shows a record

std::string Absolute(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

std::string g_shot;
bool g_shot_failed = false;

void TakeShot() {
  if (g_shot.empty()) return;
  std::string err;
  tl::WsRender();
  if (!tl::WsSaveScreenshot(g_shot, &err)) {
    std::fprintf(stderr, "tlx: %s\n", err.c_str());
    g_shot_failed = true;
  }
}

void OnScriptFailure(const std::string& message) {
  std::fprintf(stderr, "tlx: input script: %s\n", message.c_str());
  std::fflush(stderr);
}

int Maint(const tlx::Globals& g, const std::vector<std::string>& args) {
  std::string ref_utf8, backend, script, mode_text;
  bool have = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    bool more = i + 1 < args.size();
    if (a == "--backend" && more) backend = args[++i];
    else if (a == "--script" && more) script = args[++i];
    else if (a == "--shot" && more) g_shot = args[++i];
    else if (a == "--mode" && more) mode_text = args[++i];
    else if (!have && !a.empty() && a[0] != '-') ref_utf8 = a, have = true;
    else have = false, i = args.size();
  }
  char* end = nullptr;
  long mode = mode_text.empty() ? kConsoleMode : std::strtol(mode_text.c_str(), &end, 0);
  if (!have || (end && *end) || mode < 0 || mode > 0xFFFF) {
    std::fprintf(stderr, "usage: tlx %s\n", kUsage);
    return 2;
  }
  script = Absolute(script);
  g_shot = Absolute(g_shot);
  std::string ref = tl::Utf8ToCp1252(ref_utf8);
  if (ref.size() > 4000) {
    std::fprintf(stderr, "tlx maint: the reference is too long\n");
    return 2;
  }
  if (int s = tlx::StartRuntime(g)) {
    tlx::StopRuntime();
    return s;
  }
  tl::WsConfig cfg;
  cfg.backend = backend;
  cfg.title = "Tillora";
  std::string err;
  if (!tl::WsInit(cfg, &err)) {
    std::fprintf(stderr, "tlx maint: %s\n", err.c_str());
    tlx::StopRuntime();
    return 2;
  }
  tl::WsSetFailHandler(OnScriptFailure);
  if (!script.empty() && !tl::WsScriptLoadFile(script, &err)) {
    std::fprintf(stderr, "tlx maint: %s\n", err.c_str());
    tl::WsShutdown();
    tl::WsSetFailHandler(nullptr);
    tlx::StopRuntime();
    return 2;
  }
  tl::UiReset();
  tl::UiInstallMessageBoxes();
  tl::ScreensInstall();
  tl::DocumentsInstall();  // the lines grid's names (_GRIDn) in expressions
  tl::UiPushConsoleFont();
  g_shot_failed = false;
  tl::MantSetEndHook(TakeShot);

  int status = 0;
  uint16_t mark = tl::StrMark();
  tl::DynString r = tl::StrMake(ref.data(), uint16_t(ref.size()));
  tl::ScreenRef parsed;
  tl::Status st = tl::ParseScreenRef(r, &parsed);
  uint16_t m = st == 0 ? parsed.main_file : 0;
  if (st == 0 && m && !(mode & tl::kMantOwnFiles)) {
    // The window works on the files that are open: the main file, read-write.
    st = m <= tl::FileCount() ? tl::DataFileOpen(m, tl::kModeCurrent) : tl::DATAOUTBOUND;
    if (st < tl::kFirstError) st = 0;
  }
  if (st == 0) st = tl::MantWindow(r, uint16_t(mode));
  if (st != 0) {
    std::string_view t = tl::StrView(tl::ErrorText(st));
    std::fprintf(stderr, "tlx maint: #%u %.*s\n", st, int(t.size()), t.data());
    tl::DynString ctx = tl::ErrorContextText();
    if (!tl::StrIsError(ctx) && ctx.length)
      std::fprintf(stderr, "tlx maint: %s\n", tl::Cp1252ToUtf8(std::string(tl::StrView(ctx))).c_str());
    status = 1;
  }
  tl::StrRelease(mark);
  tl::MantSetEndHook(nullptr);
  tl::DataFileCloseAll();
  tl::WsScriptFinish();
  if (tl::WsScriptFailed() || g_shot_failed) status = status ? status : 1;
  tl::ScreensShutdown();
  tl::UiSetScreenHooks(tl::UiScreenHooks{});
  tl::MsgBoxSetProvider(nullptr);
  tl::WsShutdown();
  tl::UiReset();
  tl::WsSetFailHandler(nullptr);
  tl::PlacementReset();
  tlx::StopRuntime();
  std::fflush(stdout);
  return status;
}

TLX_COMMAND("maint", kUsage, Maint);

}  // namespace
