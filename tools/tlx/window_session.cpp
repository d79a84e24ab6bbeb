// The window session of the console's window commands (screen, accept,
// maint): the runtime, the window system with its input script, and the
// screens layer, set up and taken down in one place.
//
// Invariants: everything WindowBegin installs is taken down by WindowEnd (or
// by WindowBegin itself when it fails), so a command leaves no window system,
// message-box provider or screen hook behind; a failed screenshot or input
// script turns a successful status into 1.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/msgbox.h"
#include "platform/ws.h"
#include "screens/capture.h"
#include "screens/document.h"
#include "screens/scrwin.h"
#include "tlx.h"
#include "ui/font.h"
#include "ui/hooks.h"
#include "ui/msgboxes.h"
#include "ui/window.h"

namespace tlx {

namespace {

bool g_shot_failed = false;

void OnScriptFailure(const std::string& message) {
  std::fprintf(stderr, "tlx: input script: %s\n", message.c_str());
  std::fflush(stderr);
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

int WindowBegin(const Globals& g, const std::string& backend, const std::string& script,
                const char* who) {
  if (int s = StartRuntime(g)) {
    StopRuntime();
    return s;
  }
  tl::WsConfig cfg;
  cfg.backend = backend;
  cfg.title = "Tillora";
  std::string err;
  if (!tl::WsInit(cfg, &err)) {
    std::fprintf(stderr, "tlx %s: %s\n", who, err.c_str());
    StopRuntime();
    return 2;
  }
  tl::WsSetFailHandler(OnScriptFailure);
  if (!script.empty() && !tl::WsScriptLoadFile(script, &err)) {
    std::fprintf(stderr, "tlx %s: %s\n", who, err.c_str());
    tl::WsShutdown();
    tl::WsSetFailHandler(nullptr);
    StopRuntime();
    return 2;
  }
  tl::UiReset();
  tl::UiInstallMessageBoxes();
  tl::ScreensInstall();
  tl::DocumentsInstall();  // the lines grid's names (_GRIDn) in expressions
  tl::UiPushConsoleFont();
  g_shot_failed = false;
  return 0;
}

void WindowShot(const std::string& path) {
  if (path.empty()) return;
  std::string err;
  tl::WsRender();
  if (!tl::WsSaveScreenshot(path, &err)) {
    std::fprintf(stderr, "tlx: %s\n", err.c_str());
    g_shot_failed = true;
  }
}

int WindowEnd(int status) {
  tl::WsScriptFinish();
  if (tl::WsScriptFailed() || g_shot_failed) status = status ? status : 1;
  tl::ScreensShutdown();
  tl::UiSetScreenHooks(tl::UiScreenHooks{});
  tl::MsgBoxSetProvider(nullptr);
  tl::WsShutdown();
  tl::UiReset();
  tl::WsSetFailHandler(nullptr);
  tl::PlacementReset();
  StopRuntime();
  return status;
}

}  // namespace tlx
