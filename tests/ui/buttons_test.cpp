// Button panel layout and colour options, buttons and text boxes, the
// status bar, button bars and grids, the OK button, and a screenshot of a
// grid with a status bar.
#include "ui/buttons.h"

#include <unistd.h>

#include <map>
#include <string>

#include "core/text.h"
#include "platform/fs.h"
#include "ui/font.h"
#include "ui/panel.h"
#include "ui_fixture.h"

namespace tl {
namespace uitest {
namespace {

// ---- Layout (pure) --------------------------------------------------------------

TEST(PanelLayoutTest, TenAutomaticButtonsShrinkUntilTheyFit) {
  // 375 pixels fit three 100-pixel buttons with their quarter of room.
  PanelLayout p = ButtonPanelLayout(375, 375, 10, -1, -1, 100, 100, 0);
  // A button needs its own size plus a quarter of it as room: 72 + 18 = 90 goes into 375 four
  // times, while 81 + 20 = 101 goes only three times.
  EXPECT_EQ(p.button_width, 72);  // 100 -> 90 -> 81 -> 72: the first size at which 10 fit
  EXPECT_EQ(p.button_height, 72);
  // Without a spread flag the rows stay at the 4 that the area holds, although 10 buttons in 4
  // columns fill only 3.
  EXPECT_EQ(p.columns, 4);
  EXPECT_EQ(p.rows, 4);
  EXPECT_EQ(p.gap_x, 6);
  EXPECT_EQ(p.gap_y, 6);
  // At 81 pixels only 3 x 3 fit: the shrinking did not stop early.
  EXPECT_LT(ButtonPanelLayout(375, 375, 9, -1, -1, 81, 81, 0).columns * 3, 10);

  // The item panel: spread rows, from the left edge; spare rows dropped.
  p = ButtonPanelLayout(375, 375, 10, -1, -1, 100, 100, kPanelSpreadRows | kPanelFromLeftEdge, 50,
                        20);
  EXPECT_EQ(p.columns, 4);
  EXPECT_EQ(p.rows, 3);
  // The spare height is shared among the rows in use: (375 - 216) / 3 = 53.
  EXPECT_EQ(p.gap_y, (375 - 3 * 72) / 3);
  // The offset of 50 passed in is ignored with kPanelFromLeftEdge, but the top offset of 20 still
  // counts below.
  EXPECT_EQ(p.x0, 3);  // the left margin is skipped
  // Half a gap lies above the first row, so y0 is 53 / 2 + 20 = 46.
  EXPECT_EQ(p.y0, p.gap_y / 2 + 20);
}

TEST(PanelLayoutTest, SingleAutomaticColumnIsWidenedToThreeQuarters) {
  // 50 pixels and their quarter need 62, so a width of 100 holds one column, and 75 is three
  // quarters of that width.
  PanelLayout p = ButtonPanelLayout(100, 500, 3, -1, -1, 50, 50, 0);
  EXPECT_EQ(p.columns, 1);
  EXPECT_EQ(p.button_width, 75);
  // Wide enough already: kept.
  EXPECT_EQ(ButtonPanelLayout(100, 500, 3, -1, -1, 90, 50, 0).button_width, 90);
}

TEST(PanelLayoutTest, FixedCountsNarrowTheButtonsAndSpreadFlagsMakeTheGaps) {
  PanelLayout p = ButtonPanelLayout(240, 80, 6, 3, 2, 100, 50, 0, 7, 9);
  // A fixed count is kept by narrowing the buttons: a sixteenth of the width is held back, so the
  // requested 100 becomes (240 - 15) / 3 = 75.
  EXPECT_EQ(p.button_width, (240 - 240 / 16) / 3);
  // Only a 64th is held back from the height: (80 - 1) / 2 = 39 instead of the requested 50.
  EXPECT_EQ(p.button_height, (80 - 80 / 64) / 2);
  EXPECT_EQ(p.columns, 3);
  EXPECT_EQ(p.rows, 2);
  // The last two arguments, 7 and 9, are offsets of the whole panel, added to a margin of 3
  // pixels.
  EXPECT_EQ(p.x0, 3 + 7);
  EXPECT_EQ(p.y0, 3 + 9);

  // Nine function keys of the sales screen: 3 columns, spread both ways.
  int W = 1018, H = 739, L = W * 65 / 100, R = W - L;
  // Integer division decides the exact sizes: L is 661, so the key area is 357 wide, and 739 - 221
  // - 295 = 223 high.
  int aw = W - L, ah = H - H * 30 / 100 - H * 40 / 100;
  p = ButtonPanelLayout(aw, ah, 9, 3, 3, W * 8 / 100, R * 12 / 100, 3, L, H * 30 / 100);
  EXPECT_EQ(p.button_width, W * 8 / 100);
  // Three keys of 81 pixels leave 357 - 243 = 114, which makes gaps of 38; x0 is then 19 + 661 =
  // 680, and the last key ends at 999.
  EXPECT_EQ(p.gap_x, (aw - 3 * p.button_width) / 3);
  EXPECT_EQ(p.gap_y, (ah - 3 * p.button_height) / 3);
  EXPECT_EQ(p.x0, p.gap_x / 2 + L);
  // The last key ends inside the area.
  EXPECT_LE(p.x0 + 2 * (p.button_width + p.gap_x) + p.button_width, W);
}

TEST(PanelLayoutTest, DegenerateAreasEnd) {
  // An area of zero can hold nothing, yet the shrinking has to end and at least one column must
  // come back.
  PanelLayout p = ButtonPanelLayout(0, 0, 50, -1, -1, -1, -1, 3);
  EXPECT_GE(p.columns, 1);
  // No buttons at all still count as one row.
  p = ButtonPanelLayout(300, 300, 0, -1, -1, -1, -1, 3);
  EXPECT_EQ(p.rows, 1);
  p = ButtonPanelLayout(10, 10, 1000, -1, -1, 200, 50, 0);  // cannot fit: stops at 1 pixel
  EXPECT_GE(p.button_width, 1);
  // 200 + 50 fits once into 300, giving one column, and four rows of 50 + 12 fit into the height,
  // so nothing shrinks before the width grows to 300 * 3 / 4.
  p = ButtonPanelLayout(300, 300, 4, -1, -1, -1, -1, 0);  // automatic sizes: 200 x 50
  EXPECT_EQ(p.button_height, 50);
  EXPECT_EQ(p.button_width, 225);  // one column, widened
}

// ColourOption returns the colour and cuts the option out of the text it is given; without a
// colour it returns -1 and leaves the text as it was. An option at the very start belongs to the
// whole list and is removed with its comma, so the options of later items survive. A slash inside
// quotes starts no option.
TEST(ColourOptionTest, Examples) {
  struct Case {
    const char* text;
    int colour;
    const char* rest;
  };
  const Case cases[] = {
      {"Bread/#3", 3, "Bread"},
      {"Bread", -1, "Bread"},
      {"/#8", 8, ""},
      {"/#8,A,B/#3", 8, "A,B/#3"},
      {"A,/#8", -1, "A,/#8"},
      {"/X,A", -1, "/X,A"},
      {"/#8x,A", 8, "A"},
      {"/#8/#9,A", 8, "A"},
      {"/#4 big,A", 4, "A"},     // nothing before its "/": an option alone
      {"A/B/#3", -1, "A/B/#3"},  // the first option counts, and it is no colour
      {"'Milk 1/2'/#5", 5, "'Milk 1/2'"},
      {"'1/2'", -1, "'1/2'"},
      {"", -1, ""},
  };
  for (const Case& c : cases) {
    DynString t = StrFromZ(c.text);
    EXPECT_EQ(ColourOption(&t), c.colour) << c.text;
    EXPECT_EQ(StrView(t), c.rest) << c.text;
  }
  // An error value instead of a text must give "no colour" as well.
  DynString err = StrError(163);
  EXPECT_EQ(ColourOption(&err), -1);
}

// ---- Buttons and boxes -------------------------------------------------------------

class Buttons : public UiTest {
 public:
  // The map is static because the colour hook is a static function and has no fixture object to
  // reach it through.
  static std::map<int, int>& Slots() {
    static std::map<int, int> s;
    return s;
  }
  // One hook both reads and writes: a negative colour asks for the stored one, or -1 if there is
  // none, and any other value is stored and returned. The window is ignored, so equal ids in two
  // windows share a slot. The count check keeps a mere question from creating an entry.
  static int Colour(Hwnd, int id, int colour) {
    if (colour < 0) return Slots().count(id) ? Slots()[id] : -1;
    return Slots()[id] = colour;
  }
  static Color Value(int colour) {
    // The index is the colour number of the "/#n" options. The range check below has to match the
    // 11 entries; numbers outside it give kNoColor.
    const Color table[] = {Rgb(255, 255, 255), Rgb(0, 0, 255),     Rgb(0, 255, 0),
                           Rgb(255, 0, 0),     Rgb(255, 255, 0),   Rgb(224, 224, 255),
                           Rgb(224, 255, 224), Rgb(224, 160, 160), Rgb(192, 192, 192),
                           Rgb(255, 224, 224), Rgb(0, 0, 0)};
    return colour >= 0 && colour <= 10 ? table[colour] : kNoColor;
  }

 protected:
  // The slots outlive a single test, so they are emptied here; otherwise a test could find colours
  // left by the one before.
  void SetUp() override {
    UiTest::SetUp();
    Slots().clear();
  }
  // Call this before creating the buttons that should be coloured, since the choice between
  // owner-drawn and plain is made at creation. The whole hook set is replaced, so the hooks not
  // named here end up empty.
  void InstallColours() {
    UiScreenHooks h{};
    h.control_colour = Colour;
    h.colour_value = Value;
    UiSetScreenHooks(h);
  }
  static uint32_t Style(Hwnd w) { return uint32_t(WsGetWindowLong(w, GWL_STYLE)); }
  // A pixel of a control near its left edge, half way down (clear of text).
  static Color Sample(Hwnd w) {
    // Window rectangles are in desktop coordinates, as is the pixel read here. It shows the last
    // rendering, so call WsRender after a change and before sampling.
    Rect r = WsGetWindowRect(w);
    return WsDesktopPixel(r.left + 4, (r.top + r.bottom) / 2);
  }
};

TEST_F(Buttons, GridLabelsTakeTheListColourUnlessTheyHaveTheirOwn) {
  InstallColours();
  Hwnd main = ScreenWindow("main", WS_VISIBLE, 700, 400);
  // The leading "/#8" is the colour of the list and B brings its own 3, so A and C become 8. Ids
  // count up from 3600.
  ASSERT_EQ(ButtonGrid(main, 2, 120, 40, S("/#8,A,B/#3,'C'"), 3600, 0), 0);
  Hwnd a = WsGetDlgItem(main, 3600), b = WsGetDlgItem(main, 3601), c = WsGetDlgItem(main, 3602);
  ASSERT_TRUE(a && b && c);
  // The leading option is not an item and gets no button.
  EXPECT_EQ(WsGetDlgItem(main, 3603), 0u);
  EXPECT_EQ(WsGetWindowText(a), "A");
  EXPECT_EQ(WsGetWindowText(b), "B");
  EXPECT_EQ(WsGetWindowText(c), "C");
  EXPECT_EQ(Slots()[3600], 8);
  EXPECT_EQ(Slots()[3601], 3);
  EXPECT_EQ(Style(a) & BS_TYPEMASK, BS_OWNERDRAW);
  EXPECT_EQ(FontId(WsSendMessage(a, WM_GETFONT)), FontStock(SYSTEM_FONT));
  // Painted by the screen window in their colours.
  WsRender();
  EXPECT_EQ(Sample(a), Rgb(192, 192, 192));
  EXPECT_EQ(Sample(b), Rgb(255, 0, 0));
  EXPECT_EQ(Sample(c), Rgb(192, 192, 192));

  // Without colour slots: plain push buttons in the system look.
  UiSetScreenHooks(UiScreenHooks{});
  Hwnd other = ScreenWindow("other", WS_VISIBLE, 700, 400);
  ASSERT_EQ(ButtonGrid(other, 2, 120, 40, S("/#8,A,B/#3"), 3600, 0), 0);
  // The colours in the list are still accepted, but with no hook to keep them the buttons are not
  // owner-drawn.
  EXPECT_EQ(Style(WsGetDlgItem(other, 3600)) & BS_TYPEMASK, BS_PUSHBUTTON);
}

TEST_F(Buttons, ColouredButtonOfADisabledWindowIsDimmed) {
  InstallColours();
  Hwnd main = ScreenWindow("main");
  Hwnd red = ButtonCreate(main, 400, 250, 120, 40, S("Milk"), 3650, 3, 0);
  ASSERT_EQ(Style(red) & BS_TYPEMASK, BS_OWNERDRAW);
  WsRender();
  EXPECT_EQ(Sample(red), Rgb(255, 0, 0));
  // A modal child disables its owner, and with it the owner's buttons.
  Hwnd child = ScreenWindow("child", WS_VISIBLE | kWsModal, 100, 80);
  ASSERT_FALSE(WsIsWindowEnabled(main));
  WsRender();
  Color face = WsGetSysColor(COLOR_BTNFACE);
  // Each component is averaged with the button face. For a face component of 192, red 255 becomes
  // 223 and green 0 becomes 96.
  EXPECT_EQ(Sample(red), Rgb((255 + ColorR(face)) / 2, ColorG(face) / 2, ColorB(face) / 2));
  // Closing the modal child enables the owner again, so the full colour has to return.
  WsDestroyWindow(child);
  WsRender();
  EXPECT_EQ(Sample(red), Rgb(255, 0, 0));
}

TEST_F(Buttons, GridPlacesButtonsByThePanelLayoutInsideTheMargins) {
  UiScreenHooks h{};
  // The margins should reach the layout in two ways: as a smaller area, here 50 less in width and
  // 20 + 10 less in height, and as offsets of 50 and 20 for the first button.
  h.panel_margins = [](int* left, int* top, int* bottom) {
    *left = 50;
    *top = 20;
    *bottom = 10;
  };
  UiSetScreenHooks(h);
  Hwnd main = ScreenWindow("main", WS_VISIBLE, 700, 400);
  ASSERT_EQ(ButtonGrid(main, 2, 100, 40, S("one,two,three"), 3000, 0), 0);
  Rect client = WsGetClientRect(main);
  // Two columns were asked for, and three captions need two rows.
  PanelLayout p =
      ButtonPanelLayout(client.Width() - 50, client.Height() - 30, 3, 2, 2, 100, 40, 0, 50, 20);
  for (int i = 0; i < 3; i++) {
    Hwnd b = WsGetDlgItem(main, 3000 + i);
    ASSERT_TRUE(b);
    Point at = WsScreenToClient(main, Point{WsGetWindowRect(b).left, WsGetWindowRect(b).top});
    // Captions fill the grid row by row: the third, i = 2, is at column 0 of row 1.
    EXPECT_EQ(at.x, p.x0 + (i % 2) * (p.button_width + p.gap_x)) << i;
    EXPECT_EQ(at.y, p.y0 + (i / 2) * (p.button_height + p.gap_y)) << i;
    EXPECT_EQ(WsGetWindowRect(b).Width(), 100);
  }
  // Default sizes: the longest caption (quotes removed) plus 5 cells, 2 cells high.
  FontPush(20, 10, 0, S("Courier New"));
  ASSERT_EQ(ButtonGrid(main, 1, 0, 0, S("'abc',de"), 3100, 0), 0);
  // (3 + 5) cells of 10 pixels; with its quotes counted, 'abc' would give 100.
  EXPECT_EQ(WsGetWindowRect(WsGetDlgItem(main, 3100)).Width(), 80);
  EXPECT_EQ(WsGetWindowRect(WsGetDlgItem(main, 3100)).Height(), 40);
}

TEST_F(Buttons, PushOwnerDrawnAndPictureButtons) {
  Hwnd main = ScreenWindow("main");
  Hwnd push = ButtonCreate(main, 10, 10, 80, 30, S("'Bread'"), 3650, 5, 0);
  ASSERT_TRUE(push);
  EXPECT_EQ(WsGetWindowText(push), "Bread");
  EXPECT_EQ(Style(push) & BS_TYPEMASK, BS_PUSHBUTTON);  // no colour slot to keep 5 in
  EXPECT_TRUE(Style(push) & WS_TABSTOP);
  InstallColours();
  Hwnd drawn = ButtonCreate(main, 100, 10, 80, 30, S("Milk"), 3651, 5, 0);
  EXPECT_EQ(Style(drawn) & BS_TYPEMASK, BS_OWNERDRAW);
  // A colour slot alone is not enough: without a colour the button stays a plain one.
  Hwnd uncoloured = ButtonCreate(main, 100, 50, 80, 30, S("Milk"), 3652, -1, 0);
  EXPECT_EQ(Style(uncoloured) & BS_TYPEMASK, BS_PUSHBUTTON);

  // A picture made for the test: a screenshot is a PNG file.
  char tmpl[] = "/tmp/tl_ui_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  std::string dir = tmpl, err;
  ASSERT_TRUE(WsSaveScreenshot(dir + "/Apple.png", &err)) << err;
  // The toolkit takes paths in its own form, so the host path is converted first.
  std::string runtime_path = FsFromHost(dir + "/Apple.png");
  Hwnd pic = ButtonCreate(main, 10, 100, 80, 80, S(runtime_path), 3653, -1, kButtonPicture);
  EXPECT_TRUE(Style(pic) & BS_BITMAP);
  EXPECT_NE(WsSendMessage(pic, BM_GETIMAGE), 0);
  Hwnd missing =
      ButtonCreate(main, 100, 100, 80, 80, S(runtime_path + "x"), 3654, -1, kButtonPicture);
  ASSERT_TRUE(missing);  // a button without image
  EXPECT_EQ(WsSendMessage(missing, BM_GETIMAGE), 0);

  // Captions tried as pictures of the current folder, plain names only.
  std::string old = FsCurrentFolder();
  ASSERT_EQ(FsChangeFolder(FsFromHost(dir)), 0);
  // Only with this setting is a caption tried as a picture, even though kButtonPicture is not
  // passed below.
  SysIntSet(kSysSysCompat, kSysCompatPictures);
  // The name is found without its extension and in another case, and the window text becomes the
  // real file name. The picture also wins over colour 2.
  Hwnd named = ButtonCreate(main, 200, 100, 80, 80, S("'apple'"), 3655, 2, 0);
  EXPECT_TRUE(Style(named) & BS_BITMAP);
  EXPECT_EQ(WsGetWindowText(named), "Apple.png");
  // In turn: a path through the parent folder, a subfolder, a wildcard, a leading dot, and a plain
  // name with no such file.
  const char* unsafe[] = {"..\\tmp\\Apple", "sub/Apple", "App*", ".Apple", "Pear"};
  for (const char* u : unsafe) {
    Hwnd b = ButtonCreate(main, 300, 100, 80, 80, S(u), 3656, -1, 0);
    EXPECT_FALSE(Style(b) & BS_BITMAP) << u;
    WsDestroyWindow(b);
  }
  // The setting and the folder are put back before the temporary folder is deleted, so the current
  // folder does not vanish.
  SysIntSet(kSysSysCompat, 0);
  FsChangeFolder(old);
  ::unlink((dir + "/Apple.png").c_str());
  ::rmdir(dir.c_str());
  // Without a parent window no button is made and the result is 0.
  EXPECT_EQ(ButtonCreate(0, 0, 0, 10, 10, S("x"), 1, -1, 0), 0u);
}

TEST_F(Buttons, TextBoxFlags) {
  Hwnd main = ScreenWindow("main");
  FontPush(20, 10, 0, S("Courier New"));
  const uint32_t base = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  struct Case {
    uint16_t flags;
    const char* cls;
    uint32_t style;
  };
  // Every flag is tried alone. The check box is the one case that changes the window class as well
  // as the style.
  const Case cases[] = {
      {0, "EDIT", base},
      {kTextMultiLine, "EDIT",
       base | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN | WS_VSCROLL |
           WS_HSCROLL},
      {kTextDigits, "EDIT", base | ES_NUMBER | ES_RIGHT},
      {kTextDisabled, "EDIT", base | WS_DISABLED},
      {kTextCheckBox, "BUTTON", base | BS_CHECKBOX},
      {kTextKeepFont, "EDIT", base},
  };
  int id = 100;
  for (const Case& c : cases) {
    Hwnd t = TextBoxCreate(main, 10, 10, 100, 24, ++id, c.flags);
    ASSERT_TRUE(t) << c.flags;
    EXPECT_EQ(WsGetClassName(t), c.cls) << c.flags;
    // Visibility is masked out on both sides, so this comparison says nothing about it.
    EXPECT_EQ(Style(t) & ~WS_VISIBLE, c.style & ~WS_VISIBLE) << c.flags;
    EXPECT_EQ(WsGetWindowLong(t, GWL_EXSTYLE), WS_EX_CLIENTEDGE) << c.flags;
    // With kTextKeepFont the box is never sent a font and reports 0; the others get the font
    // pushed above.
    FontId want = (c.flags & kTextKeepFont) ? 0 : FontCurrent();
    EXPECT_EQ(FontId(WsSendMessage(t, WM_GETFONT)), want) << c.flags;
  }
}

TEST_F(Buttons, StatusBarPieces) {
  Hwnd main = ScreenWindow("main", WS_VISIBLE, 600, 400);
  FontPush(20, 10, 0, S("Courier New"));
  Rect c = WsGetClientRect(main);
  // With cells of 10 x 20 pixels the index button is 6 cells wide and one high, on the bottom
  // edge, and the status text takes the rest of the width.
  ASSERT_EQ(StatusBar(main, kBarIndexButton | kBarStatusText), 0);
  Hwnd index = WsGetDlgItem(main, 3101), text = WsGetDlgItem(main, 1481);
  ASSERT_TRUE(index && text);
  // The left text is created only when its flag is given.
  EXPECT_EQ(WsGetDlgItem(main, 1480), 0u);
  auto at = [&](Hwnd w) {
    return WsScreenToClient(main, Point{WsGetWindowRect(w).left, WsGetWindowRect(w).top});
  };
  EXPECT_EQ(at(index).x, 0);
  EXPECT_EQ(at(index).y, c.bottom - 20);
  EXPECT_EQ(WsGetWindowRect(index).Width(), 60);
  EXPECT_EQ(WsGetWindowRect(index).Height(), 20);
  EXPECT_EQ(at(text).x, 60);
  EXPECT_EQ(WsGetWindowRect(text).Width(), c.right - 60);
  EXPECT_FALSE(WsIsWindowEnabled(text));

  Hwnd other = ScreenWindow("other", WS_VISIBLE, 600, 400);
  ASSERT_EQ(StatusBar(other, kBarLeftText | kBarStatusText), 0);
  Hwnd left = WsGetDlgItem(other, 1480);
  ASSERT_TRUE(left);
  // Only x is compared here, so the 0 passed for y does not matter.
  EXPECT_EQ(WsScreenToClient(other, Point{WsGetWindowRect(left).left, 0}).x, 1);
  EXPECT_EQ(WsGetWindowRect(left).Width(), 70);
  EXPECT_EQ(WsScreenToClient(other, Point{WsGetWindowRect(WsGetDlgItem(other, 1481)).left, 0}).x,
            70);
  // A missing parent is reported as an error code, not ignored.
  EXPECT_EQ(StatusBar(0, kBarLeftText), WindowsControlError);
}

TEST_F(Buttons, ButtonBarWidthsPositionsAndShownButtons) {
  Hwnd main = ScreenWindow("main", WS_VISIBLE, 600, 400);
  int W = WsGetClientRect(main).Width();
  // The two lists run in parallel: the fifth command, SVE, has the fifth caption, Save, and the id
  // 3000 + 5.
  DynString cmds = S("NEW,TOP,PRV,NXT,SVE"), caps = S("New,Top,Prev,Next,Save");
  struct Case {
    uint16_t flags;
    const char* shown;
    std::vector<int> ids;
    int width;
    int first_x;
    bool column;
  };
  // Normally the shown buttons share the full width. Flag 4 keeps the width that all five would
  // have and centres the shown ones, flag 8 uses 60 pixels and centres too, and 16 stacks them.
  // Ids follow the place in the command list, so "2,4" gives 3002 and 3004 and not 3001 and 3002.
  const Case cases[] = {
      {0, "", {3001, 3002, 3003, 3004, 3005}, W / 5, 2, false},
      {0, "2,4", {3002, 3004}, W / 2, 2, false},
      {4, "2,4", {3002, 3004}, W / 5, (W - 2 * (W / 5)) / 2, false},
      {8, "", {3001, 3002, 3003, 3004, 3005}, 60, (W - 5 * 60) / 2, false},
      {16, "1,5", {3001, 3005}, W / 2, 2, true},
  };
  for (const Case& c : cases) {
    // All cases use the same window, so the buttons of the previous case must go first; a leftover
    // would be taken for a shown one.
    for (int id = 3001; id <= 3005; id++)
      if (Hwnd b = WsGetDlgItem(main, id)) WsDestroyWindow(b);
    ASSERT_EQ(ButtonBar(main, c.flags, cmds, caps, StrFromZ(c.shown), 10, 30), 0);
    int x = c.first_x, y = 10;
    for (int id = 3001; id <= 3005; id++) {
      Hwnd b = WsGetDlgItem(main, id);
      bool want = std::find(c.ids.begin(), c.ids.end(), id) != c.ids.end();
      ASSERT_EQ(b != 0, want) << "flags " << c.flags << " id " << id;
      // A button that is not shown leaves no gap: x and y move on only after one that exists.
      if (!b) continue;
      Point at = WsScreenToClient(main, Point{WsGetWindowRect(b).left, WsGetWindowRect(b).top});
      EXPECT_EQ(at.x, x) << "flags " << c.flags << " id " << id;
      EXPECT_EQ(at.y, y) << "flags " << c.flags << " id " << id;
      EXPECT_EQ(WsGetWindowRect(b).Width(), c.width);
      (c.column ? y : x) += c.column ? 30 : c.width;
    }
  }
  // The last case showed only buttons 1 and 5, and the second of them still has the fifth caption.
  EXPECT_EQ(WsGetWindowText(WsGetDlgItem(main, 3005)), "Save");
}

TEST_F(Buttons, ConfirmButtonOnce) {
  Hwnd main = ScreenWindow("main", WS_VISIBLE, 600, 400);
  FontPush(20, 10, 0, S("Courier New"));
  ASSERT_EQ(ConfirmButton(main), 0);
  Hwnd ok = WsGetDlgItem(main, 3100);
  ASSERT_TRUE(ok);
  EXPECT_EQ(WsGetWindowText(ok), "Ok");
  Rect c = WsGetClientRect(main), r = WsGetWindowRect(ok);
  Point at = WsScreenToClient(main, Point{r.left, r.top});
  EXPECT_EQ(at.x, c.right - 140);
  EXPECT_EQ(at.y + r.Height(), c.bottom - 10);
  EXPECT_EQ(r.Width(), 120);
  EXPECT_EQ(r.Height(), 20);
  // A second call succeeds but must not add another button.
  ASSERT_EQ(ConfirmButton(main), 0);
  int oks = 0;
  // The children are counted because a lookup by id returns one window even if there are two.
  for (Hwnd k : WsChildren(main)) oks += WsGetDlgCtrlID(k) == 3100;
  EXPECT_EQ(oks, 1);
}

TEST_F(Buttons, ScreenshotOfAButtonGridWithAStatusBar) {
  InstallColours();
  FontPush(-1, -1, 0, S("Courier New"));
  Hwnd main = ScreenWindow("Tillora - button grid", WS_VISIBLE, 820, 560);
  // Twelve items in four columns make three rows. Those without an option of their own, such as
  // Bread and Tea, take the list colour 6.
  ASSERT_EQ(ButtonGrid(main, 4, 180, 70,
                       S("/#6,Bread,Milk/#5,Butter,Cheese/#9,Apples/#2,Pears/#2,Coffee/#7,Tea,"
                         "'Olive oil'/#4,Eggs,Water/#1,Juice/#3"),
                       3650, kPanelSpreadColumns),
            0);
  ASSERT_EQ(StatusBar(main, kBarIndexButton | kBarStatusText), 0);
  WsSetWindowText(WsGetDlgItem(main, 1481), "12 items - page 1 of 1");
  // The focus goes to Milk, so the picture also shows a focused button.
  WsSetFocus(WsGetDlgItem(main, 3651));
  WsRender();
  // This picture is left in the build folder to be looked at.
  std::string path = std::string(TL_BINARY_DIR) + "/ui_button_grid.png", err;
  ASSERT_TRUE(WsSaveScreenshot(path, &err)) << err;
  // Milk is the second item, id 3651, and its colour 5 is entry 5 of the fixture's table.
  EXPECT_EQ(Sample(WsGetDlgItem(main, 3651)), Rgb(224, 224, 255));
}

}  // namespace
}  // namespace uitest
}  // namespace tl
