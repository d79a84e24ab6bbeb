// tillora, the point of sale: the program's entry point. It fixes the start
// parameters (application code "TL0011", its title, start flags 2, the point
// of sale's callback, a string area of 512 KB, the 80 x 25 grid), starts the
// runtime, pushes the console font, runs the sales screen "TLMAIN,1,0,0,2,5"
// until the cashier leaves it and ends the run with callback 3.
//
// Options of our own come before the runtime's "/NAME=value" options: the
// installation folder, the window backend, an input script and a screenshot
// (as tlx ui). The runtime sees only its own options, with the installation
// folder as the program's folder.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/msgbox.h"
#include "app/recovery.h"
#include "app/startup.h"
#include "core/strarea.h"
#include "data/dict.h"
#include "devices/device.h"
#include "devices/winprint.h"
#include "maint/mant.h"
#include "platform/fs.h"
#include "platform/ws.h"
#include "pos/config.h"
#include "pos/sales.h"
#include "pos/sales_internal.h"
#include "screens/accept.h"
#include "screens/capture.h"
#include "screens/document.h"
#include "screens/scrwin.h"
#include "ui/font.h"
#include "ui/hooks.h"
#include "ui/msgboxes.h"
#include "ui/recovery_install.h"
#include "ui/window.h"

namespace {

const char kHelp[] =
    "usage: tillora [-C DIR] [--backend sdl|headless] [--script FILE] [--shot FILE.png]\n"
    "               [--lang XX] [/OPTION=VALUE]...\n"
    "       tillora --help\n"
    "The point of sale. It runs on the installation in DIR (default: the current\n"
    "folder): its dictionary TLDICC.DAT, its screens TLMAIN.PPN/PAN, its settings\n"
    "and data files. Make a working copy of the demo shop with scripts/demo-shop.sh.\n"
    "  -C DIR          the installation folder\n"
    "  --backend B     sdl (a window on the display) or headless (no display; with\n"
    "                  --script); default: TILLORA_BACKEND, else sdl\n"
    "  --script FILE   an input script (click ID, type TEXT, key NAME, answer\n"
    "                  yes|no|ok|cancel, expect ID TEXT, shot FILE.png)\n"
    "  --shot FILE.png the screen as PNG when the sales window closes or the input ends\n"
    "  --lang XX       the language of the messages: EN, ES, FR, DE or IT\n"
    "  /APNAME=CODE /DPATH=DIR /MODE=N /TRACE=N ...  the runtime's options\n"
    "Controls: 2000-2002 display fields (total, entry, item), 3000-3008 function keys\n"
    "(<<, >>, nul, pg-, pg+, OFF, adm, prn, cta), 3600-3611 keypad (7 8 9 4 5 6 1 2 3\n"
    "0 << C), 3650 and up the item buttons of the page on display.\n"
    "Exit status: 0, a runtime error code (128 or more), 1 when an input script\n"
    "failed, 2 for a bad command line or a backend that cannot start.\n";

std::string g_shot;
bool g_shot_taken = false, g_shot_failed = false;

void TakeShot() {
  if (g_shot.empty() || g_shot_taken) return;
  g_shot_taken = true;
  std::string err;
  tl::WsRender();
  if (!tl::WsSaveScreenshot(g_shot, &err)) {
    std::fprintf(stderr, "tillora: %s\n", err.c_str());
    g_shot_failed = true;
  }
}

void OnScriptFailure(const std::string& message) {
  std::fprintf(stderr, "tillora: input script: %s\n", message.c_str());
  std::fflush(stderr);
  TakeShot();  // the screen as the failure found it
}

// The point of sale's callback, with the screens layer brought in at the
// first call (the variables exist from then on) so that the recovery offer
// of callback 2 can ask its questions.
tl::Status Callback(uint16_t code) {
  if ((code & 0x0F) == 1) {
    tl::ScreensInstall();
    tl::DocumentsInstall();
  }
  return tl::PosAppCallback(code);
}

std::string Absolute(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder, backend, script, lang, options;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "-C" && more) {
      folder = argv[++i];
    } else if (a == "--backend" && more) {
      backend = argv[++i];
    } else if (a == "--script" && more) {
      script = argv[++i];
    } else if (a == "--shot" && more) {
      g_shot = argv[++i];
    } else if (a == "--lang" && more) {
      lang = argv[++i];
      for (char& c : lang) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (lang.size() != 2 ||
          std::string(",EN,ES,FR,DE,IT,").find("," + lang + ",") == std::string::npos) {
        std::fprintf(stderr, "tillora: --lang takes one of EN, ES, FR, DE, IT\n");
        return 2;
      }
    } else if (a.size() > 1 && (a[0] == '/' || (a[0] == '-' && a.find('=') != std::string::npos &&
                                               std::isupper(static_cast<unsigned char>(
                                                   a[a[1] == '-' ? 2 : 1]))))) {
      // -NAME=value and --NAME=value are the runtime's /NAME=value.
      // (Built by appending: GCC 12 warns falsely on "x" + string at -O2.)
      if (a[0] == '-') a.replace(0, a[1] == '-' ? 2 : 1, "/");
      // The runtime's own options; quotes keep a value with blanks whole.
      const bool quote = a.find(' ') != std::string::npos;
      options += quote ? " \"" : " ";
      options += a;
      if (quote) options += "\"";
    } else {
      std::fprintf(stderr, "tillora: unknown or incomplete option '%s'\n%s", a.c_str(), kHelp);
      return 2;
    }
  }
  if (backend != "" && backend != "sdl" && backend != "headless") {
    std::fprintf(stderr, "tillora: --backend takes sdl or headless\n");
    return 2;
  }
  script = Absolute(script);
  g_shot = Absolute(g_shot);
  if (!folder.empty() && tl::FsChangeFolder(tl::FsFromHost(folder)) != 0) {
    std::fprintf(stderr, "tillora: cannot change to folder '%s'\n", folder.c_str());
    return 2;
  }
  if (options.size() + folder.size() > 900) {
    std::fprintf(stderr, "tillora: the command line is too long\n");
    return 2;
  }

  tl::WsConfig cfg;
  cfg.backend = backend;
  cfg.title = "Tillora";
  std::string err;
  if (!tl::WsInit(cfg, &err)) {
    std::fprintf(stderr, "tillora: %s\n", err.c_str());
    return 2;
  }
  tl::WsSetFailHandler(OnScriptFailure);
  if (!script.empty() && !tl::WsScriptLoadFile(script, &err)) {
    std::fprintf(stderr, "tillora: %s\n", err.c_str());
    tl::WsShutdown();
    return 2;
  }
  tl::UiReset();
  tl::UiInstallMessageBoxes();
  tl::RecoveryInstall();
  tl::RecoverySetAskFlags(tl::AskFlags);
  tl::DataInstall();
  // Item maintenance (administration menu entry 2) is the maintenance
  // layer's window; printers through CUPS, the print dialog and the report
  // window plug into the device table.
  tl::PosSetItemMaintenance(tl::MantWindow);
  tl::WinPrintInstall();
  tl::DevicesInstall();  // the scanner stopped and serial lines closed at the end

  // The entry point: the installation folder is the program's folder, so
  // that the dictionary, the settings and the screens are found there.
  std::string line = "\"";
  line += tl::FsCurrentFolder();
  line += "\\tillora\"";
  line += options;
  if (!lang.empty()) line += " /LANG=" + lang;
  tl::MemSetSizes(512, 0xFFFF);
  int status = tl::RuntimeStart(nullptr, tl::StrMake(line.data(), uint16_t(line.size())),
                                tl::StrFromZ("TL0011"),
                                tl::StrFromZ("Tillora Standard for Windows"),
                                tl::kStartLoadDictionary, Callback);
  if (status == 0) {
    tl::UiPushConsoleFont();
    tl::PosSetEndHook(TakeShot);
    tl::Status r;
    {
      uint16_t mark = tl::StrMark();
      r = tl::PosMainWindow(tl::StrFromZ(tl::kPosMainScreen));
      tl::StrRelease(mark);
    }
    TakeShot();  // nothing when taken already
    tl::PosSetEndHook(nullptr);
    tl::ScreensShutdown();
    tl::UiSetScreenHooks(tl::UiScreenHooks{});
    status = tl::AppEnd(Callback, r);
  }
  tl::WsScriptFinish();
  if ((tl::WsScriptFailed() || g_shot_failed) && status == 0) status = 1;
  tl::MsgBoxSetProvider(nullptr);
  tl::WsShutdown();
  tl::UiReset();
  tl::WsSetFailHandler(nullptr);
  tl::PlacementReset();
  return status;
}
