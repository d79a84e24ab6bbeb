// Keys and events: the key code of a pressed key, the two key maps that turn
// a key code into an event code, the event codes of control identifiers, and
// the settable event dispatcher every window procedure of this layer hands
// its events to.
//
// An event code is 16 bits: the event in the low byte, an index (a button or
// key number) in the high byte; 0 means "no event". The dispatcher belongs to
// the screens layer; until it installs one, events go nowhere and answer 0.
#pragma once
#include <cstdint>

#include "platform/ws.h"

namespace tl {

// Key codes (the values stored in _LASTKEY).
constexpr uint16_t kKeyEnter = 0;
constexpr uint16_t kKeyEsc = 3;
constexpr uint16_t kKeyOther = 4;  // Left, Right and every key without a code of its own
constexpr uint16_t kKeyVk239 = 6;
constexpr uint16_t kKeyShiftTab = 8;
constexpr uint16_t kKeyTab = 9;
constexpr uint16_t kKeyF1 = 11;  // F1..F11 are 11..21
constexpr uint16_t kKeyUp = 22;
constexpr uint16_t kKeyPageUp = 23;
constexpr uint16_t kKeyDown = 28;
constexpr uint16_t kKeyPageDown = 29;
constexpr uint16_t kKeyCtrlEnd = 32;
constexpr uint16_t kKeyMapSize = 33;  // key codes 0..32 have an entry in each map

// Events raised by this layer (low byte of an event code).
constexpr uint8_t kEvNext = 1;
constexpr uint8_t kEvScanMessage = 18;  // private message 0x88E1 to a field
constexpr uint8_t kEvCancel = 21;
constexpr uint8_t kEvFieldMessage = 23;  // private message 0x88E0 to a screen window
constexpr uint8_t kEvScanReady = 24;
constexpr uint8_t kEvButton = 25;
constexpr uint8_t kEvCloseRequest = 28;
constexpr uint8_t kEvFocusIn = 91;
constexpr uint8_t kEvFocusOut = 92;
constexpr uint8_t kEvListConfirmed = 94;
constexpr uint8_t kEvFirstFocus = 95;
// The answer of a dispatcher that refuses a field the focus.
constexpr uint16_t kRefuseFocus = 126;

// Private messages of the runtime's windows.
constexpr uint32_t kMsgFieldEvent = 0x88E0;  // to a screen window: event 23, index = wparam
constexpr uint32_t kMsgScanField = 0x88E1;   // to a field control: event 18

constexpr uint16_t EventMake(uint8_t event, uint8_t index) {
  return uint16_t(event | (uint16_t(index) << 8));
}
constexpr uint8_t EventOf(uint16_t code) { return uint8_t(code & 0xFF); }
constexpr uint8_t EventIndex(uint16_t code) { return uint8_t(code >> 8); }

// The key code of a virtual key: Enter 0, Esc 3, Tab 9, F1..F11 11..21, Up 22,
// Page Up 23, Down 28, Page Down 29, virtual key 239 6, anything else 4.
// Shift+Tab (8) and Ctrl+End (32) depend on the modifiers and are made by
// the field procedure. Never fails.
uint16_t KeyCode(uint32_t vk);
// The event of a key code in key map map (0 or 1); 0 (no event) for a code
// above 32 or another map.
uint16_t KeyMapEvent(int map, uint16_t code);
// The event of a key code in the active key map (the system integer
// _KEYMAP); 0 when there is none.
uint16_t KeyEvent(uint16_t code);
// The event of a clicked control identifier: 1500-1699 event 16, 1700-1949
// event 15, 3000-3020 event 25 (index id - 3000), 3100 and 3101 event 25 with
// index 100 and 101, 3600-3649 event 43, 3650-3905 event 44 (index id -
// 3650); 0 for any other identifier.
uint16_t ControlEvent(int id);

// The dispatcher: receives the window or control an event came from and the
// event code; its answer goes back to the procedure that raised the event.
using EventDispatcher = uint16_t (*)(Hwnd source, uint16_t event);
// Installs the dispatcher (null: none); returns the one it replaces.
EventDispatcher UiSetDispatcher(EventDispatcher d);
// Hands an event to the dispatcher; 0 when there is none or the event is 0.
uint16_t UiDispatch(Hwnd source, uint16_t event);

}  // namespace tl
