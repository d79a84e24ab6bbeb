// The sdl backend: one SDL2 window shows the desktop surface. Mouse buttons
// and touches become clicks, keys become virtual keys (Shift, Ctrl and Alt are
// keys of their own), SDL_TEXTINPUT becomes typed Windows-1252 characters, and
// closing the SDL window asks the active window to close. Time is the real
// clock (SDL_GetTicks64); no SDL timer threads are used.
#include <SDL.h>

#include <cstdlib>

#include "platform/fonts.h"
#include "platform/ws.h"
#include "platform/ws_internal.h"

namespace tl {

namespace {

// Null outside a successful Open and the following Close; Present tests it, so drawing without a
// window does nothing.
SDL_Window* window = nullptr;
// The size Open settled on, kept because SDL gives touch positions as fractions of the window and
// Handle must scale them to desktop pixels.
int desk_w = 0, desk_h = 0;

const char kAlternative[] = "; use the headless backend instead (TILLORA_BACKEND=headless)";

// Returns 0 for a key with no virtual-key code, and Handle then drops the event. The range tests
// rely on SDL numbering these keys consecutively: SDLK_c is SDLK_a + 2, so it gives 'A' + 2, which
// is 'C'.
uint32_t VkOf(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return uint32_t('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return uint32_t('0' + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + uint32_t(k - SDLK_F1);
  // SDL numbers the keypad digits 1 to 9 and puts 0 after them, so KP_0 has its own case in the
  // switch below. KP_3 gives VK_NUMPAD0 + 1 + 2.
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return VK_NUMPAD0 + 1 + uint32_t(k - SDLK_KP_1);
  switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_BACKSPACE:
      return VK_BACK;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_UP:
      return VK_UP;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_PAGEUP:
      return VK_PRIOR;
    case SDLK_PAGEDOWN:
      return VK_NEXT;
    case SDLK_HOME:
      return VK_HOME;
    case SDLK_END:
      return VK_END;
    case SDLK_INSERT:
      return VK_INSERT;
    case SDLK_DELETE:
      return VK_DELETE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
      return VK_MENU;
    case SDLK_KP_0:
      return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY:
      return VK_MULTIPLY;
    case SDLK_KP_PLUS:
      return VK_ADD;
    case SDLK_KP_MINUS:
      return VK_SUBTRACT;
    case SDLK_KP_PERIOD:
      return VK_DECIMAL;
    case SDLK_KP_DIVIDE:
      return VK_DIVIDE;
    case SDLK_SEMICOLON:
      return VK_OEM_1;
    case SDLK_EQUALS:
      return VK_OEM_PLUS;
    case SDLK_COMMA:
      return VK_OEM_COMMA;
    case SDLK_MINUS:
      return VK_OEM_MINUS;
    case SDLK_PERIOD:
      return VK_OEM_PERIOD;
    case SDLK_SLASH:
      return VK_OEM_2;
    case SDLK_BACKQUOTE:
      return VK_OEM_3;
    case SDLK_LEFTBRACKET:
      return VK_OEM_4;
    case SDLK_BACKSLASH:
      return VK_OEM_5;
    case SDLK_RIGHTBRACKET:
      return VK_OEM_6;
    case SDLK_QUOTE:
      return VK_OEM_7;
  }
  return 0;
}

// The size is passed both ways: the caller may ask for one, and reads back the one used. On
// failure *err holds the reason plus kAlternative.
bool Open(int* w, int* h, const std::string& title, std::string* err) {
  const char* drv = std::getenv("SDL_VIDEODRIVER");
  // A named SDL driver skips this test, because some drivers, such as SDL's dummy one, need
  // neither X11 nor Wayland.
  if ((!drv || !*drv) && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    *err = std::string(
               "the sdl backend needs a display, and none is available "
               "(DISPLAY and WAYLAND_DISPLAY are not set)") +
           kAlternative;
    return false;
  }
  // Close leaves SDL's video running, so a later Open finds it initialised and goes straight to
  // the window.
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *err = std::string("the sdl backend cannot open the display: ") + SDL_GetError() + kAlternative;
    return false;
  }
  // One zero is enough to replace both values: a request for 800 by 0 takes the whole usable area
  // of the first display, or 1024 by 768 when SDL cannot report it.
  if (*w == 0 || *h == 0) {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0) {
      *w = r.w;
      *h = r.h;
    } else {
      *w = 1024;
      *h = 768;
    }
  }
  window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, *w, *h,
                            SDL_WINDOW_SHOWN);
  if (!window) {
    *err =
        std::string("the sdl backend cannot create its window: ") + SDL_GetError() + kAlternative;
    return false;
  }
  desk_w = *w;
  desk_h = *h;
  // SDL sends SDL_TEXTINPUT only while text input is on; without this call Handle would see keys
  // but no typed characters.
  SDL_StartTextInput();
  return true;
}

// SDL's video stays up until the process ends: quitting it unloads the X11
// libraries it opened, and what those keep would then look like leaks.
void Close() {
  if (window) SDL_DestroyWindow(window);
  window = nullptr;
  SDL_StopTextInput();
}

void Present(SDL_Surface* desktop) {
  if (!window || !desktop) return;
  // Fetched anew for each frame because SDL may replace the surface when the window changes. SDL
  // owns it, so it must not be freed here.
  SDL_Surface* ws = SDL_GetWindowSurface(window);
  if (!ws) return;
  SDL_BlitSurface(desktop, nullptr, ws, nullptr);
  SDL_UpdateWindowSurface(window);
}

void Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      // The close request is posted, so the active window handles it later from its queue. With no
      // active window the quit message is posted instead.
      if (Hwnd a = WsGetActiveWindow())
        WsPostMessage(a, WM_SYSCOMMAND, SC_CLOSE, 0);
      else
        WsPostQuitMessage(0);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // SDL also reports touches as mouse events under this id; letting them through would press
      // twice for one tap.
      if (e.button.which == SDL_TOUCH_MOUSEID) break;  // touches come as fingers
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      if (e.button.button == SDL_BUTTON_LEFT)
        WsInjectMouse(down ? WM_LBUTTONDOWN : WM_LBUTTONUP, e.button.x, e.button.y);
      else if (e.button.button == SDL_BUTTON_RIGHT)
        WsInjectMouse(down ? WM_RBUTTONDOWN : WM_RBUTTONUP, e.button.x, e.button.y);
      break;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID) WsInjectMouse(WM_MOUSEMOVE, e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEWHEEL: {
      // A wheel event's x and y are scroll amounts, not a position, so the pointer position is
      // asked for separately.
      Point p = WsGetCursorPos();
      WsInjectWheel(p.x, p.y, e.wheel.y);
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      int x = int(e.tfinger.x * float(desk_w)), y = int(e.tfinger.y * float(desk_h));
      uint32_t msg = e.type == SDL_FINGERDOWN ? WM_LBUTTONDOWN
                     : e.type == SDL_FINGERUP ? WM_LBUTTONUP
                                              : WM_MOUSEMOVE;
      WsInjectMouse(msg, x, y);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (uint32_t vk = VkOf(e.key.keysym.sym)) WsInjectKey(vk, e.type == SDL_KEYDOWN, true);
      break;
    case SDL_TEXTINPUT: {
      std::string t = Utf8ToCp1252(e.text.text);
      // The cast keeps codes above 127 positive where char is signed: 0xE9 must arrive as 233, not
      // as a negative number.
      for (char c : t) WsInjectChar(uint8_t(c));
      break;
    }
    case SDL_WINDOWEVENT:
      // The window's pixels may be gone, so the whole desktop is damaged and the next WsRender
      // composes and presents it again.
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) WsInvalidate(0);
      break;
  }
}

// Zero does not wait, a negative timeout waits until an event comes, and a positive one waits at
// most that many milliseconds. The wait takes one event off the queue, so it is handled here
// before the loop drains the rest.
void Poll(int timeout_ms) {
  SDL_Event e;
  if (timeout_ms != 0) {
    int got = timeout_ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeout_ms);
    if (got) Handle(e);
  }
  while (SDL_PollEvent(&e)) Handle(e);
}

uint64_t Now() { return SDL_GetTicks64(); }

}  // namespace

const Backend kBackendSdl = {"sdl", Open, Close, Present, Poll, Now, true};

}  // namespace tl
