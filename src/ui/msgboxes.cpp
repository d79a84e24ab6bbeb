// The window-system provider of message boxes.
#include "ui/msgboxes.h"

#include <string>

#include "app/msgbox.h"
#include "platform/ws.h"
#include "ui/window.h"

namespace tl {

namespace {

// Throws away what is already waiting in the queue (without asking the
// backend or an input script for more).
void DiscardWaiting() {
  Msg m;
  while (WsPeekQueued(&m, false)) {
    if (m.message == WM_QUIT) return;  // the quit stays for the loops
    WsPeekQueued(&m, true);
  }
}

int WindowBox(std::string_view text, std::string_view caption, int kind, bool owned) {
  if (!WsStarted()) return MsgBoxConsole(text, caption, kind, owned);
  Hwnd owner = owned ? WindowCurrent() : 0;
  if (!WindowCurrent()) DiscardWaiting();
  return WsMessageBox(owner, std::string(text), std::string(caption), MsgBoxStyle(kind));
}

}  // namespace

void UiInstallMessageBoxes() { MsgBoxSetProvider(WindowBox); }

}  // namespace tl
