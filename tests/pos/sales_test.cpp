// The sales screen on a fresh demo shop, headless: the window built as the
// program builds it (without its loop), then touches and keys through the
// operations and through input scripts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "core/tables.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/fileset.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "platform/ws.h"
#include "devices/scanner.h"
#include "pos/sales.h"
#include "pos/sales_internal.h"
#include "pos/ticket.h"
#include "pos_fixture.h"
#include "screens/capture.h"
#include "screens/document.h"
#include "screens/screen.h"
#include "screens/scrwin.h"
#include "ui/keys.h"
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
  // Starts the runtime and builds the sales window; script: input for it;
  // items: the item file's lines instead of the demo shop's.
  void Open(const std::string& script = "", const std::string& items = "",
            const std::string& statements = "") {
    if (!items.empty()) Put("articulos.txt", items);
    LoadItems();
    ASSERT_EQ(Start(), 0);
    if (!statements.empty()) {
      uint16_t m = StrMark();
      ASSERT_EQ(EvaluateStatement(S(statements)), 0) << statements;
      StrRelease(m);
    }
    std::string err;
    WsConfig cfg;
    cfg.backend = "headless";
    ASSERT_TRUE(WsInit(cfg, &err)) << err;
    ws_ = true;
    WsSetFailHandler([](const std::string& m) { ADD_FAILURE() << "script: " << m; });
    if (!script.empty()) {
      ASSERT_TRUE(WsScriptLoad(script, &err)) << err;
    }
    UiReset();
    ScreensInstall();
    DocumentsInstall();
    UiPushConsoleFont();
    ASSERT_EQ(PosMainBuild(S(kPosMainScreen), &window_), 0);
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
  LoadItems();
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

namespace tl {
namespace postest {
namespace {

TEST(SalesLayout, LayoutAndColours) {
  PosLayoutRecord l = PosLayout(1000, 700);
  EXPECT_EQ(l.left, 650);
  EXPECT_EQ(l.right, 350);
  EXPECT_EQ(l.top_height, 210);
  EXPECT_EQ(l.middle_height, 280);
  EXPECT_EQ(l.item_size, 150);
  EXPECT_EQ(l.key_size, 80);
  EXPECT_EQ(l.key_height, 42);
  EXPECT_EQ(l.big_font, 105);
  EXPECT_EQ(l.small_font, 37);
  // Red in the low byte.
  EXPECT_EQ(PosColour(0), Rgb(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(PosColour(3), Rgb(0xFF, 0x00, 0x00));
  EXPECT_EQ(uint32_t(PosColour(3)) & 0xFF, 0xFFu);
  EXPECT_EQ(PosColour(7), Rgb(0xE0, 0xA0, 0xA0));
  EXPECT_EQ(PosColour(10), Rgb(0, 0, 0));
  EXPECT_EQ(PosColour(-1), kNoColor);
  EXPECT_EQ(PosColour(11), kNoColor);
}

// Pages, their colours and the VAT they give their items.
const char kItems[] =
    "01\t/#3\t\t10\t\n"
    "01001\tBread\t1.00\t4\t100\n"        // takes the page's 10
    "01002\tJam/#5\t2.00\t10\t100\n"      // its own colour
    "02\tZero VAT\t\t0\t\n"
    "02001\tSpecial\t3.00\t21\t100\n"     // keeps its 21
    "09001\tOrphan\t4.00\t10\t100\n";     // no page 09: never shown

TEST_F(SalesTest, PagesColoursAndVat) {
  Open("", kItems);
  EXPECT_EQ(std::string(StrView(EnvGet(kPosSecPages, 0))), "01,02");
  uint16_t m = StrMark();
  DynString labels = PosPageButtons(1);
  EXPECT_EQ(std::string(StrView(labels)), "/#3,'Bread','Jam'/#5");
  EXPECT_EQ(std::string(StrView(EnvGet(kPosSecItems, 1))), "01002");
  labels = PosPageButtons(2);
  EXPECT_EQ(std::string(StrView(labels)), "'Special'");
  StrRelease(m);
  // The VAT as rewritten on file.
  ASSERT_EQ(DataFileFind(1, 1, S("01001"), 0), 0);
  EXPECT_EQ(Eval("T.IVA.{articulos}"), "10");
  ASSERT_EQ(DataFileFind(1, 1, S("02001"), 0), 0);
  EXPECT_EQ(Eval("T.IVA.{articulos}"), "21");
  // The buttons of page 1: Bread in the page's colour 3, Jam in its 5.
  ASSERT_EQ(PosShowPage(1), 0);
  EXPECT_EQ(PosItemButtonCount(), 2);
  EXPECT_EQ(ControlColour(window_, kPosIdItem, -1), 3);
  EXPECT_EQ(ControlColour(window_, kPosIdItem + 1, -1), 5);
  // Wrapping: 0 is the last page, past the last the first.
  ASSERT_EQ(PosShowPage(0), 0);
  EXPECT_EQ(SysInt(kSysUser02), 2);
  EXPECT_EQ(PosItemButtonCount(), 1);
  ASSERT_EQ(PosShowPage(3), 0);
  EXPECT_EQ(SysInt(kSysUser02), 1);
}

TEST_F(SalesTest, KeysAndLines) {
  Open();
  // The keypad: digits append, "<<" takes the last back (nothing on empty).
  PosKeypadKey(10);
  EXPECT_EQ(Field(2), "");
  PosKeypadKey(7);  // 2
  PosKeypadKey(9);  // 0
  EXPECT_EQ(Field(2), "20");
  PosKeypadKey(10);
  EXPECT_EQ(Field(2), "2");
  // Two croissants, then a baguette.
  EXPECT_EQ(PosScreenEvent(window_, EventMake(44, 1), nullptr), 0);
  EXPECT_EQ(Field(2), "");
  EXPECT_EQ(PosScreenEvent(window_, EventMake(44, 0), nullptr), 0);
  Grid* g = PosDocument(0);
  ASSERT_EQ(g->rows_used, 2);
  EXPECT_EQ(Cell(1, 4), "2.00");
  EXPECT_EQ(Field(1), "3.60");
  // NXT on the last line and PRV on the first change nothing.
  EXPECT_EQ(PosFunctionKey(1), 0);
  EXPECT_EQ(g->current, 2);
  EXPECT_EQ(PosFunctionKey(0), 0);
  EXPECT_EQ(g->current, 1);
  EXPECT_EQ(Field(3), "Croissant");  // the line back in the fields
  EXPECT_EQ(PosFunctionKey(0), 0);
  EXPECT_EQ(g->current, 1);
  // DEL on line 1: the baguette is left, the total follows.
  EXPECT_EQ(PosFunctionKey(2), 0);
  ASSERT_EQ(g->rows_used, 1);
  EXPECT_EQ(Cell(1, 2), "Baguette");
  EXPECT_EQ(Field(1), "1.10");
  EXPECT_EQ(PosFunctionKey(2), 0);
  EXPECT_EQ(g->rows_used, 0);
  EXPECT_EQ(g->current, 0);
  EXPECT_EQ(PosFunctionKey(2), 0);  // nothing left to delete
  // An item whose code went from the file: the touch does nothing.
  ASSERT_EQ(EnvSet(kPosSecItems, 0, S("01999")), 0);
  EXPECT_EQ(PosItemButton(0), 0);
  EXPECT_EQ(g->rows_used, 0);
  // The ticket reader: a line field's name with a line, _GRIDn.
  EXPECT_EQ(PosItemButton(1), 0);
  EXPECT_EQ(Eval("_DESC$(1)"), "Croissant");
  EXPECT_EQ(Eval("_GRID2$(-1)"), "Croissant");
  EXPECT_EQ(Eval("_DESC$(5)"), "");
}

}  // namespace
}  // namespace postest
}  // namespace tl

namespace tl {
namespace postest {
namespace {

// "config.txt" gives the area of the window: shown in normal state in that
// size, and the panels laid out in it; without it the window fills the
// work area.
TEST_F(SalesTest, WindowSizeFile) {
  Put("config.txt", "800\n600\n");
  Open();
  Rect w = WsGetWindowRect(window_);
  Rect work = WsWorkArea();
  Rect client = WsGetClientRect(window_);
  // (the window layer rounds the frame to whole cells)
  EXPECT_LE(client.Width(), 800 + 16);
  EXPECT_LE(client.Height(), 600);
  EXPECT_LT(w.Width(), work.Width());
  // The keypad inside the window's right-hand part.
  Rect key = WsGetWindowRect(WsFindControl(window_, kPosIdKeypad));
  EXPECT_GE(key.left, w.left + w.Width() * 60 / 100);
  EXPECT_LE(key.right, w.right);
}

TEST_F(SalesTest, WithoutWindowSizeFileTheWorkArea) {
  Open();
  Rect w = WsGetWindowRect(window_);
  EXPECT_GE(w.Width(), WsWorkArea().Width() - 8);
}

}  // namespace
}  // namespace postest
}  // namespace tl

namespace tl {
namespace postest {
namespace {

// A serial scanner on a pseudo-terminal: its reading reaches the sales
// screen through the poll timer and adds the item's line.
TEST_F(SalesTest, SerialScannerAddsTheItem) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::string slave = ::ptsname(master);
  ::setenv("TILLORA_COM1", slave.c_str(), 1);
  Open("", "", "CHKSCAN=1;SCANDEF$='COM1:9600,8,N,1'");
  ASSERT_NE(ScannerPort(), 0xFFFF);
  ASSERT_EQ(::write(master, "01003\r", 6), 6);
  Grid* g = PosDocument(0);
  // The window's loop while the headless clock passes a poll period (the
  // input's end then ends the loop), until the reading arrived (a loaded
  // machine may take a while to pass the bytes on).
  for (int i = 0; i < 20 && g->rows_used == 0; i++) {
    Script("wait 400\n");
    RunWindow(window_);
    Msg quit{};
    while (WsPeekQueued(&quit, false) && quit.message == WM_QUIT) WsPeekQueued(&quit, true);
    ::usleep(20 * 1000);
  }
  EXPECT_EQ(g->rows_used, 1);
  EXPECT_EQ(Field(3), "Rye bread");
  EXPECT_EQ(Eval("_SCAN$").substr(0, 5), "01003");
  PosMainTakeDown(window_);
  window_ = 0;
  EXPECT_EQ(ScannerPort(), 0xFFFF);
  ::unsetenv("TILLORA_COM1");
  ::close(master);
}

}  // namespace
}  // namespace postest
}  // namespace tl
