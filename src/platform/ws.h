// The window system: windows with integer handles, classes with window
// procedures, one message queue, timers, focus and activation, the standard
// controls (EDIT, BUTTON, STATIC, LISTBOX, SCROLLBAR), message boxes and pop-up
// menus, all on one desktop surface drawn by a backend ("sdl" or "headless").
// Messages and styles are in ws_defs.h, drawing in canvas.h, fonts in fonts.h.
//
// One thread only. No call here throws. Window texts are Windows-1252 bytes.
// Painting happens only inside WM_PAINT (and the other messages that carry a
// canvas): the desktop is composed from scratch whenever it is shown, so there
// is no drawing outside a paint request.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/fonts.h"
#include "platform/ws_defs.h"

namespace tl {

using Hwnd = uint32_t;  // 0 = none
using WndProc = intptr_t (*)(Hwnd w, uint32_t msg, uintptr_t wparam, intptr_t lparam);
using TimerProc = void (*)(Hwnd w, uint32_t msg, uintptr_t id, uint64_t now_ms);

struct Msg {
  Hwnd hwnd;
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
  uint64_t time;  // clock of the window system, milliseconds
  Point pt;       // mouse position on the desktop when the message was made
};

// What WM_NCCREATE and WM_CREATE receive in lparam.
struct CreateStruct {
  intptr_t param;  // the caller's create parameter
  int id;
  Hwnd parent;  // parent (child windows) or owner (top-level windows)
  int cx, cy, x, y;
  uint32_t style, exstyle;
  const char* name;
  const char* class_name;
};

// What WM_DRAWITEM receives in lparam (owner-drawn buttons, static controls).
struct DrawItem {
  uint32_t ctl_type;  // ODT_*
  int ctl_id;
  uint32_t item_id;
  uint32_t item_action;  // ODA_*
  uint32_t item_state;   // ODS_*
  Hwnd hwnd_item;
  Canvas* canvas;  // client coordinates of the control
  Rect rc_item;
};

struct WndClass {
  std::string name;  // compared without regard to case
  uint32_t style;    // CS_*
  WndProc proc;      // null: WsDefWindowProc
  Color background;  // kNoColor: WM_ERASEBKGND paints nothing
  int extra;         // extra integer slots per window (0..16)
};

// ---- Start and stop -------------------------------------------------------
struct WsConfig {
  std::string backend;  // "sdl", "headless", or empty: TILLORA_BACKEND, else "sdl"
  int width = 0;        // desktop size; 0 = 1024 x 768 headless, the display's sdl
  int height = 0;
  std::string title = "Tillora";  // the sdl window's title (UTF-8)
};
// Starts the window system. False, with a message naming the cause (and the
// alternative backend) in *err, when the backend cannot start; nothing then
// needs undoing.
bool WsInit(const WsConfig& cfg, std::string* err);
// Destroys every window and stops the backend; safe to call when not started.
// An input script with lines left is a failure first (WsScriptFinish).
void WsShutdown();
bool WsStarted();
const char* WsBackendName();  // "sdl", "headless", or "" when not started
// The work area: the whole desktop, (0, 0, width, height).
Rect WsWorkArea();

// ---- Classes and windows --------------------------------------------------
// Registers a class. False when the name exists or the arguments are bad.
bool WsRegisterClass(const WndClass& wc);
bool WsClassExists(const std::string& name);
// Creates a window. parent is the parent of a WS_CHILD window and the owner of a
// top-level one; id is a child's control identifier. x/y/w/h may be
// CW_USEDEFAULT. 0 when the class is unknown, a child has no valid parent, the
// window table (4,096) is full, or WM_NCCREATE / WM_CREATE refuse.
Hwnd WsCreateWindow(uint32_t exstyle, const std::string& class_name, const std::string& text,
                    uint32_t style, int x, int y, int w, int h, Hwnd parent, int id,
                    intptr_t param = 0);
// Destroys the window, its owned windows and its children (WM_DESTROY, then
// WM_NCDESTROY). False for an invalid handle.
bool WsDestroyWindow(Hwnd w);
bool WsIsWindow(Hwnd w);
Hwnd WsGetParent(Hwnd w);               // 0 for top-level windows
Hwnd WsGetOwner(Hwnd w);                // 0 when none
Hwnd WsGetTopLevel(Hwnd w);             // the top-level window holding w (w itself when top-level)
std::vector<Hwnd> WsChildren(Hwnd w);   // in creation (tab) order
std::vector<Hwnd> WsTopLevelWindows();  // bottom to top
std::string WsGetClassName(Hwnd w);     // "" for an invalid handle
// The child of parent with the identifier; 0 when none. WsFindControl searches
// all descendants, depth first.
Hwnd WsGetDlgItem(Hwnd parent, int id);
Hwnd WsFindControl(Hwnd root, int id);
int WsGetDlgCtrlID(Hwnd w);

// Longs: GWL_STYLE, GWL_EXSTYLE, GWLP_ID, GWLP_USERDATA, GWLP_WNDPROC, or a class
// extra slot 0..extra-1. Set returns the previous value; 0 for bad arguments.
intptr_t WsGetWindowLong(Hwnd w, int index);
intptr_t WsSetWindowLong(Hwnd w, int index, intptr_t value);
// Replaces the window procedure; returns the previous one (null when invalid).
WndProc WsSubclass(Hwnd w, WndProc proc);
intptr_t WsCallWindowProc(WndProc proc, Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp);
// The default handling of any message.
intptr_t WsDefWindowProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp);

// Texts (Windows-1252, at most 65,535 bytes; longer ones are cut).
bool WsSetWindowText(Hwnd w, const std::string& text);
std::string WsGetWindowText(Hwnd w);
int WsGetWindowTextLength(Hwnd w);

// ---- Showing, placing, enabling, focus -------------------------------------
// Returns whether the window was visible before.
bool WsShowWindow(Hwnd w, int cmd);
bool WsIsWindowVisible(Hwnd w);  // it and all its ancestors
// Moves and sizes (parent's client coordinates; desktop for top-level windows).
bool WsMoveWindow(Hwnd w, int x, int y, int width, int height);
bool WsSetWindowPos(Hwnd w, Hwnd after, int x, int y, int width, int height, uint32_t flags);
Rect WsGetWindowRect(Hwnd w);  // desktop coordinates, frame included
Rect WsGetClientRect(Hwnd w);  // (0, 0, width, height)
Point WsClientToScreen(Hwnd w, Point p);
Point WsScreenToClient(Hwnd w, Point p);
// The outer size for a client rectangle with these styles (in place).
void WsAdjustWindowRect(Rect* r, uint32_t style, uint32_t exstyle);
// Enables or disables; returns whether it was disabled before.
bool WsEnableWindow(Hwnd w, bool enable);
bool WsIsWindowEnabled(Hwnd w);
// Gives the keyboard focus (activating its top-level window); returns the
// previous focus (w itself when there was none), 0 when refused (invalid,
// disabled, or its top-level window cannot be activated). A control of a
// hidden top-level window gets the focus when that window is next activated
// (the latest such request counts; w is returned).
Hwnd WsSetFocus(Hwnd w);
Hwnd WsGetFocus();
Hwnd WsSetActiveWindow(Hwnd w);  // a top-level window; returns the previous one
Hwnd WsGetActiveWindow();
// Brings a top-level window to the top of its layer and activates it.
bool WsSetForegroundWindow(Hwnd w);
// The window under a desktop point (deepest visible child); 0 for the desktop.
Hwnd WsWindowFromPoint(Point p);
// Next (or previous) visible, enabled WS_TABSTOP control among parent's children.
Hwnd WsNextTabStop(Hwnd parent, Hwnd from, bool backwards);
Hwnd WsSetCapture(Hwnd w);  // mouse messages go to w until released
void WsReleaseCapture();
Hwnd WsGetCapture();
Point WsGetCursorPos();
// Whether a virtual key is down, as of the message being processed (bit 15).
int16_t WsGetKeyState(uint32_t vk);

// ---- Painting -------------------------------------------------------------
// Marks the window's visible part for repainting (0: the whole desktop); the
// damaged parts are recomposed when idle.
void WsInvalidate(Hwnd w);
// Recomposes and shows the damaged parts now.
void WsUpdateWindow(Hwnd w);
// Composes the damaged parts of the desktop onto the surface, exactly as a
// composition of the whole desktop would draw them (and shows it with sdl);
// does nothing when nothing is damaged.
void WsRender();
// The colour of a desktop pixel as last composed; kNoColor outside.
Color WsDesktopPixel(int x, int y);
// Writes the desktop as a PNG file; false with a reason in *err.
bool WsSaveScreenshot(const std::string& path, std::string* err);
Color WsGetSysColor(int index);
BrushId WsGetSysColorBrush(int index);  // a stock brush, never deleted
int WsGetSystemMetrics(int index);
// Window scroll bars (SB_HORZ, SB_VERT) and scroll-bar controls (SB_CTL).
// Set functions return the previous position; bars are shown by WS_*SCROLL.
// The bar is repainted with the next composition whatever redraw says (the
// desktop always shows the windows' state).
int WsSetScrollPos(Hwnd w, int bar, int pos, bool redraw);
int WsGetScrollPos(Hwnd w, int bar);
bool WsSetScrollRange(Hwnd w, int bar, int min, int max, bool redraw);
bool WsGetScrollRange(Hwnd w, int bar, int* min, int* max);
bool WsSetScrollPage(Hwnd w, int bar, int page);
bool WsShowScrollBar(Hwnd w, int bar, bool show);
// Moves all children of w by (dx, dy) and repaints it.
void WsScrollWindow(Hwnd w, int dx, int dy);
// The position a scroll code (SB_LINEUP ... SB_BOTTOM) asks for, starting
// from pos: a line or a page either way, the thumb's track position, first or
// last. Not clamped. false for a code that moves nothing (SB_ENDSCROLL).
bool WsScrollTarget(uint16_t code, int pos, int line, int page, int track, int first, int last,
                    int* target);

// ---- Messages -------------------------------------------------------------
intptr_t WsSendMessage(Hwnd w, uint32_t msg, uintptr_t wp = 0, intptr_t lp = 0);
// Appends to the queue; false for an invalid window (w = 0 posts to the thread).
bool WsPostMessage(Hwnd w, uint32_t msg, uintptr_t wp = 0, intptr_t lp = 0);
void WsPostQuitMessage(int code);
// Takes (remove = true) or reads the next message without waiting. Runs the
// backend's input, due timers and, when the queue is empty, the input script.
// False when nothing is waiting.
bool WsPeekMessage(Msg* m, bool remove);
// Takes or reads only a message already waiting (the queue, then a posted
// quit): no backend input, no timers, no script step. For discarding what is
// waiting (a message box opened with no window) and for a last pass over the
// queue when a loop ends.
bool WsPeekQueued(Msg* m, bool remove);
// Waits for the next message; false when it is WM_QUIT (then m->wparam is the
// exit code). Never hangs: when no input can arrive any more (headless without
// a script, or a script that has ended or failed) it answers WM_QUIT.
bool WsGetMessage(Msg* m);
// Adds WM_CHAR (at the front of the queue) for a WM_KEYDOWN that types one.
bool WsTranslateMessage(const Msg* m);
intptr_t WsDispatchMessage(const Msg* m);
// Runs Get/Translate/Dispatch until *done becomes true or WM_QUIT arrives (then
// the quit is posted again for the outer loop and false is returned).
bool WsModalLoop(const bool* done);

// ---- Timers ---------------------------------------------------------------
// Starts or restarts timer id of w (w may be 0 with a callback); WM_TIMER comes
// when the queue is empty and the time has passed. Returns id (a new id when w
// is 0), 0 on failure.
uintptr_t WsSetTimer(Hwnd w, uintptr_t id, uint32_t ms, TimerProc proc);
bool WsKillTimer(Hwnd w, uintptr_t id);
// The clock (milliseconds). Headless starts a virtual clock at 0 that only
// moves with WsAdvanceClock or a script's "wait"; sdl uses the real clock.
// A clock function set here replaces both (null restores the backend's).
using ClockFn = uint64_t (*)(void* ctx);
void WsSetClock(ClockFn fn, void* ctx);
uint64_t WsNow();
void WsAdvanceClock(uint64_t ms);  // moves the virtual clock; ignored otherwise

// ---- Input as the backends make it (tests use these too) ---------------------
// Mouse at a desktop point: down, up, move; a click is down then up.
void WsInjectMouse(uint32_t msg, int x, int y);
void WsInjectClick(int x, int y);
// A key going down or up (virtual key); Shift/Ctrl/Alt are keys of their own.
// text_separate: a printable character will arrive as text (sdl text input).
void WsInjectKey(uint32_t vk, bool down, bool text_separate = false);
// One typed character (Windows-1252 byte): queued as WM_CHAR to the focus.
void WsInjectChar(uint8_t ch);
// The wheel, in notches (positive: away from the user).
void WsInjectWheel(int x, int y, int notches);

// The text of a list box item ("" when out of range): LB_GETTEXT with the
// buffer sized for the caller.
std::string WsListBoxText(Hwnd list, int index);

// ---- Message boxes and pop-up menus -----------------------------------------
// A modal box owned by owner (disabled while it is open). Returns IDOK, IDCANCEL,
// IDRETRY, IDYES, IDNO...; the answer comes from the user, or from the input
// script. With no answer available (headless, or a script that does not give
// one) the failure handler runs (see WsScript*) and the box returns its
// cancelling answer (IDCANCEL, else IDNO, else IDOK).
int WsMessageBox(Hwnd owner, const std::string& text, const std::string& caption, uint32_t type);
// Button captions of message boxes (OK, Cancel, Abort, Retry, Ignore, Yes, No),
// so that a translated catalogue can replace the English ones.
void WsSetMessageBoxLabels(const std::vector<std::string>& labels);
// A pop-up menu of items with identifiers first_id, first_id + 1...; shown at
// (x, y) on the desktop aligned by TPM_* flags. The chosen identifier, 0 when
// the menu is dismissed.
int WsTrackPopupMenu(Hwnd owner, const std::vector<std::string>& items, int first_id, int x, int y,
                     uint32_t flags);
// The open message box's window, 0 when none (for tests).
Hwnd WsOpenMessageBox();

// ---- Input scripts ----------------------------------------------------------
// One command a line: click ID, clickat X Y, key NAME, type TEXT, answer
// yes|no|ok|cancel|retry, shot FILE.png, expect ID TEXT, expect-part ID TEXT
// (the control's text contains TEXT), wait MS, # comment.
struct ScriptCmd {
  enum Kind { Click, ClickAt, Key, Type, Answer, Shot, Expect, Wait } kind;
  int line;
  int id;                                       // Click, Expect; Answer: IDOK...
  int x, y;                                     // ClickAt; Wait: x = milliseconds;
                                                // Expect: x = 1 for a part of the text
  std::vector<std::pair<uint32_t, bool>> keys;  // Key: (vk, down) in order
  std::string text;                             // Type, Expect (Windows-1252), Shot (path)
};
// Parses a script; false with "line N: ..." in *err on the first bad line.
bool WsScriptParse(const std::string& text, std::vector<ScriptCmd>* out, std::string* err);
// Loads a script to feed input whenever the queue is empty. False (and no
// script) on a syntax error or an unreadable file.
bool WsScriptLoad(const std::string& text, std::string* err);
bool WsScriptLoadFile(const std::string& path, std::string* err);
// Whether a script is loaded and has commands left; whether it has failed and why.
bool WsScriptActive();
bool WsScriptFailed();
std::string WsScriptError();
// Ends the script's run: lines left (the windows closed before the script
// ended) are a failure, "the windows were closed before the script ended: N
// lines not run (next: line K)", reported through the failure handler. True
// when no script was loaded or it ran to its end without failing; false after
// any failure.
bool WsScriptFinish();
// Called once when a script fails (bad expectation, unanswered box, missing
// control). The default prints the message to stderr and ends the process
// with status 3; a handler that returns lets the window system wind down
// instead (every loop then gets WM_QUIT, boxes give their cancelling answer).
using FailHandler = void (*)(const std::string& message);
void WsSetFailHandler(FailHandler h);
// Queues an answer for the next message box, as the script's "answer" does.
void WsQueueAnswer(int id);

}  // namespace tl
