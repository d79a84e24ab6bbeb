// MessagePump and the nested modal loops.
#include "ui/loop.h"

#include "ui/internal.h"
#include "ui/window.h"

namespace tl {

namespace {

Hwnd g_end = 0;  // the window whose loop was asked to end

// Dispatches what is waiting (only what is already queued when queued_only);
// true when a quit message was seen.
bool Pump(bool queued_only = false) {
  Msg m;
  while (queued_only ? WsPeekQueued(&m, true) : WsPeekMessage(&m, true)) {
    if (m.message == WM_QUIT) {
      WsPostQuitMessage(int(m.wparam));  // for the loops around this one
      return true;
    }
    WsTranslateMessage(&m);
    WsDispatchMessage(&m);
  }
  return false;
}

}  // namespace

int MessagePump() { return Pump() || !WindowCurrent() ? 1 : 0; }

int RunWindow(Hwnd w) {
  WindowShow(-1);
  int quit = 0;
  for (;;) {
    if (g_end == w) {
      g_end = 0;
      break;
    }
    if (!w || WindowCurrent() != w) break;
    Msg m;
    if (!WsGetMessage(&m)) {
      WsPostQuitMessage(int(m.wparam));
      quit = 1;
      break;
    }
    WsTranslateMessage(&m);
    WsDispatchMessage(&m);
  }
  if (g_end == w) g_end = 0;
  // A last pass over what is already queued; new input (an input script's
  // next command) belongs to the loop around this one.
  if (!quit && Pump(true)) quit = 1;
  return quit;
}

void RunWindowEnd(Hwnd w) { g_end = w; }

void LoopReset() { g_end = 0; }

}  // namespace tl
