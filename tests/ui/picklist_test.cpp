// The pick list: button and list forms, highlight movement, Esc, clicks,
// its size and place, and what PickListClose may destroy.
#include "ui/picklist.h"

#include <set>
#include <string>

#include "ui/buttons.h"
#include "ui/font.h"
#include "ui_fixture.h"

namespace tl {
namespace uitest {
namespace {

class Pick : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    FontPush(20, 10, 0, S("Courier New"));
    main_ = ScreenWindow("main");
    Events().clear();
  }
  // After the choice the pop-up is still there, its owner disabled; closing
  // it gives the owner back the focus.
  void CloseAndCheckOwner() {
    EXPECT_TRUE(PickListWindow());
    EXPECT_FALSE(WsIsWindowEnabled(main_));
    PickListClose();
    EXPECT_EQ(PickListWindow(), 0u);
    EXPECT_TRUE(WsIsWindow(main_));
    EXPECT_TRUE(WsIsWindowEnabled(main_));
    EXPECT_EQ(WindowCurrent(), main_);
    EXPECT_EQ(WsGetFocus(), main_);
  }
  Hwnd main_ = 0;
};

TEST_F(Pick, NothingToChooseFromShowsNothing) {
  size_t before = WsTopLevelWindows().size();
  EXPECT_EQ(PickList(S(""), S("a,b"), kPickOwnWindow), kPickNothing);
  EXPECT_EQ(PickList(S("Title"), S(""), kPickOwnWindow), kPickNothing);
  EXPECT_EQ(PickList(StrError(145), S("a"), kPickOwnWindow), kPickNothing);
  EXPECT_EQ(WsTopLevelWindows().size(), before);
}

TEST_F(Pick, EnterWithoutHighlightKeepsItOpenDownThenEnterTakesTheLast) {
  Key(VK_RETURN);  // nothing highlighted: stays open
  Key(VK_DOWN);    // no highlight yet: the last button
  Key(VK_RETURN);
  EXPECT_EQ(PickList(S("Sizes"), S("Small,Medium,Large"), kPickOwnWindow), 3);
  EXPECT_EQ(SysInt(kSysStat), 3);
  Hwnd pop = PickListWindow();
  ASSERT_TRUE(pop);
  EXPECT_TRUE(WsSendMessage(WsGetDlgItem(pop, 1502), BM_GETSTATE) & BST_PUSHED);
  EXPECT_EQ(WsGetWindowText(pop), "Sizes");
  CloseAndCheckOwner();
}

TEST_F(Pick, HighlightWrapsBothWays) {
  struct Case {
    std::vector<uint32_t> keys;
    uint16_t result;
  };
  const Case cases[] = {
      {{VK_UP}, 1},             // no highlight: Up takes the first
      {{VK_UP, VK_UP}, 4},      // from the first back to the last
      {{VK_DOWN, VK_DOWN}, 1},  // from the last round to the first
      {{VK_UP, VK_DOWN, VK_DOWN, VK_UP}, 2},
  };
  for (const Case& c : cases) {
    for (uint32_t k : c.keys) Key(k);
    Key(VK_RETURN);
    EXPECT_EQ(PickList(S("Pick"), S("a,b,c,d"), kPickOwnWindow), c.result);
    PickListClose();
  }
}

TEST_F(Pick, EscCancelsAndCloseLeavesTheOwnerAlone) {
  Key(VK_DOWN);
  Key(VK_ESCAPE);
  EXPECT_EQ(PickList(S("Pick"), S("a,b,c"), kPickOwnWindow), 0);
  EXPECT_EQ(PickListWindow(), 0u);  // Esc closed it already
  EXPECT_TRUE(WsIsWindowEnabled(main_));
  PickListClose();  // must not take the window below with it
  EXPECT_TRUE(WsIsWindow(main_));
  EXPECT_EQ(WindowCurrent(), main_);
  EXPECT_EQ(WsGetFocus(), main_);
}

TEST_F(Pick, ClickingAButtonChoosesIt) {
  static Hwnd clicked = 0;
  clicked = 0;
  // The buttons exist only once the pop-up is open: click from inside its loop.
  WsSetTimer(0, 0, 1, [](Hwnd, uint32_t, uintptr_t id, uint64_t) {
    WsKillTimer(0, id);
    if (Hwnd pop = PickListWindow()) {
      clicked = WsGetDlgItem(pop, 1501);
      Rect r = WsGetWindowRect(clicked);
      WsInjectClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
  });
  WsAdvanceClock(5);
  EXPECT_EQ(PickList(S("Pick"), S("'one','two','three'"), kPickOwnWindow), 2);
  ASSERT_TRUE(clicked);
  EXPECT_EQ(WsGetWindowText(clicked), "two");  // quotes removed
  CloseAndCheckOwner();
}

TEST_F(Pick, ListFormChoosesTheCaretItem) {
  Key(VK_DOWN);  // selects the first line
  Key(VK_DOWN);
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_EQ(PickList(S("Printers"), S("'Ticket','Report','Label','Kitchen'"),
                     kPickOwnWindow | kPickListForm),
            3);
  Hwnd pop = PickListWindow();
  ASSERT_TRUE(pop);
  Hwnd list = WsGetDlgItem(pop, kPickListBox);
  ASSERT_TRUE(list);
  EXPECT_EQ(WsListBoxText(list, 0), "Ticket");
  EXPECT_EQ(WsSendMessage(list, LB_GETITEMHEIGHT), 17);
  // Columns: the largest of the longest item + 5, the title and 15; rows: the items.
  EXPECT_EQ(WsGetClientRect(pop).Width(), 15 * 10);
  EXPECT_EQ(WsGetClientRect(pop).Height(), 4 * 17);
  CloseAndCheckOwner();

  Key(VK_ESCAPE);
  EXPECT_EQ(PickList(S("Printers"), S("a,b"), kPickOwnWindow | kPickListForm), 0);
  EXPECT_EQ(PickListWindow(), 0u);
  EXPECT_TRUE(WsIsWindowEnabled(main_));
}

TEST_F(Pick, ListDoubleClickChoosesTheClickedItem) {
  WsSetTimer(0, 0, 1, [](Hwnd, uint32_t, uintptr_t id, uint64_t) {
    WsKillTimer(0, id);
    Hwnd list = WsGetDlgItem(PickListWindow(), kPickListBox);
    Rect r = WsGetWindowRect(list);
    int y = r.top + 2 + 17 + 8;  // the second line
    WsInjectClick(r.left + 20, y);
    WsInjectClick(r.left + 20, y);
  });
  WsAdvanceClock(5);
  EXPECT_EQ(PickList(S("Pick"), S("one,two,three"), kPickOwnWindow | kPickListForm), 2);
  PickListClose();
}

TEST_F(Pick, ButtonFormRowsHalveUntilTheyFitTheScreen) {
  // 30 items of 3 cells (20 pixels) each do not fit 768 pixels; 8 rows of
  // 4 columns do.
  std::string items;
  for (int i = 0; i < 30; i++) items += (i ? ",item" : "item") + std::to_string(i);
  // Read inside its loop, then closed with Esc.
  WsSetTimer(0, 0, 1, [](Hwnd, uint32_t, uintptr_t id, uint64_t) {
    WsKillTimer(0, id);
    Hwnd pop = PickListWindow();
    Rect c = WsGetClientRect(pop);
    EXPECT_EQ(c.Height(), 8 * 3 * 20);
    EXPECT_EQ(c.Width(), (6 + 5) * 4 * 10);  // "item29" + 5, doubled twice
    EXPECT_TRUE(WsGetDlgItem(pop, 1529));
    WsPostMessage(pop, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  WsAdvanceClock(5);
  EXPECT_EQ(PickList(S("Many"), S(items), kPickOwnWindow), 0);
}

// Many items: the buttons stand in the columns the pop-up was sized for, all
// inside it and readable, and the pop-up inside the screen.
TEST_F(Pick, ManyButtonsStayInTheirColumnsAndOnTheScreen) {
  struct Case {
    int count;
    const char* stem;
    int columns;
  } cases[] = {
      {60, "item", 8},                      // 8 columns of 8 rows fit 1024 x 768
      {60, "a rather long item name ", 8},  // too wide: the buttons shrink
      {200, "i", 32},
  };
  static const Case* current = nullptr;
  for (const Case& c : cases) {
    current = &c;
    std::string items;
    for (int i = 0; i < c.count; i++)
      items += (i ? "," : "") + std::string(c.stem) + std::to_string(i);
    WsSetTimer(0, 0, 1, [](Hwnd, uint32_t, uintptr_t id, uint64_t) {
      WsKillTimer(0, id);
      Hwnd pop = PickListWindow();
      ASSERT_TRUE(pop);
      Rect desk = WsWorkArea(), r = WsGetWindowRect(pop);
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= desk.right && r.bottom <= desk.bottom)
          << current->stem << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
      Rect client = WsGetClientRect(pop);
      std::set<int> lefts;
      for (int i = 0; i < current->count; i++) {
        Hwnd b = WsGetDlgItem(pop, kPickFirstButton + i);
        ASSERT_TRUE(b) << i;
        Rect br = WsGetWindowRect(b);
        Point at = WsScreenToClient(pop, Point{br.left, br.top});
        EXPECT_TRUE(at.x >= 0 && at.y >= 0 && at.x + br.Width() <= client.Width() &&
                    at.y + br.Height() <= client.Height())
            << current->stem << " button " << i;
        EXPECT_GE(br.Height(), 20) << "a readable button is at least a cell high";
        lefts.insert(br.left);
      }
      EXPECT_EQ(int(lefts.size()), current->columns) << current->stem;
      WsPostMessage(pop, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    WsAdvanceClock(5);
    EXPECT_EQ(PickList(S("Many"), S(items), kPickOwnWindow), 0) << c.stem;
  }
  // More items than identifiers: refused, nothing opens.
  std::string too_many;
  for (int i = 0; i <= kPickMaxButtons; i++) too_many += i ? ",x" : "x";
  size_t before = WsTopLevelWindows().size();
  EXPECT_EQ(PickList(S("Many"), S(too_many), kPickOwnWindow), kPickNothing);
  EXPECT_EQ(WsTopLevelWindows().size(), before);
  Key(VK_ESCAPE);  // the list form has no such limit
  EXPECT_EQ(PickList(S("Many"), S(too_many), kPickOwnWindow | kPickListForm), 0);
}

TEST_F(Pick, BesideTheFocusedControl) {
  Hwnd edit = TextBoxCreate(main_, 100, 40, 120, 24, 2000, 0);
  WsSetFocus(edit);
  Key(VK_UP);
  Key(VK_RETURN);
  EXPECT_EQ(PickList(S("Pick"), S("a,b"), kPickOwnWindow | kPickBesideFocus), 1);
  Rect pr = WsGetWindowRect(PickListWindow()), er = WsGetWindowRect(edit);
  EXPECT_EQ(pr.left, er.right);
  EXPECT_EQ(pr.top, er.top);
  PickListClose();
  // Without flag 4: down and right of the current window.
  Key(VK_UP);
  Key(VK_RETURN);
  EXPECT_EQ(PickList(S("Pick"), S("a,b"), kPickOwnWindow), 1);
  EXPECT_EQ(WsGetWindowRect(PickListWindow()).left, WsGetWindowRect(main_).left + 100);
  EXPECT_EQ(WsGetWindowRect(PickListWindow()).top, WsGetWindowRect(main_).top + 60);
  PickListClose();
}

}  // namespace
}  // namespace uitest
}  // namespace tl
