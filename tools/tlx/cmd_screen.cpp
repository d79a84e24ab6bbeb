// tlx accept and tlx screen: a definition string run as a pop-up capture,
// and a screen of the screen files previewed in its window, on a display or
// headless, driven by input scripts like tlx ui.
//
// Invariants: the window system, the screens layer and the message-box
// provider installed here are taken down again before the command returns;
// texts are Windows-1252 inside and UTF-8 on the command line and terminal.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/msgbox.h"
#include "core/status.h"
#include "core/strarea.h"
#include "data/dict.h"
#include "platform/fonts.h"
#include "platform/ws.h"
#include "screens/accept.h"
#include "screens/capture.h"
#include "screens/document.h"
#include "screens/screen.h"
#include "screens/scrwin.h"
#include "tlx.h"
#include "ui/controls.h"
#include "ui/font.h"
#include "ui/hooks.h"
#include "ui/keys.h"
#include "ui/msgboxes.h"
#include "ui/window.h"

namespace {

const char kAcceptUsage[] =
    "accept DEFINITION [--title T] [--backend sdl|headless] [--script FILE] [--shot FILE.png]"
    "   run a definition string as a pop-up capture";
const char kScreenUsage[] =
    "screen REF [--backend sdl|headless] [--script FILE] [--shot FILE.png]"
    "   preview a screen of the screen files";

struct WindowOptions {
  std::string backend, script, shot, title;
  bool title_given = false;
};

std::string Absolute(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

// Reads the window options; the first other word goes to *positional. False
// on a bad or missing argument.
bool ReadOptions(const std::vector<std::string>& args, WindowOptions* o, std::string* positional,
                 bool with_title) {
  bool have = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    bool more = i + 1 < args.size();
    if (a == "--backend" && more) o->backend = args[++i];
    else if (a == "--script" && more) o->script = args[++i];
    else if (a == "--shot" && more) o->shot = args[++i];
    else if (with_title && a == "--title" && more) o->title = args[++i], o->title_given = true;
    else if (!have && (a.empty() || a[0] != '-' || a.size() == 1)) *positional = a, have = true;
    else return false;
  }
  o->script = Absolute(o->script);
  o->shot = Absolute(o->shot);
  return have;
}

void OnScriptFailure(const std::string& message) {
  std::fprintf(stderr, "tlx: input script: %s\n", message.c_str());
  std::fflush(stderr);
}

bool g_shot_failed = false;

// The screenshot of --shot, taken while the capture's window is still open.
void TakeShot(const std::string& shot) {
  if (shot.empty()) return;
  std::string err;
  tl::WsRender();
  if (!tl::WsSaveScreenshot(shot, &err)) {
    std::fprintf(stderr, "tlx: %s\n", err.c_str());
    g_shot_failed = true;
  }
}

// Starts the runtime and the window system; 0 or the exit status.
int Begin(const tlx::Globals& g, const WindowOptions& o, const char* who) {
  if (int s = tlx::StartRuntime(g)) {
    tlx::StopRuntime();
    return s;
  }
  tl::WsConfig cfg;
  cfg.backend = o.backend;
  cfg.title = "Tillora";
  std::string err;
  if (!tl::WsInit(cfg, &err)) {
    std::fprintf(stderr, "tlx %s: %s\n", who, err.c_str());
    tlx::StopRuntime();
    return 2;
  }
  tl::WsSetFailHandler(OnScriptFailure);
  if (!o.script.empty() && !tl::WsScriptLoadFile(o.script, &err)) {
    std::fprintf(stderr, "tlx %s: %s\n", who, err.c_str());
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
  return 0;
}

// Takes everything down; the status with script failures folded in.
int End(int status) {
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
  return status;
}

tl::DynString View(const std::string& s) { return tl::StrMake(s.data(), uint16_t(s.size())); }

int Accept(const tlx::Globals& g, const std::vector<std::string>& args) {
  WindowOptions o;
  std::string def_utf8;
  if (!ReadOptions(args, &o, &def_utf8, true)) {
    std::fprintf(stderr, "usage: tlx %s\n", kAcceptUsage);
    return 2;
  }
  std::string def = tl::Utf8ToCp1252(def_utf8);
  std::string title = tl::Utf8ToCp1252(o.title_given ? o.title : std::string("Accept"));
  if (def.size() > 60000 || title.size() > 1000) {
    std::fprintf(stderr, "tlx accept: the definition is too long\n");
    return 2;
  }
  if (int s = Begin(g, o, "accept")) return s;
  int status = 0;
  uint16_t mark = tl::StrMark();
  tl::Status st = tl::RunPopup(View(title), View(def), 0, 0, nullptr);
  if (st != 0) {
    std::printf("#%u %s\n", st, tl::StatusName(st));
    status = 1;
  } else {
    tl::ScreenCaptureRun();
    TakeShot(o.shot);
    tl::CaptureResult r = tl::CaptureValues(View(def));
    if (r.status == 0) {
      std::printf("%s\n", tl::Cp1252ToUtf8(r.values).c_str());
    } else {
      std::printf("#%u %s\n", r.status, tl::StatusName(r.status));
      status = 1;
    }
  }
  std::fflush(stdout);
  tl::StrRelease(mark);
  return End(status);
}

int Screen(const tlx::Globals& g, const std::vector<std::string>& args) {
  WindowOptions o;
  std::string ref_utf8;
  if (!ReadOptions(args, &o, &ref_utf8, false)) {
    std::fprintf(stderr, "usage: tlx %s\n", kScreenUsage);
    return 2;
  }
  std::string ref = tl::Utf8ToCp1252(ref_utf8);
  if (ref.size() > 4000) {
    std::fprintf(stderr, "tlx screen: the reference is too long\n");
    return 2;
  }
  if (int s = Begin(g, o, "screen")) return s;
  int status = 0;
  uint16_t mark = tl::StrMark();
  uint16_t number = 0;
  tl::Status st = tl::OpenScreenFile(tl::StrMake("", 0), View(ref), &number);
  tl::Screen* s = tl::ScreenGet(number);
  tl::Hwnd w = 0;
  if (st == 0 && s) {
    std::string title = s->caption.empty() ? std::string(s->name) : s->caption;
    int cols = s->ref.columns ? s->ref.columns : -1, rows = s->ref.rows ? s->ref.rows : -1;
    // A preview opens no data file: the bound fields write into record
    // images made for them.
    for (const tl::ScreenField& f : s->fields)
      if (f.file && tl::StrIsError(tl::RecordImage(f.file, tl::kImageWork)))
        tl::RecordImageInit(f.file);
    w = tl::ScreenWindowCreate(tl::kKindDialog, 0, View(title), 0, cols, rows,
                               tl::ScreenWindowProc);
    st = w ? tl::ScreenLevelOpen(number, w) : tl::WindowsControlError;
    if (st == 0) st = tl::ScreenSetWin(2);
    // The expressions of the screen give the fields their first values.
    if (st == 0) st = tl::RefreshFields(tl::kMaskAssign, 1, -1);
    if (st == 0) {
      tl::WsShowWindow(w, tl::SW_SHOW);
      int first = tl::NextField(0, +1);
      if (first > 0) tl::GoToField(uint16_t(first));
      st = tl::ScreenCaptureRun();
      TakeShot(o.shot);
      tl::ScreenLevel* lv = tl::ScreenLevelCurrent();
      for (uint16_t i = 1; i <= s->field_count; i++) {
        std::string name(tl::StrView(tl::FieldVarName(s, i)));
        std::string text(tl::StrView(tl::FieldText(i)));
        std::printf("%s=[%s]\n", tl::Cp1252ToUtf8(name).c_str(),
                    tl::Cp1252ToUtf8(text).c_str());
      }
      if (st != 0) std::printf("#%u %s\n", st, tl::StatusName(st));
      (void)lv;
    }
  }
  if (st != 0 && st != tl::UserCanceled) {
    std::fprintf(stderr, "tlx screen: #%u %s\n", st, tl::StatusName(st));
    status = 2;
  } else if (st == tl::UserCanceled) {
    status = 1;
  }
  std::fflush(stdout);
  if (tl::ScreenLevelCount()) tl::ScreenLevelClose(true);
  if (w && tl::WsIsWindow(w)) tl::WsDestroyWindow(w);
  tl::StrRelease(mark);
  return End(status);
}

TLX_COMMAND("accept", kAcceptUsage, Accept);
TLX_COMMAND("screen", kScreenUsage, Screen);

}  // namespace
