// tlx ui: a demonstration window of the runtime's controls, for people at a
// display and for tests driven by input scripts. It is built the way the
// screens build theirs: a screen window procedure that hands every click and
// key to an event dispatcher, geometry in cells of the console font, item
// buttons painted in the colours of their labels' colour options.
//
// Invariants: the window system, the dispatcher, the screen hooks and the
// message-box provider installed here are all taken down again before the
// command returns, whatever happened; texts are Windows-1252 bytes and
// become UTF-8 only on the way to the terminal.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/messages.h"
#include "app/msgbox.h"
#include "core/strarea.h"
#include "format/types.h"
#include "platform/ws.h"
#include "tlx.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/font.h"
#include "ui/hooks.h"
#include "ui/keys.h"
#include "ui/loop.h"
#include "ui/msgboxes.h"
#include "ui/picklist.h"
#include "ui/window.h"

namespace {

const char kUsage[] =
    "ui [--backend sdl|headless] [--script FILE] [--shot FILE.png]   open the controls demo";

const char kHelp[] =
    "usage: tlx ui [--backend sdl|headless] [--script FILE] [--shot FILE.png]\n"
    "Opens a demonstration window of the runtime's controls. It stays open until\n"
    "it is closed (Esc, the Close button or the caption's close box); with\n"
    "--script an input script drives it and the exit status is the script's (1\n"
    "when an expectation fails or a message box gets no answer). --shot saves\n"
    "the screen as PNG at the end. Without --backend, TILLORA_BACKEND decides\n"
    "(else sdl). FILE paths are taken from the folder tlx was started in; the\n"
    "\"shot\" lines of a script write into the working folder (-C DIR).\n"
    "Control identifiers (for \"click ID\" and \"expect ID TEXT\"):\n"
    "  3650-3661  item buttons: Bread, Milk, Butter, Cheese, Apples, Pears, Caf\xC3\xA9,\n"
    "             Tea, Olive oil, Eggs, Water, Juice (each adds a ticket line)\n"
    "  2000  quantity of the next item (digits only, right-aligned)\n"
    "  2001  clerk PIN (password)\n"
    "  2002  member check box (\"Y\" when checked)\n"
    "  2003  answer of the Ask box (read-only)\n"
    "  2004  payment chosen in the pick list (read-only)\n"
    "  2005  ticket total (read-only)\n"
    "  2006  ticket lines (list box; expect compares the selected line)\n"
    "  3001  Ask: a Yes/No message box     3002  Pay: a pick list (buttons 1500-1502)\n"
    "  3003  Window: a nested modal window (label 2100, its Ok button 3100 closes it)\n"
    "  3004  Clear the ticket               3005  Close\n"
    "  1480, 1481  status bar: line count, last action\n";

// Identifiers (see kHelp).
constexpr int kIdQty = 2000, kIdPin = 2001, kIdMember = 2002, kIdAnswer = 2003, kIdPayment = 2004,
              kIdTotal = 2005, kIdTicket = 2006, kIdNestedLabel = 2100;
constexpr int kIdFirstItem = 3650;
constexpr int kIdLines = 1480, kIdStatus = 1481;
// Buttons of the bar: 3000 + position in kBarWords.
constexpr uint8_t kBtnAsk = 1, kBtnPay = 2, kBtnWindow = 3, kBtnClear = 4, kBtnClose = 5;
const char kBarWords[] = "ASK,PAY,WINDOW,CLEAR,CLOSE";
const char kBarCaptions[] = "Ask...,Pay...,Window...,Clear,Close";

// The demo's window, in cells of the console font.
constexpr int kCols = 78, kRows = 23;

struct Item {
  const char* label;  // Windows-1252
  int colour;         // colour number of the shop's colour table
  int cents;
};
// ORDER ITEMS: identifiers kIdFirstItem + index.
const Item kItems[] = {
    {"Bread", 9, 120},       {"Milk", 5, 95},   {"Butter", 6, 210},  {"Cheese", 4, 450},
    {"Apples", 6, 180},      {"Pears", 6, 200}, {"Caf\xE9", 7, 150}, {"Tea", 5, 110},
    {"'Olive oil'", 4, 690}, {"Eggs", 9, 240},  {"Water", 8, 60},    {"Juice", 5, 175},
};
constexpr int kItemCount = int(sizeof kItems / sizeof kItems[0]);

// The shop's colour table: colour number -> platform colour (red in the low
// byte). -1 and numbers outside it are no colour.
tl::Color ColourValue(int colour) {
  static const tl::Color kTable[] = {
      tl::Rgb(0xFF, 0xFF, 0xFF), tl::Rgb(0x00, 0x00, 0xFF), tl::Rgb(0x00, 0xFF, 0x00),
      tl::Rgb(0xFF, 0x00, 0x00), tl::Rgb(0xFF, 0xFF, 0x00), tl::Rgb(0xE0, 0xE0, 0xFF),
      tl::Rgb(0xE0, 0xFF, 0xE0), tl::Rgb(0xE0, 0xA0, 0xA0), tl::Rgb(0xC0, 0xC0, 0xC0),
      tl::Rgb(0xFF, 0xE0, 0xE0), tl::Rgb(0x00, 0x00, 0x00)};
  return colour >= 0 && colour < int(sizeof kTable / sizeof kTable[0]) ? kTable[colour]
                                                                       : tl::kNoColor;
}

// Colour slots of the demo window (a screen keeps them in its own table).
struct ColourSlot {
  tl::Hwnd window;
  int id;
  int colour;
};
constexpr int kColourSlots = 32;
ColourSlot g_slots[kColourSlots];

int ControlColour(tl::Hwnd window, int id, int colour) {
  for (ColourSlot& s : g_slots)
    if (s.window == window && s.id == id) {
      if (colour >= 0) s.colour = colour;
      return s.colour;
    }
  if (colour < 0) return -1;
  for (ColourSlot& s : g_slots)
    if (!s.window) {
      s = ColourSlot{window, id, colour};
      return colour;
    }
  return -1;  // full: the button keeps the platform look
}

struct Demo {
  tl::Hwnd main = 0;
  int total_cents = 0;
  int lines = 0;
  int nested_opened = 0;
  std::string shot;        // --shot path
  std::vector<int> where;  // --where identifiers
  bool finished = false;   // the shot and the places are taken once, at the end
  bool shot_failed = false;
};
Demo g_demo;

void SetText(tl::Hwnd parent, int id, const std::string& text) {
  tl::WsSetWindowText(tl::WsGetDlgItem(parent, id), text);
}

std::string Money(int cents) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%d.%02d", cents < 0 ? "-" : "", std::abs(cents) / 100,
                std::abs(cents) % 100);
  return buf;
}

std::string Unquoted(const char* label) {
  std::string s = label;
  if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') s = s.substr(1, s.size() - 2);
  return s;
}

void Status(const std::string& text) { SetText(g_demo.main, kIdStatus, text); }

// Prints a control's place on the desktop ("ID LEFT TOP RIGHT BOTTOM"), for
// tests that sample the screenshot.
void PrintWhere() {
  for (int id : g_demo.where) {
    tl::Hwnd c = tl::WsFindControl(g_demo.main, id);
    if (!c) {
      std::printf("%d none\n", id);
      continue;
    }
    tl::Rect r = tl::WsGetWindowRect(c);
    std::printf("%d %d %d %d %d\n", id, r.left, r.top, r.right, r.bottom);
  }
  std::fflush(stdout);
}

// The end of the demo, while its window is still there: the screenshot of
// --shot and the places of --where.
void Finish() {
  if (g_demo.finished || !tl::WsIsWindow(g_demo.main)) return;
  g_demo.finished = true;
  std::string err;
  if (!g_demo.shot.empty() && !tl::WsSaveScreenshot(g_demo.shot, &err)) {
    std::fprintf(stderr, "tlx ui: %s\n", err.c_str());
    g_demo.shot_failed = true;
  }
  PrintWhere();
}

// Whether a quit is waiting for the loops around the current one (a nested
// loop ended by it has dispatched everything else already).
bool QuitPending() {
  tl::Msg m;
  return tl::WsPeekQueued(&m, false) && m.message == tl::WM_QUIT;
}

// ---- What the buttons do ------------------------------------------------------

void AddItem(int index) {
  if (index < 0 || index >= kItemCount) return;
  const Item& it = kItems[index];
  tl::Hwnd qty_box = tl::WsGetDlgItem(g_demo.main, kIdQty);
  std::string q = tl::WsGetWindowText(qty_box);
  int qty = q.empty() || q.size() > 3 ? 1 : std::atoi(q.c_str());
  if (qty <= 0) qty = 1;
  std::string name = Unquoted(it.label);
  int amount = qty * it.cents;
  char line[64];
  std::snprintf(line, sizeof line, "%3d %-12.12s %8s", qty, name.c_str(), Money(amount).c_str());
  tl::Hwnd list = tl::WsGetDlgItem(g_demo.main, kIdTicket);
  intptr_t at = tl::WsSendMessage(list, tl::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(line));
  if (at >= 0) tl::WsSendMessage(list, tl::LB_SETCURSEL, uintptr_t(at));
  g_demo.total_cents += amount;
  g_demo.lines++;
  SetText(g_demo.main, kIdTotal, Money(g_demo.total_cents));
  SetText(g_demo.main, kIdLines, std::to_string(g_demo.lines) + " ln");
  tl::WsSetWindowText(qty_box, "");
  Status(name + " " + std::to_string(qty) + " x " + Money(it.cents));
}

// The runtime's own display of a logical value ("YES" / " NO" with the
// default words of the catalogue).
std::string LogicalText(bool yes) {
  uint16_t mark = tl::StrMark();
  tl::DynString t = tl::FormatForDisplay('L', tl::StrMake(yes ? "1" : "0", 1), 3);
  std::string out = tl::StrIsError(t) ? std::string(yes ? "Y" : "N") : std::string(tl::StrView(t));
  tl::StrRelease(mark);
  size_t b = out.find_first_not_of(' ');
  return b == std::string::npos ? out : out.substr(b);
}

void Ask() {
  uint16_t mark = tl::StrMark();
  int yes = tl::AskYesNo(tl::MsgText("0039 Continue?"));
  tl::StrRelease(mark);
  std::string shown = LogicalText(yes != 0);
  SetText(g_demo.main, kIdAnswer, shown);
  Status("Answer: " + shown);
}

void Pay() {
  uint16_t mark = tl::StrMark();
  const char items[] = "Cash,Card,Voucher";
  uint16_t n =
      tl::PickList(tl::MsgText("0049 Choose Selection"), tl::StrFromZ(items), tl::kPickOwnWindow);
  if (QuitPending()) Finish();  // the input ended with the pick list open: shoot it
  tl::PickListClose();
  tl::StrRelease(mark);
  static const char* const kNames[] = {"Cash", "Card", "Voucher"};
  if (n >= 1 && n <= 3) {
    SetText(g_demo.main, kIdPayment, kNames[n - 1]);
    Status(std::string("Payment: ") + kNames[n - 1]);
  } else {
    Status("Payment not chosen");
  }
}

void OpenNested() {
  g_demo.nested_opened++;
  tl::PixelSize cell = tl::CellSize();
  tl::PixelSize outer = tl::FrameSize(44 * cell.width, 6 * cell.height, 5);
  tl::Rect mr = tl::WsGetWindowRect(g_demo.main);
  int x = mr.left + (mr.Width() - outer.width) / 2, y = mr.top + (mr.Height() - outer.height) / 2;
  uint16_t mark = tl::StrMark();
  tl::Hwnd w = tl::WindowCreate(tl::StrFromZ("TlxUiNested"), tl::StrFromZ("Nested window"),
                                tl::WS_POPUP | tl::WS_CAPTION | tl::WS_SYSMENU | tl::kWsModal, x, y,
                                outer.width, outer.height, tl::ScreenWindowProc);
  tl::StrRelease(mark);
  if (!w) {
    Status("The nested window could not be opened");
    return;
  }
  std::string text = "Nested modal window #" + std::to_string(g_demo.nested_opened) +
                     ". The window below is disabled until Ok closes this one.";
  tl::Hwnd label = tl::WsCreateWindow(
      0, "STATIC", text, tl::WS_CHILD | tl::WS_VISIBLE | tl::SS_LEFT, 2 * cell.width,
      cell.height / 2, 40 * cell.width, 3 * cell.height, w, kIdNestedLabel);
  tl::FontApply(label, 2);
  tl::ConfirmButton(w);
  tl::Hwnd ok = tl::WsGetDlgItem(w, tl::kIdOk);
  tl::WsShowWindow(w, tl::SW_SHOW);
  tl::WsSetFocus(ok ? ok : w);
  Status("Nested window open");
  if (tl::RunWindow(w) == 1 && tl::WsIsWindow(w)) {
    // The input ended with the window open: the last shot shows it.
    Finish();
    tl::WsDestroyWindow(w);
  }
  if (tl::WsIsWindow(g_demo.main)) Status("Nested window closed");
}

void ClearTicket() {
  tl::Hwnd list = tl::WsGetDlgItem(g_demo.main, kIdTicket);
  tl::WsSendMessage(list, tl::LB_RESETCONTENT);
  g_demo.total_cents = 0;
  g_demo.lines = 0;
  SetText(g_demo.main, kIdTotal, Money(0));
  SetText(g_demo.main, kIdLines, "0 ln");
  Status("Ticket cleared");
}

void RequestClose(tl::Hwnd source) {
  tl::Hwnd top = tl::WsGetTopLevel(source);
  if (top) tl::WsPostMessage(top, tl::WM_CLOSE);
}

void MoveFocus(tl::Hwnd from, bool backwards) {
  tl::Hwnd parent = tl::WsGetParent(from);
  if (!parent) return;
  if (tl::Hwnd next = tl::WsNextTabStop(parent, from, backwards)) tl::WsSetFocus(next);
}

// The demo's event dispatcher: what a screen's handler would do.
uint16_t Dispatch(tl::Hwnd source, uint16_t event) {
  uint8_t ev = tl::EventOf(event), index = tl::EventIndex(event);
  tl::Hwnd top = tl::WsGetTopLevel(source);
  switch (ev) {
    case tl::kEvCloseRequest:
      if (source == g_demo.main) Finish();
      return 1;  // every window of the demo may close
    case tl::kEvCancel:
      RequestClose(source);
      return 0;
    case tl::kEvNext:
    case 2:  // previous field
      MoveFocus(source, ev == 2);
      return 0;
    case 44:
      if (top == g_demo.main) AddItem(index);
      return 0;
    case tl::kEvButton:
      if (top != g_demo.main) {
        // The Ok of the nested window.
        if (index == tl::kIdOk - 3000) tl::WsDestroyWindow(top);
        return 0;
      }
      switch (index) {
        case kBtnAsk:
          Ask();
          break;
        case kBtnPay:
          Pay();
          break;
        case kBtnWindow:
          OpenNested();
          break;
        case kBtnClear:
          ClearTicket();
          break;
        case kBtnClose:
          RequestClose(g_demo.main);
          break;
        case tl::kIdOk - 3000: {  // Enter in the ticket list
          tl::Hwnd list = tl::WsGetDlgItem(g_demo.main, kIdTicket);
          intptr_t sel = tl::WsSendMessage(list, tl::LB_GETCURSEL);
          if (sel >= 0) Status("Line " + std::to_string(sel + 1) + " selected");
          break;
        }
      }
      return 0;
  }
  return 0;
}

// ---- Building the window --------------------------------------------------------

tl::Hwnd Label(tl::Hwnd parent, const char* text, int x, int y, int w, int h) {
  tl::Hwnd l = tl::WsCreateWindow(0, "STATIC", text, tl::WS_CHILD | tl::WS_VISIBLE | tl::SS_LEFT, x,
                                  y, w, h, parent, 0);
  tl::FontApply(l, 2);
  return l;
}

// An edit field of a type code, styled as a screen styles its fields.
tl::Hwnd Field(tl::Hwnd parent, int id, char type, bool editable, int x, int y, int w, int h) {
  uint32_t style = tl::FieldControlStyle(type, editable, false);
  tl::Hwnd f = tl::WsCreateWindow(tl::WS_EX_CLIENTEDGE, "EDIT", "", style, x, y, w, h, parent, id);
  if (!f) return 0;
  tl::FontApply(f, 2);
  if (editable) tl::SubclassControl(f, tl::kSubclassField);
  return f;
}

// The main window; 0 when a piece cannot be made.
tl::Hwnd BuildMain() {
  tl::PixelSize cell = tl::CellSize();
  int cw = cell.width, ch = cell.height;
  tl::PixelSize outer = tl::FrameSize(kCols * cw, kRows * ch, 0);
  uint16_t mark = tl::StrMark();
  tl::Hwnd w = tl::WindowCreate(tl::StrFromZ("TlxUiDemo"), tl::StrFromZ("Tillora - controls"),
                                tl::WS_CAPTION | tl::WS_SYSMENU, 0, 0, outer.width, outer.height,
                                tl::ScreenWindowProc);
  if (!w) {
    tl::StrRelease(mark);
    return 0;
  }
  g_demo.main = w;
  tl::WindowPlace(0, 0, outer.width, outer.height);

  // Item buttons: four columns of touch-sized buttons, top left.
  std::string labels = "/#8";
  for (const Item& it : kItems)
    labels += std::string(",") + it.label + "/#" + std::to_string(it.colour);
  tl::Status s =
      tl::ButtonGridAt(w, 4, 11 * cw, 2 * ch, tl::StrMake(labels.data(), uint16_t(labels.size())),
                       kIdFirstItem, 0, cw - 3, ch / 2, 0);

  // The form below the grid.
  int lx = cw, fx = 14 * cw, y = 17 * ch / 2;
  Label(w, "Quantity:", lx, y, 12 * cw, ch);
  tl::Hwnd qty = tl::TextBoxCreate(w, fx, y, 6 * cw, ch, kIdQty, tl::kTextDigits);
  tl::SubclassControl(qty, tl::kSubclassField);
  tl::WsSendMessage(qty, tl::EM_LIMITTEXT, 3);
  Label(w, "Member:", 24 * cw, y, 9 * cw, ch);
  tl::Hwnd member = tl::TextBoxCreate(w, 33 * cw, y, 3 * cw, ch, kIdMember, tl::kTextCheckBox);
  tl::SubclassControl(member, tl::kSubclassCheck);
  y += 2 * ch;
  Label(w, "Clerk PIN:", lx, y, 12 * cw, ch);
  Field(w, kIdPin, 'P', true, fx, y, 10 * cw, ch);
  y += 2 * ch;
  Label(w, "Answer:", lx, y, 12 * cw, ch);
  Field(w, kIdAnswer, 'A', false, fx, y, 10 * cw, ch);
  y += 2 * ch;
  Label(w, "Payment:", lx, y, 12 * cw, ch);
  Field(w, kIdPayment, 'A', false, fx, y, 10 * cw, ch);

  // The ticket on the right.
  int tx = 49 * cw, tw = kCols * cw - tx - cw;
  Label(w, "Ticket", tx, ch / 2, tw, ch);
  tl::Hwnd list = tl::WsCreateWindow(tl::WS_EX_CLIENTEDGE, "LISTBOX", "",
                                     tl::WS_CHILD | tl::WS_VISIBLE | tl::WS_TABSTOP |
                                         tl::WS_VSCROLL | tl::LBS_NOTIFY | tl::LBS_NOINTEGRALHEIGHT,
                                     tx, 3 * ch / 2, tw, 14 * ch, w, kIdTicket);
  tl::FontApply(list, 2);
  tl::WsSendMessage(list, tl::LB_SETITEMHEIGHT, 0, ch - 3);
  tl::SubclassControl(list, tl::kSubclassList);
  Label(w, "Total:", tx, 33 * ch / 2, 12 * cw, ch);
  tl::Hwnd total = Field(w, kIdTotal, '2', false, kCols * cw - 13 * cw, 33 * ch / 2, 12 * cw, ch);
  // Read-only fields keep the base style; an amount still reads best on the right.
  tl::WsSetWindowLong(total, tl::GWL_STYLE,
                      tl::WsGetWindowLong(total, tl::GWL_STYLE) | tl::ES_RIGHT);

  // The command bar and the status bar.
  if (s == 0)
    s = tl::ButtonBar(w, 0, tl::StrFromZ(kBarWords), tl::StrFromZ(kBarCaptions), tl::StrMake("", 0),
                      (kRows - 3) * ch - ch / 2, 2 * ch);
  if (s == 0) s = tl::StatusBar(w, tl::kBarLeftText | tl::kBarStatusText);
  tl::StrRelease(mark);
  if (s != 0) return 0;
  SetText(w, kIdTotal, Money(0));
  SetText(w, kIdLines, "0 ln");
  Status("Ready");
  return w;
}

void OnScriptFailure(const std::string& message) {
  std::fprintf(stderr, "tlx ui: input script: %s\n", message.c_str());
  std::fflush(stderr);
  // The screen as the failure found it, before its loops unwind: a script
  // that ends with a message box open leaves the box in the shot.
  Finish();
}

// Takes everything installed by Ui down again.
void TearDown() {
  tl::UiSetDispatcher(nullptr);
  tl::UiSetScreenHooks(tl::UiScreenHooks{});
  tl::MsgBoxSetProvider(nullptr);
  tl::WsShutdown();
  tl::UiReset();
  tl::WsSetFailHandler(nullptr);
  for (ColourSlot& s : g_slots) s = ColourSlot{0, 0, 0};
  g_demo = Demo();
}

std::string Absolute(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

int Ui(const tlx::Globals& g, const std::vector<std::string>& args) {
  std::string backend, script, shot;
  std::vector<int> where;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    bool has_value = i + 1 < args.size();
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--backend" && has_value) {
      backend = args[++i];
    } else if (a == "--script" && has_value) {
      script = args[++i];
    } else if (a == "--shot" && has_value) {
      shot = args[++i];
    } else if (a == "--where" && has_value) {  // for tests, not in the usage
      where.push_back(std::atoi(args[++i].c_str()));
    } else {
      std::fprintf(stderr, "%s", kHelp);
      return 2;
    }
  }
  // Files named on the command line are relative to where tlx was started,
  // not to the folder -C moves to.
  script = Absolute(script);
  shot = Absolute(shot);

  if (int s = tlx::StartRuntime(g)) {
    tlx::StopRuntime();
    return s;
  }
  tl::WsConfig cfg;
  cfg.backend = backend;
  cfg.title = "Tillora";
  std::string err;
  if (!tl::WsInit(cfg, &err)) {
    std::fprintf(stderr, "tlx ui: %s\n", err.c_str());
    tlx::StopRuntime();
    return 2;
  }
  tl::WsSetFailHandler(OnScriptFailure);
  if (!script.empty() && !tl::WsScriptLoadFile(script, &err)) {
    std::fprintf(stderr, "tlx ui: %s\n", err.c_str());
    TearDown();
    tlx::StopRuntime();
    return 2;
  }
  tl::UiReset();
  tl::UiInstallMessageBoxes();
  tl::UiScreenHooks hooks{};
  hooks.control_colour = ControlColour;
  hooks.colour_value = ColourValue;
  tl::UiSetScreenHooks(hooks);
  tl::UiSetDispatcher(Dispatch);
  tl::UiPushConsoleFont();
  g_demo.shot = shot;
  g_demo.where = where;

  int status = 0;
  tl::Hwnd w = BuildMain();
  if (!w) {
    std::fprintf(stderr, "tlx ui: the demonstration window could not be made\n");
    status = 2;
  } else {
    // Taken when RunWindow shows the window.
    tl::WsSetFocus(tl::WsGetDlgItem(w, kIdQty));
    tl::RunWindow(w);
    // Still open when the input ended (a script's last line) or a quit came.
    Finish();
    if (tl::WsIsWindow(w)) tl::WsDestroyWindow(w);
    // Lines never run are expectations never checked: not a pass.
    tl::WsScriptFinish();
    if (tl::WsScriptFailed() || g_demo.shot_failed) status = 1;
  }
  TearDown();
  tlx::StopRuntime();
  return status;
}

TLX_COMMAND("ui", kUsage, Ui);

}  // namespace
