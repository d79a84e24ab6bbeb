// The window stack and the runtime's windows: creation, placement in the
// screen with scroll bars for oversized windows, the show state, the screen
// size and the texts of controls.
//
// The open windows of the runtime form a stack whose top is the current
// window: it receives input, owns new windows and message boxes, and when it
// closes the one below is enabled and focused again. Every window made by
// WindowCreate enters the stack; a window that gains the focus without being
// on it is pushed by its window procedure.
#pragma once
#include <cstdint>

#include "core/strarea.h"
#include "platform/ws.h"

namespace tl {

constexpr int kWindowStackSlots = 32;
// Style bit of WindowCreate: the current window is disabled while the new
// one is open (a modal child). It is not passed on to the window system.
constexpr uint32_t kWsModal = 0x80;
// The value of a plain window (one that shows no screen).
constexpr int16_t kPlainWindow = -1;

struct PixelSize {
  int width;
  int height;
};

// ---- The stack ---------------------------------------------------------------
// Pushes the window, or moves it to the top when it is already in the stack,
// storing value. A full stack (32 windows) records nothing: the window still
// exists but WindowCurrent keeps the old top.
void WindowPush(Hwnd w, int16_t value);
// Removes the window (nothing when it is not in the stack); when it was the
// top, the new top is enabled and focused. 1 when the stack is now empty,
// else 0.
int WindowPop(Hwnd w);
// The top window, or 0. Windows destroyed without leaving the stack are
// dropped first (and the top below them enabled and focused).
Hwnd WindowCurrent();
// The stored value of a window; -1 when it is not in the stack.
int16_t WindowValue(Hwnd w);
bool WindowInStack(Hwnd w);
// Number of windows in the stack, and the window at depth i (0 = bottom).
int WindowDepth();
Hwnd WindowAt(int i);

// Sets or applies the top window's show state: 1 stores state 0; 2 shows the
// window normally; -1 applies the stored state (4 maximises it unless a fixed
// screen size is set, any other state shows it) and repaints; any other
// command is stored as the state. 0, or 163 when no window is open.
Status WindowShow(int command);
// The stored show state of the top window (0 when none).
int16_t WindowShowState();

// Creates a top-level window of the class (registered on first use with proc,
// or the default procedure when null; the button-face colour as background),
// owned by the current window, with the dialog-modal frame, at x, y with the
// given outer size (-1: the system's default size), and pushes it with value
// -1. kWsModal in style disables the current window first. 0 when the class
// cannot be registered or the window cannot be made; nothing is left
// disabled then.
Hwnd WindowCreate(DynString class_name, DynString title, uint32_t style, int x, int y, int width,
                  int height, WndProc proc);

// Places and sizes the current window (outer size). width -1 keeps its
// present size; x = 0 centres it on the screen; x = -1 keeps its position
// but moves it back inside the screen; other x, y are used as given. A window
// larger than the screen by more than one cell in a direction is fitted to
// the screen in that direction and gets a scroll bar whose range is the
// excess (the bar is hidden again otherwise). 0, or 163 when no window is
// open.
Status WindowPlace(int x, int y, int width, int height);
// Moves the contents of w for a scroll request (SB_* code of WM_HSCROLL or
// WM_VSCROLL; bar SB_HORZ or SB_VERT): a line is 2 pixels, a page one cell,
// thumb messages go to track, top and bottom to the ends; the position stays
// within the bar's range. Nothing for an invalid window or bar.
void WindowScroll(Hwnd w, int bar, uint16_t code, int track);

// The size in pixels of a window's client area; for 0, the fixed screen size
// when one is set, else the desktop work area.
PixelSize ScreenSize(Hwnd w);
// Fixes the screen size (0 x 0 clears it); used when the installation
// configures a window size.
void ScreenSetFixedSize(int width, int height);
bool ScreenHasFixedSize();
// The outer size of a window whose client area is client_width x
// client_height: the frame of a captioned window with system menu and
// minimise box (a pop-up caption frame for kind 5); with a fixed screen size,
// one cell more in each direction and a dialog frame more vertically.
PixelSize FrameSize(int client_width, int client_height, int kind);

// ---- Texts -------------------------------------------------------------------
// The text of a control, at most max_length bytes (-1: 383) as a new string;
// empty for an invalid control; error string 145 when the area is full.
DynString WindowTextGet(Hwnd control, int max_length);
// Sets the text of a control (cut at 65,535 bytes). 0; 179 for an invalid
// control; the code of an error string.
Status WindowTextSet(Hwnd control, DynString text);

// Forgets every window, font, pop-up and scan state of this layer, for a
// window system that was shut down (call it after WsShutdown: controls
// still open would lose the way to their own procedures). Fonts and
// pictures this layer made are freed.
void UiReset();

}  // namespace tl
