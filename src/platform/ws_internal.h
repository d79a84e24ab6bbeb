// Shared inside the window system only: the drawing-request list and the
// canvas behind it, the renderer and text cache, the backend interface, the
// scroll-bar pieces used by windows and by the SCROLLBAR control, the hooks
// between the core, the controls, the message box and the script runner, and
// (at the end) the core's own state, shared by its three rooms: ws.cpp (window
// table and life of a window), ws_queue.cpp (queue and input) and
// ws_compose.cpp (frames and composition).
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/fonts.h"
#include "platform/ws.h"

struct SDL_Surface;

namespace tl {

// ---- Drawing requests -----------------------------------------------------
enum class DrawOp : uint8_t { Fill, Frame, RoundRect, FocusRect, Text, Image };

struct DrawCmd {
  DrawOp op;
  Rect r;                       // desktop coordinates
  Rect clip;                    // desktop coordinates, never empty for a stored request
  Color c1;                     // fill colour / text colour
  Color c2;                     // pen colour / background colour (kNoColor: transparent)
  int a, b;                     // corner ellipse (RoundRect)
  FontId font;                  // Text
  uint32_t text_off, text_len;  // Text: bytes in DrawList::text
  ImageId image;                // Image
};

struct DrawList {
  std::vector<DrawCmd> cmds;
  std::string text;
  void Clear() {
    cmds.clear();
    text.clear();
  }
};

struct Canvas {
  DrawList* list;
  int ox, oy;   // desktop position of the client origin
  Rect clip;    // desktop coordinates
  Rect bounds;  // client rectangle
  FontId font;
  Color text_color, bk_color;
  int bk_mode;
  BrushId brush;
  Color pen;
};
// A canvas for a client area at desktop (ox, oy) of the given size, clipped.
void CanvasInit(Canvas* c, DrawList* list, int ox, int oy, int w, int h, const Rect& clip);

// ---- Renderer (ws_render.cpp) and text surfaces (fonts.cpp) ----------------
// Paints the requests onto a 32-bit surface.
void RenderDrawList(const DrawList& list, SDL_Surface* target);
// A cached rendering of the text (blended, with alpha), null when nothing to
// draw. The surface belongs to the cache and stays valid until the next call.
SDL_Surface* FontRenderText(FontId f, const char* text, size_t n, Color color);
SDL_Surface* ImageSurface(ImageId img);
// While a frame is composed, FontDelete only marks fonts (the requests still
// name them); the end of the frame frees them.
void FontsFrameBegin();
void FontsFrameEnd();

// ---- Backends ---------------------------------------------------------------
struct Backend {
  const char* name;
  // Opens the display; *w and *h may be 0 (choose). False with a message.
  bool (*open)(int* w, int* h, const std::string& title, std::string* err);
  void (*close)();
  void (*present)(SDL_Surface* desktop);
  // Turns waiting input into WsInject* calls; waits up to timeout_ms for some
  // (0: just look, -1: until something arrives).
  void (*poll)(int timeout_ms);
  uint64_t (*now)();  // null: the window system's virtual clock
  bool interactive;   // input may arrive by waiting (a person at a display)
};
extern const Backend kBackendSdl;
extern const Backend kBackendHeadless;
// The desktop surface every backend shows (ws_render.cpp).
bool DesktopCreate(int w, int h);
void DesktopDestroy();
SDL_Surface* DesktopSurface();

// ---- Core services for the controls ----------------------------------------
// Non-client insets of a window with these styles (frame, caption, edges).
Rect NcInsets(uint32_t style, uint32_t exstyle);
constexpr int kCaptionHeight = 24;
constexpr int kScrollSize = 17;
// Sends WM_COMMAND (id, code) from a control to its parent.
void NotifyParent(Hwnd ctl, uint16_t code);
// The font a control draws with (WM_SETFONT's, else the system font).
FontId ControlFont(Hwnd w);
// Whether a window and all its ancestors are enabled.
bool EffectivelyEnabled(Hwnd w);
// The stored text of a window, for controls that edit it in place (null when
// invalid). Keep it within kMaxText bytes.
std::string* WindowTextRef(Hwnd w);
constexpr size_t kMaxText = 65535;
// Lets time pass: moves the virtual clock, or waits on the real one while
// taking the backend's input.
void ClockWait(uint64_t ms);
// The open pop-up menu (clicks elsewhere dismiss it), 0 when none.
Hwnd OpenPopupMenu();
constexpr uint32_t kMsgMenuCancel = WM_USER + 0x3F1;
// Breaks text into lines that fit width (at blanks when possible); CR LF, LF
// and CR end lines. width <= 0: only the explicit breaks.
std::vector<std::string> WrapText(FontId f, const std::string& text, int width);
// Sends a WM_CTLCOLOR* to the parent and fills r with the brush it returns,
// or with `fallback` when it returns none. Colours set by the parent stay on c.
void ControlBackground(Hwnd w, uint32_t msg, Canvas* c, const Rect& r, Color fallback);

// ---- Scroll bars (ws_scroll.cpp) -------------------------------------------
struct ScrollInfo {
  int min = 0, max = 100, page = 0, pos = 0;
  bool hidden = false;  // hidden although the style asks for it
};
enum ScrollPart { kSbNone, kSbArrowUp, kSbPageUp, kSbThumb, kSbPageDown, kSbArrowDown };
// Draws a bar into r (canvas coordinates).
void ScrollPaint(Canvas* c, const Rect& r, bool vertical, const ScrollInfo& si, bool enabled);
// Which part of a bar at r a point hits.
ScrollPart ScrollHit(const Rect& r, bool vertical, const ScrollInfo& si, int x, int y);
// The position a thumb dragged to coordinate v (along the bar) stands for.
int ScrollTrackPos(const Rect& r, bool vertical, const ScrollInfo& si, int v);
int ScrollClamp(const ScrollInfo& si, int pos);
ScrollInfo* WindowScrollInfo(Hwnd w, int bar);  // SB_HORZ / SB_VERT of a window

// ---- Classes of the standard controls ---------------------------------------
intptr_t EditProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp);
intptr_t ButtonProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp);
intptr_t StaticProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp);
intptr_t ListBoxProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp);
intptr_t ScrollBarProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp);
void RegisterDialogClasses();  // message box and menu classes (ws_msgbox.cpp)

// ---- Script runner (ws_script.cpp) and message boxes --------------------------
// Runs script commands until one makes input or the script ends. True when it
// ran something.
bool ScriptStep();
// A script was loaded and has no commands left (or has failed).
bool ScriptFinished();
bool ScriptLoaded();
void ScriptReset();
// Reports a failure once: the handler, then the failed state.
void WsFail(const std::string& message);
// The answer queue and the box waiting for an answer.
int TakeQueuedAnswer();  // 0 when none
void SetWaitingBox(Hwnd box, const std::string& description);
Hwnd WaitingBox();
std::string WaitingBoxDescription();
// Delivers an answer to the open box; false when it has no such button.
bool AnswerBox(Hwnd box, int id);
constexpr uint32_t kMsgAnswer = WM_USER + 0x3F0;  // to a message box: wparam = IDxx

// Is the backend interactive (a person can answer)?
bool BackendInteractive();

// ---- Core state (ws.cpp, ws_queue.cpp and ws_compose.cpp only) ---------------
namespace wscore {

constexpr int kMaxWindows = 4096;
constexpr uint32_t kGenUnit = 8192;
constexpr int kMaxExtra = 16;

struct Window {
  uint32_t gen = 0;
  bool used = false;
  bool destroying = false;
  int cls = -1;
  WndProc proc = nullptr;
  uint32_t style = 0, exstyle = 0;
  Hwnd parent = 0, owner = 0;
  std::vector<Hwnd> children;
  Rect rect{0, 0, 0, 0};  // parent's client coordinates (desktop for top-level)
  Rect restore{0, 0, 0, 0};
  std::string text;
  int id = 0;
  FontId font = 0;
  intptr_t userdata = 0;
  intptr_t extra[kMaxExtra] = {};
  ScrollInfo sb[2];
  Hwnd pending_focus = 0;  // top-level: a focus asked for while it was hidden
};

struct ClassRec {
  WndClass wc;
};

struct Timer {
  Hwnd hwnd;
  uintptr_t id;
  uint32_t ms;
  TimerProc proc;
  uint64_t due;
  bool pending;
};

// A queued message; raw input is routed when taken (ws_queue.cpp, invariant 2).
struct QItem {
  Msg m;
  bool raw;
};

enum NcTrack { kNcNone, kNcClose, kNcScroll, kNcThumb };

// The parts of the desktop that no longer show the windows' state: a fixed
// pool of rectangles (desktop coordinates, clipped to it, none inside
// another), or the whole desktop (ws_compose.cpp, invariants 3 and 4).
constexpr int kMaxDamage = 8;
struct Damage {
  Rect r[kMaxDamage];
  int n = 0;
  bool all = true;  // a new desktop has never been drawn
};

struct State {
  bool started = false;
  const Backend* be = nullptr;
  int width = 0, height = 0;
  std::vector<Window> wins;
  std::vector<ClassRec> classes;
  std::vector<Hwnd> ztop;
  std::deque<QItem> queue;
  bool quit_pending = false;
  int quit_code = 0;
  Hwnd focus = 0, active = 0, capture = 0;
  Point cursor{0, 0};
  uint8_t keys[256] = {};
  bool inj_shift = false, inj_ctrl = false, inj_alt = false;
  uint32_t mouse_buttons = 0;  // MK_* as injected
  std::vector<Timer> timers;
  uintptr_t next_timer_id = 0x7F00;
  ClockFn clock = nullptr;
  void* clock_ctx = nullptr;
  uint64_t virtual_now = 0;
  Damage damage;
  bool rendering = false;
  DrawList draw;
  Hwnd last_down = 0;
  uint64_t last_down_time = 0;
  Point last_down_pt{0, 0};
  bool peek_fed = false;
  // Frame tracking (close box, scroll bars).
  NcTrack nc = kNcNone;
  Hwnd nc_win = 0;
  int nc_bar = 0;
  uint16_t nc_code = 0;
  int nc_grab = 0;  // thumb: the position dragged to
  int cascade = 0;
};

extern State g;

// Window table (ws.cpp).
Window* Get(Hwnd h);  // null for 0, a stale handle or a free slot
Hwnd HandleOf(const Window* w);
int FindClass(const std::string& name);  // -1 when unknown; names compare without case
bool IsTopLevel(const Window* w);
bool IsAncestorOrSelf(Hwnd a, Hwnd h);  // a is h or one of h's ancestors

// Frames and z-order (ws_compose.cpp).
bool HasVBar(const Window* w);
bool HasHBar(const Window* w);
bool IsScrollBarControl(const Window* w);
Rect WindowRectDesktop(const Window* w);
Rect ClientRectDesktop(const Window* w);
// Damage: the whole desktop; a desktop rectangle; the visible part of a
// window (its rectangle within its ancestors' client areas, nothing when it
// or an ancestor is hidden). Call DamageWindow before a change that moves or
// hides a window and after one that shows it; never fails.
void DamageAll();
void DamageRect(const Rect& r);
void DamageWindow(Hwnd h);
bool DamagePending();
void ZRemove(Hwnd h);
void ZRaise(Hwnd h, int depth = 0);
uintptr_t NcHit(const Window* w, Point p, Rect* bar_rect, int* bar);
Hwnd DeepestAt(Hwnd h, Point p);
intptr_t NcButton(Hwnd h, Window* w, uint32_t msg, uintptr_t hit, Point p);

// Activation, focus and the queue (ws_queue.cpp).
bool CanActivate(const Window* w);
void SetActive(Hwnd h, uintptr_t how);
void ActivateNext(Hwnd leaving, Hwnd owner);
Hwnd TakePendingFocus(Hwnd top);
void SetFocusRaw(Hwnd h);
uint64_t Now();
void Push(const Msg& m, bool raw, bool front = false);
Msg MakeMsg(Hwnd h, uint32_t msg, uintptr_t wp, intptr_t lp);

}  // namespace wscore

}  // namespace tl
