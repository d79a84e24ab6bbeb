// The sales screen on a fresh demo shop, headless: the window built as the
// program builds it (without its loop), then touches and keys through the
// operations and through input scripts.
#include <gtest/gtest.h>

#include <string>

#include "core/tables.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/fileset.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "platform/ws.h"
#include "pos/sales.h"
#include "pos/sales_internal.h"
#include "pos/ticket.h"
#include "pos_fixture.h"
#include "screens/capture.h"
#include "screens/document.h"
#include "screens/screen.h"
#include "ui/font.h"
#include "ui/hooks.h"
#include "ui/loop.h"
#include "ui/msgboxes.h"
#include "ui/window.h"

namespace tl {
namespace postest {
namespace {

class SalesTest : public ShopFixture {
 protected:
  void SetUp() override {
    ShopFixture::SetUp();
    LoadItems();
  }
  // Starts the runtime and builds the sales window; script: input for it.
  void Open(const std::string& script = "") {
    ASSERT_EQ(Start(), 0);
    std::string err;
    WsConfig cfg;
    cfg.backend = "headless";
    ASSERT_TRUE(WsInit(cfg, &err)) << err;
    ws_ = true;
    WsSetFailHandler([](const std::string& m) { ADD_FAILURE() << "script: " << m; });
    if (!script.empty()) ASSERT_TRUE(WsScriptLoad(script, &err)) << err;
    UiReset();
    ScreensInstall();
    DocumentsInstall();
    UiPushConsoleFont();
    ASSERT_EQ(PosMainBuild(S(kPosMainScreen), &window_), 0);
    WsShowWindow(window_, SW_SHOWMAXIMIZED);
    WsSetFocus(window_);
    MessagePump();
  }
  void TearDown() override {
    if (window_) PosMainTakeDown(window_);
    ScreensShutdown();
    HookSetFn<SysValueHook>(nullptr, kHookSysValue);
    DataFileCloseAll();
    if (ws_) {
      WsSetFailHandler(nullptr);
      WsShutdown();
    }
    UiReset();
    ShopFixture::TearDown();
  }
  // Input for what comes next (a pop-up's loop takes it).
  void Script(const std::string& text) {
    std::string err;
    ASSERT_TRUE(WsScriptLoad(text, &err)) << err;
  }
  std::string Field(uint16_t k) {
    std::string s(StrView(FieldText(k)));
    size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b);
  }
  std::string Control(int id) { return WsGetWindowText(WsFindControl(window_, id)); }
  std::string Cell(uint16_t row, uint16_t col) {
    std::string s(StrView(GridCellGet(PosDocument(0), row, col)));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b);
  }
  std::string Eval(const std::string& e) {
    uint16_t m = StrMark();
    DynString r = EvaluateText(S(e));
    std::string v = StrIsError(r) ? "<error " + std::to_string(r.length) + ">"
                                  : std::string(StrView(r));
    StrRelease(m);
    return v;
  }
  Hwnd window_ = 0;
  bool ws_ = false;
};

TEST_F(SalesTest, ATouchAddsALineAndTheTotal) {
  Open();
  EXPECT_EQ(PosItemButton(0), 0);  // Baguette 1.10
  Grid* g = PosDocument(0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->rows_used, 1);
  EXPECT_EQ(Field(3), "Baguette");
  EXPECT_EQ(Field(1), "1.10");
  EXPECT_EQ(Eval("LD"), "0");
}

}  // namespace
}  // namespace postest
}  // namespace tl

namespace tl {
namespace postest {
namespace {

TEST_F(SalesTest, PriceCaptureOnTheAmountPad) {
  Open();
  EXPECT_EQ(PosItemButton(0), 0);  // Baguette 1.10
  Script("click 3606\nclick 3607\nclick 3604\nclick 3609\nkey enter\n");
  EXPECT_EQ(PosItemButton(6), 0);  // Bakery misc.: price 12.50 on the pad
  Grid* g = PosDocument(0);
  ASSERT_EQ(g->rows_used, 2);
  EXPECT_EQ(Cell(2, 5), "12.50");
  EXPECT_EQ(Field(1), "13.60");
}

}  // namespace
}  // namespace postest
}  // namespace tl

namespace tl {
namespace postest {
namespace {

TEST_F(SalesTest, AmountPadDecimalPosition) {
  ASSERT_EQ(Start(), 0);
  struct Case {
    const char* keys;
    const char* shown;
  } cases[] = {
      {"1250", "12.50"}, {"12.5", "12.50"}, {"12.503", "125.03"}, {"7C", ""},
      {"7C3", "0.03"},   {".5", "0.50"},    {"", "0"},
  };
  for (const Case& c : cases) {
    uint16_t m = StrMark();
    int d = 0;
    std::string text = "0";
    for (const char* k = c.keys; *k; k++)
      text = std::string(StrView(PosAmountPadApply(S(text), *k, &d)));
    EXPECT_EQ(text, c.shown) << c.keys;
    StrRelease(m);
  }
}

}  // namespace
}  // namespace postest
}  // namespace tl
