// The window procedures that turn keys, clicks and focus changes into events:
// the field procedure of a screen's edit controls (with the keyboard-wedge
// scanner mode), the list and check-box procedures, and the screen window
// procedure; the styles of field controls and the check-box toggle.
//
// Scan mode: a scanner that types Ctrl+] (character 29), its code and a
// control character sends the code into whatever field has the focus. While
// scan mode is on, the characters of 32 and up are kept (the first 19 of
// them); the ending character pushes the code on stack section 30 of the
// environment store and raises event 24. The Shift, Ctrl and scan flags are
// shared by all field controls.
#pragma once
#include <cstdint>

#include "core/strarea.h"
#include "platform/ws.h"

namespace tl {

// Kinds of SubclassControl.
constexpr int kSubclassField = 1;
constexpr int kSubclassList = 2;
constexpr int kSubclassCheck = 3;
// Bit of _COMPAT that leaves controls with their own procedures.
constexpr uint16_t kCompatNoSubclass = 512;
// The environment stack that receives scanned codes.
constexpr uint16_t kEnvSecScanQueue = 30;
constexpr int kScanMax = 19;
// Identifiers of the OK and Cancel buttons.
constexpr int kIdOk = 3100;
constexpr int kIdCancel = 3101;

// Installs the procedure of the kind on the control (the control's own
// procedure still gets every message the kind passes on). 0, also when bit
// 512 of _COMPAT is set (then nothing is installed); 163 for another kind;
// 179 for an invalid control or a full procedure table (1,024 controls).
Status SubclassControl(Hwnd control, int kind);

// The modifier and scan state shared by the field controls (for tests and
// the screens layer).
struct ScanState {
  bool shift;
  bool ctrl;
  bool scanning;
  uint8_t length;
  char buffer[kScanMax + 1];
};
const ScanState& FieldScanState();

// Window style bits of a field's control: child, visible, tab stop and
// automatic horizontal scrolling (for type L also style bit 2, so that a
// logical field's button is a check box); read-only when the field cannot be
// edited or read_only is forced (nothing more then); otherwise type P adds
// ES_PASSWORD and is shown as type A (*shown_type), and the types
// "NL123456789" add ES_RIGHT. Never fails.
uint32_t FieldControlStyle(char type, bool editable, bool read_only, char* shown_type = nullptr);

// Toggles a check box: a checked box is unchecked and its caption emptied;
// an unchecked one is checked and captioned with the display of logical "1"
// at width 1 ("Y" with the default words). 0; 179 for an invalid control;
// the string area's code when the caption cannot be made.
Status CheckToggle(Hwnd check);

// The screen window procedure: close requests (event 28; the window closes
// only when the dispatcher answers non-zero), clicks (the control's event),
// scrolling, destruction (WindowPop; the quit message when no window is
// left), focus (95 when the window was not yet on the stack and is pushed,
// else 91), Esc (a close request; also Esc on a focused button, which passes
// the keys it does not use to its window), Tab or Shift+Tab passed on by a
// focused button (that button's key event, as a field raises it), message
// 0x88E0 (event 23 with the word parameter as index) and owner-drawn buttons
// with a colour (drawn in it).
intptr_t ScreenWindowProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp);
// The same for selection windows: a double click in a list becomes the OK
// command (3100), notification 9 sets _LASTKEY to 4 and raises event 94.
intptr_t SelectionWindowProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp);

}  // namespace tl
