// The font stack and cell metrics, fonts of controls, the console font of
// the start-up, the message pop-up, the progress question and the pop-up
// menu.
#include "ui/font.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "app/errors.h"
#include "app/startup.h"
#include "platform/fs.h"
#include "ui/popup.h"
#include "ui_fixture.h"

namespace tl {
namespace uitest {
namespace {

using Fonts = UiTest;

FontEntry Top() {
  FontEntry e{};
  EXPECT_TRUE(FontTop(&e));
  return e;
}

TEST_F(Fonts, EntriesTakeTheFittedCellWeightsAndShortFaces) {
  TextMetrics sys = FontMetrics(FontStock(SYSTEM_FONT));
  EXPECT_EQ(CellSize().width, sys.ave_char_width + 1);  // empty stack: the screen's cell
  EXPECT_EQ(CellSize().height, sys.height + 3);

  // -1: the cell with which 80 x 25 cells (and one more row) fill the screen.
  FontPush(-1, -1, 0, S("Courier New"));
  EXPECT_EQ(CellSize().width, 1024 / 80);
  EXPECT_EQ(CellSize().height, 768 / 26);
  EXPECT_EQ(Top().weight, 400);
  EXPECT_STREQ(Top().face, "Courier New");

  FontPush(20, 10, 1, S("Arial"));
  EXPECT_EQ(Top().weight, 700);
  EXPECT_EQ(CellSize().width, 10);
  FontPush(20, 10, 600, S(std::string(40, 'F')));  // too long: the system's choice
  EXPECT_EQ(Top().weight, 600);
  EXPECT_STREQ(Top().face, "");
  FontPush(20, 10, 0, S(std::string(31, 'F')));  // 31 characters still fit
  EXPECT_EQ(std::string(Top().face), std::string(31, 'F'));

  for (int i = FontDepth(); i < kFontStackSize; i++) FontPush(30, 15, 0, S("x"));
  FontPush(99, 99, 0, S("eighth"));
  EXPECT_EQ(FontDepth(), kFontStackSize);
  EXPECT_EQ(CellSize().height, 30);

  FontSetTop(16, 8);
  EXPECT_EQ(CellSize().width, 8);
  EXPECT_EQ(CellSize().height, 16);
  FontPop();
  EXPECT_EQ(FontDepth(), kFontStackSize - 1);

  // The screens layer's grid decides the fitted cell once it is installed.
  UiScreenHooks hooks{};
  hooks.fit_cell = [](int, int, int* cw, int* ch) {
    *cw = 9;
    *ch = 17;
  };
  UiSetScreenHooks(hooks);
  FontSetTop(-1, -1);
  EXPECT_EQ(CellSize().width, 9);
  EXPECT_EQ(CellSize().height, 17);
}

TEST_F(Fonts, FontOfACellLeavesAGapBetweenCharacters) {
  struct Case {
    int cw, ch, height, width;
  };
  const Case cases[] = {{12, 29, 26, 11}, {40, 60, 57, 37}, {8, 16, 13, 7}, {1, 2, 1, 1}};
  for (const Case& c : cases) {
    FontId f = FontForCell(c.cw, c.ch, 400, "Courier New");
    ASSERT_NE(f, 0u);
    // The same font as asked for directly by height and width.
    FontId direct = FontCreate("Courier New", c.height, c.width, 400);
    TextMetrics tm = FontMetrics(f), want = FontMetrics(direct);
    FontDelete(direct);
    EXPECT_EQ(tm.height, want.height) << c.cw << "x" << c.ch;
    EXPECT_EQ(tm.ave_char_width, want.ave_char_width) << c.cw << "x" << c.ch;
    EXPECT_EQ(FontForCell(c.cw, c.ch, 400, "Courier New"), f);  // shared, not made again
  }
}

TEST_F(Fonts, FontApplyKinds) {
  Hwnd w = ScreenWindow("w");
  Hwnd edit = WsCreateWindow(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, w, 2000);
  EXPECT_EQ(FontApply(edit, 2), 0);
  EXPECT_EQ(FontId(WsSendMessage(edit, WM_GETFONT)), FontStock(OEM_FIXED_FONT));
  FontPush(20, 10, 0, S("Courier New"));
  EXPECT_EQ(FontApply(edit, 2), 0);
  EXPECT_EQ(FontId(WsSendMessage(edit, WM_GETFONT)), FontCurrent());
  EXPECT_EQ(FontApply(edit, 1), BADINPUTDATA);
  EXPECT_EQ(FontId(WsSendMessage(edit, WM_GETFONT)), FontCurrent());  // kept
  EXPECT_EQ(FontApply(edit, 0), 0);
  EXPECT_EQ(FontId(WsSendMessage(edit, WM_GETFONT)), FontStock(SYSTEM_FONT));
  EXPECT_EQ(FontApply(0, 0), WindowsControlError);
}

TEST_F(Fonts, ConsoleFontOfTheStartUp) {
  char tmpl[] = "/tmp/tl_ui_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  ASSERT_EQ(EnvSet(kEnvSecSystem, kEnvItemDocPath, S(FsFromHost(dir))), 0);
  ConsoleFontLoad();  // no file: no request
  UiPushConsoleFont();
  EXPECT_EQ(FontDepth(), 1);
  EXPECT_STREQ(Top().face, "Courier New");
  EXPECT_EQ(CellSize().height, 768 / 26);

  UiReset();
  std::ofstream(dir + "/VMFONT.PPN") << "10;20;BOLD;Lucida Console\r\n";
  ASSERT_EQ(ConsoleFontLoad(), 0);
  UiPushConsoleFont();
  ASSERT_EQ(FontDepth(), 2);  // the file's font, the fitted one on top
  EXPECT_STREQ(Top().face, "Courier New");
  FontPop();
  EXPECT_STREQ(Top().face, "Lucida Console");
  EXPECT_EQ(Top().weight, 700);
  EXPECT_EQ(CellSize().width, 10);
  EXPECT_EQ(CellSize().height, 20);

  ::unlink((dir + "/VMFONT.PPN").c_str());
  ::rmdir(dir.c_str());
  ConsoleFontLoad();  // forget the request for the tests after this one
}

// ---- Pop-ups --------------------------------------------------------------------

using Popups = UiTest;

TEST_F(Popups, MessagePopupIsSizedByItsFirstTextAndLeavesTheFocus) {
  Hwnd main = ScreenWindow("main");
  FontPush(12, 8, 0, S("Courier New"));
  ASSERT_EQ(PopupShow(S("one\rtwo\rthree")), 0);
  Hwnd p = PopupWindow();
  ASSERT_TRUE(p);
  Rect r = WsGetWindowRect(p);
  EXPECT_EQ(r.Height(), 72);  // 12 * (3 + 3)
  EXPECT_EQ(r.Width(), 8 * 5);
  EXPECT_EQ(r.left, (1024 - 40) / 2);
  EXPECT_EQ(r.top, (768 - 72) / 2);
  EXPECT_EQ(WsGetFocus(), main);
  EXPECT_EQ(WsGetActiveWindow(), main);
  // Painted gray, with white text.
  WsRender();
  Rect c{WsClientToScreen(p, Point{0, 0}).x, WsClientToScreen(p, Point{0, 0}).y, 0, 0};
  EXPECT_EQ(WsDesktopPixel(c.left + 1, c.top + 1), Rgb(128, 128, 128));

  ASSERT_EQ(PopupShow(S("a much longer text\rwith\rfour\rlines")), 0);
  EXPECT_EQ(PopupWindow(), p);
  EXPECT_EQ(WsGetWindowRect(p).Height(), 72);  // the first call decided the size
  EXPECT_EQ(WsGetWindowText(p), "a much longer text\rwith\rfour\rlines");
  PopupClose();
  EXPECT_EQ(PopupWindow(), 0u);
  EXPECT_FALSE(WsIsWindow(p));
  PopupClose();  // twice is harmless
  // A very long line is cut to the screen.
  ASSERT_EQ(PopupShow(S(std::string(500, 'x'))), 0);
  EXPECT_EQ(WsGetWindowRect(PopupWindow()).Width(), 1024 - 10);
}

TEST_F(Popups, ProgressCancelIsARemovedFeature) {
  ErrorClear();
  EXPECT_EQ(ProgressPopUpCancel(), FEATUREREMOVED);
  EXPECT_EQ(ErrorRecorded() & 0xFFFF, FEATUREREMOVED);
  uint16_t m = StrMark();
  EXPECT_EQ(StrView(ErrorContextText()), "ProgressPopUpCancel");
  StrRelease(m);
  // An earlier error keeps its record and its context.
  ErrorClear();
  ErrorRecord(1, ModStreams, FileNotFound, 0);
  ErrorContext(FileNotFound, "TLDICC.DAT");
  EXPECT_EQ(ProgressPopUpCancel(), FEATUREREMOVED);
  EXPECT_EQ(ErrorRecorded(), uint32_t(FileNotFound) | (uint32_t(ModStreams) << 16));
  m = StrMark();
  EXPECT_EQ(StrView(ErrorContextText()), "TLDICC.DAT");
  StrRelease(m);
  ErrorClear();
}

Point MenuAt() { return Point{100, 400}; }

TEST_F(Popups, PopupMenuGivesTheChosenItemsNumber) {
  Hwnd main = ScreenWindow("main");
  EXPECT_EQ(PopupMenu(main, S(""), MenuAt), 0);  // no items: nothing shown
  int ih = FontMetrics(FontStock(DEFAULT_GUI_FONT)).height + 10;
  int top = 400 - (3 * ih + 2);  // aligned by its bottom
  WsInjectClick(120, top + 1 + ih + ih / 2);
  EXPECT_EQ(PopupMenu(main, S("Open,Save,Close"), MenuAt), 2);
  WsAdvanceClock(1000);
  WsInjectClick(900, 50);  // elsewhere: dismissed
  EXPECT_EQ(PopupMenu(main, S("Open,Save,Close"), MenuAt), 0);
}

}  // namespace
}  // namespace uitest
}  // namespace tl
