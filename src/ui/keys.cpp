// Key codes, the two key maps, control identifiers as events, the dispatcher.
#include "ui/keys.h"

#include "core/tables.h"
#include "lang/var.h"

namespace tl {

namespace {

// Maps virtual keys to key codes, key codes to events through one of two tables, and control
// identifiers to events, then hands events to the one installed dispatcher. Event 0 means no event
// throughout: lookups return it for anything unmapped and UiDispatch drops it, so callers can pass
// results on unchecked.
constexpr uint16_t Button(uint8_t n) { return EventMake(kEvButton, n); }

// ORDER KEYCODE: indexed by key code 0..32.
constexpr uint16_t kMaps[2][kKeyMapSize] = {
    {1,          0,          0,         21,         0,          0,         0,
     0,          2,          1,         0,          19,         20,        Button(13),
     Button(12), Button(17), Button(7), Button(14), Button(10), Button(9), Button(16),
     Button(16), 32,         Button(3), 0,          0,          0,         0,
     31,         Button(5),  0,         0,          22},
    {1,          0,          0,         21,         0,          0,         0,
     0,          2,          1,         0,          19,         20,        Button(15),
     0,          Button(17), Button(7), Button(14), Button(10), Button(9), Button(16),
     Button(15), 32,         Button(3), 0,          0,          0,         0,
     31,         Button(5),  0,         0,          22},
};

EventDispatcher g_dispatcher = nullptr;

}  // namespace

uint16_t KeyCode(uint32_t vk) {
  switch (vk & 0xFF) {
    case VK_RETURN:
      return kKeyEnter;
    case VK_TAB:
      return kKeyTab;
    case VK_ESCAPE:
      return kKeyEsc;
    case VK_UP:
      return kKeyUp;
    case VK_PRIOR:
      return kKeyPageUp;
    case VK_DOWN:
      return kKeyDown;
    case VK_NEXT:
      return kKeyPageDown;
    case 239:
      return kKeyVk239;
  }
  // F1 to F11 get consecutive codes from kKeyF1; F12 falls through to kKeyOther.
  if (vk >= VK_F1 && vk <= VK_F1 + 10) return uint16_t(kKeyF1 + (vk - VK_F1));
  return kKeyOther;
}

uint16_t KeyMapEvent(int map, uint16_t code) {
  if (map < 0 || map > 1 || code >= kKeyMapSize) return 0;
  return kMaps[map][code];
}

// The map number is read at each key, so a change takes effect with the next one; a number other
// than 0 or 1 yields no events.
uint16_t KeyEvent(uint16_t code) { return KeyMapEvent(SysInt(kSysKeyMap), code); }

// The offset in the range becomes the event's index: 1705 gives class 15 with index 5, and 3100
// gives button 100, clear of the 0 to 20 used by 3000 to 3020.
uint16_t ControlEvent(int id) {
  if (id >= 1500 && id <= 1699) return EventMake(16, uint8_t(id - 1500));
  if (id >= 1700 && id <= 1949) return EventMake(15, uint8_t(id - 1700));
  if (id >= 3000 && id <= 3020) return EventMake(kEvButton, uint8_t(id - 3000));
  if (id == 3100 || id == 3101) return EventMake(kEvButton, uint8_t(id - 3000));
  if (id >= 3600 && id <= 3649) return EventMake(43, uint8_t(id - 3600));
  // The index is one byte: item buttons beyond 256 cannot be told apart.
  if (id >= 3650 && id <= 3650 + 255) return EventMake(44, uint8_t(id - 3650));
  return 0;
}

// Returns the previous dispatcher so that a caller can put it back; null switches dispatching off.
EventDispatcher UiSetDispatcher(EventDispatcher d) {
  EventDispatcher old = g_dispatcher;
  g_dispatcher = d;
  return old;
}

// The 0 returned for an undelivered event looks the same as a dispatcher's own 0, which the screen
// procedure takes as a refusal to close.
uint16_t UiDispatch(Hwnd source, uint16_t event) {
  if (!g_dispatcher || event == 0) return 0;
  return g_dispatcher(source, event);
}

}  // namespace tl
