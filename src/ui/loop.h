// The message loop. There is no event loop above the windows: every window
// runs its own nested, modal loop (RunWindow) until it is no longer the top
// of the window stack, it is asked to end, or the quit message arrives.
//
// A quit message taken by an inner loop is posted again, so that every loop
// around it ends too.
#pragma once
#include <cstdint>

#include "platform/ws.h"

namespace tl {

// Translates and dispatches every message already waiting, without waiting
// for more. 1 when a quit message was seen or no window is left on the
// stack, else 0.
int MessagePump();
// Shows the top window (WindowShow -1) and dispatches messages, waiting for
// them, until w is no longer the current window, RunWindowEnd(w) was asked,
// or the quit message arrives; then the messages still waiting are
// dispatched. 1 when the quit message ended it, else 0. Never hangs when no
// input can arrive any more (the window system then answers with a quit).
int RunWindow(Hwnd w);
// Makes the RunWindow of w return once the message being handled is done
// (the window stays open).
void RunWindowEnd(Hwnd w);

}  // namespace tl
