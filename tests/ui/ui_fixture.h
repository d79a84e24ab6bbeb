// A started runtime (string area, store, system variables, locale texts) on a
// headless 1024 x 768 desktop, with a recording event dispatcher whose
// answers a test can choose, and helpers to inject input and drain the queue.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/msgbox.h"
#include "core/strarea.h"
#include "core/tables.h"
#include "format/locale.h"
#include "lang/env.h"
#include "lang/var.h"
#include "platform/ws.h"
#include "ui/controls.h"
#include "ui/hooks.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace tl {
namespace uitest {

// A view of a text; one of a std::string lives only as long as the string.
inline DynString S(const char* z) { return StrFromZ(z); }
inline DynString S(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }

struct Event {
  Hwnd source;
  uint16_t code;
};

class UiTest : public ::testing::Test {
 public:
  static std::vector<Event>& Events() {
    static std::vector<Event> e;
    return e;
  }
  static std::vector<std::string>& Failures() {
    static std::vector<std::string> f;
    return f;
  }
  // The dispatcher's answer to an event; 0 unless a test says otherwise.
  static std::function<uint16_t(Hwnd, uint16_t)>& Answer() {
    static std::function<uint16_t(Hwnd, uint16_t)> a;
    return a;
  }
  static uint16_t Dispatcher(Hwnd source, uint16_t event) {
    Events().push_back({source, event});
    return Answer() ? Answer()(source, event) : 0;
  }

 protected:
  void SetUp() override {
    MemSetSizes(512, 64);
    ASSERT_EQ(MemInit(), 0);
    ASSERT_EQ(VarsInit(), 0);
    std::string item = std::string(kBuiltinNumberParams) + '\0' + kBuiltinDateParams + '\0' + ' ';
    ASSERT_EQ(EnvSet(kEnvSecSystem, kEnvItemLocale, S(item)), 0);
    Events().clear();
    Failures().clear();
    Answer() = nullptr;
    std::string err;
    WsConfig cfg;
    cfg.backend = "headless";
    cfg.width = 1024;
    cfg.height = 768;
    ASSERT_TRUE(WsInit(cfg, &err)) << err;
    WsSetFailHandler([](const std::string& m) { Failures().push_back(m); });
    UiReset();
    UiSetDispatcher(Dispatcher);
    UiSetScreenHooks(UiScreenHooks{});
    mark_ = StrMark();
  }
  void TearDown() override {
    EXPECT_EQ(StrMark(), mark_) << "an operation left strings behind";
    UiSetDispatcher(nullptr);
    UiSetScreenHooks(UiScreenHooks{});
    MsgBoxSetProvider(nullptr);
    WsShutdown();  // first: the controls still reach their own procedures
    UiReset();
    WsSetFailHandler(nullptr);
    VarsDone();
    MemFinish(true);
  }

  // Events of one kind (low byte), in order.
  static std::vector<Event> Of(uint8_t event) {
    std::vector<Event> out;
    for (const Event& e : Events())
      if (EventOf(e.code) == event) out.push_back(e);
    return out;
  }
  static std::vector<uint16_t> Codes() {
    std::vector<uint16_t> out;
    for (const Event& e : Events()) out.push_back(e.code);
    return out;
  }
  // Dispatches until the queue is empty; whether a quit was seen.
  static bool Drain() {
    Msg m;
    for (int guard = 0; guard < 100000; guard++) {
      if (!WsPeekMessage(&m, true)) return false;
      if (m.message == WM_QUIT) return true;
      WsTranslateMessage(&m);
      WsDispatchMessage(&m);
    }
    ADD_FAILURE() << "the queue never emptied";
    return false;
  }
  static void Key(uint32_t vk) {
    WsInjectKey(vk, true);
    WsInjectKey(vk, false);
  }
  // A key with a modifier held (Shift or Ctrl).
  static void KeyWith(uint32_t modifier, uint32_t vk) {
    WsInjectKey(modifier, true);
    Key(vk);
    WsInjectKey(modifier, false);
  }
  static void ClickOn(Hwnd w) {
    Rect r = WsGetWindowRect(w);
    WsInjectClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    WsAdvanceClock(1000);  // two clicks in a row are not a double click
  }
  // A screen-style window of the runtime (ScreenWindowProc), shown.
  static Hwnd ScreenWindow(const char* title, uint32_t style = WS_VISIBLE, int w = 600,
                           int h = 400) {
    return WindowCreate(StrFromZ("TestScreen"), StrFromZ(title), style, 50, 50, w, h,
                        ScreenWindowProc);
  }

  uint16_t mark_ = 0;
};

}  // namespace uitest
}  // namespace tl
