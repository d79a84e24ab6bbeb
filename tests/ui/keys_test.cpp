// Key codes, both key maps, control events, and the window procedures that
// raise events: fields (with the scanner mode), check boxes, lists and
// screen windows.
#include <string>
#include <vector>

#include "ui/buttons.h"
#include "ui_fixture.h"

namespace tl {
namespace uitest {
namespace {

using Keys = UiTest;

// F1 to F11 count up from 11: F4 is three keys on and gives 14, F11 gives 21. F12 breaks the run,
// because 22 is already the code of Up. It gets 4, the code that letters, Left, Right, End and
// Space share.
TEST_F(Keys, KeyCodes) {
  const std::pair<uint32_t, uint16_t> cases[] = {
      {VK_RETURN, 0}, {VK_TAB, 9}, {VK_ESCAPE, 3}, {VK_F1, 11},   {VK_F1 + 3, 14}, {VK_F1 + 10, 21},
      {VK_F12, 4},    {VK_UP, 22}, {VK_PRIOR, 23}, {VK_DOWN, 28}, {VK_NEXT, 29},   {VK_LEFT, 4},
      {VK_RIGHT, 4},  {VK_END, 4}, {'A', 4},       {239, 6},      {VK_SPACE, 4}};
  for (auto [vk, code] : cases) EXPECT_EQ(KeyCode(vk), code) << "vk " << vk;
}

TEST_F(Keys, BothKeyMapsAgainstTheirTable) {
  // A button event keeps 25 in its low byte and the button number in its high byte. Button 12 is
  // 25 + 12 * 256 = 3097.
  constexpr uint16_t B = 256;  // button n is 25 + 256 * n
  struct Row {
    uint16_t code, map0, map1;
  };
  // The two maps differ at codes 13, 14 and 21 only. In map 1 code 14 has no event at all, and
  // code 21 gives button 15 where map 0 gives button 16.
  const Row rows[] = {{0, 1, 1},
                      {9, 1, 1},
                      {3, 21, 21},
                      {8, 2, 2},
                      {11, 19, 19},
                      {12, 20, 20},
                      {13, 25 + 13 * B, 25 + 15 * B},
                      {14, 25 + 12 * B, 0},
                      {15, 25 + 17 * B, 25 + 17 * B},
                      {16, 25 + 7 * B, 25 + 7 * B},
                      {17, 25 + 14 * B, 25 + 14 * B},
                      {18, 25 + 10 * B, 25 + 10 * B},
                      {19, 25 + 9 * B, 25 + 9 * B},
                      {20, 25 + 16 * B, 25 + 16 * B},
                      {21, 25 + 16 * B, 25 + 15 * B},
                      {22, 32, 32},
                      {23, 25 + 3 * B, 25 + 3 * B},
                      {28, 31, 31},
                      {29, 25 + 5 * B, 25 + 5 * B},
                      {32, 22, 22}};
  // The loop walks through the gaps between the rows too, and one code past the last row. A code
  // without a row, such as 4 or 33, must give 0 in both maps, so a stray entry fails here as well.
  for (uint16_t code = 0; code <= 33; code++) {
    uint16_t want0 = 0, want1 = 0;
    for (const Row& r : rows)
      if (r.code == code) want0 = r.map0, want1 = r.map1;
    EXPECT_EQ(KeyMapEvent(0, code), want0) << "code " << code;
    EXPECT_EQ(KeyMapEvent(1, code), want1) << "code " << code;
  }
  // KeyEvent takes no map argument; it picks the map from kSysKeyMap on each call, so a change of
  // the setting shows at once.
  SysIntSet(kSysKeyMap, 1);
  EXPECT_EQ(KeyEvent(14), 0);  // F4 in map 1
  EXPECT_EQ(KeyEvent(29), 25 + 5 * B);
  SysIntSet(kSysKeyMap, 2);
  EXPECT_EQ(KeyEvent(0), 0);  // no such map
  SysIntSet(kSysKeyMap, 0);
  EXPECT_EQ(KeyEvent(14), 25 + 12 * B);
  // A code far beyond the table must give 0 rather than read past a map, just as an unknown map
  // number does above.
  EXPECT_EQ(KeyEvent(1000), 0);
}

TEST_F(Keys, ControlIdentifiersAsEvents) {
  // The rows sit on the edges of the identifier ranges. The second part of an event is the
  // distance from the start of its range: 1699 - 1500 = 199, 3649 - 3600 = 49. The next
  // identifier, 3650, starts again at 0 under event 44. Identifiers outside the ranges, such as
  // 3021 or 42, give 0, which means no event.
  const std::pair<int, uint16_t> cases[] = {{1500, EventMake(16, 0)},
                                            {1699, EventMake(16, 199)},
                                            {1700, EventMake(15, 0)},
                                            {1949, EventMake(15, 249)},
                                            {3000, EventMake(25, 0)},
                                            {3020, EventMake(25, 20)},
                                            {3021, 0},
                                            {3100, EventMake(25, 100)},
                                            {3101, EventMake(25, 101)},
                                            {3600, EventMake(43, 0)},
                                            {3649, EventMake(43, 49)},
                                            {3650, EventMake(44, 0)},
                                            {3709, EventMake(44, 59)},
                                            {1999, 0},
                                            {2001, 0},
                                            {42, 0}};
  for (auto [id, ev] : cases) EXPECT_EQ(ControlEvent(id), ev) << "id " << id;
}

// ---- Field controls -------------------------------------------------------------

// What reached the edit control itself after the field procedure.
std::vector<std::pair<uint32_t, uintptr_t>>& Reached() {
  // Recorder is a plain window procedure without an object to write to, so the list is a static
  // shared with the tests. It outlives each test, which is why SetUp clears it.
  static std::vector<std::pair<uint32_t, uintptr_t>> r;
  return r;
}
// The edit's own procedure, as returned by WsSubclass. Recorder must hand every message on to it,
// or the edit would stop working as a control.
WndProc g_edit_proc = nullptr;
// Sits between the field procedure and the edit, so it sees only what the field procedure lets
// through. It notes four kinds of message, to keep painting and other traffic out of the tests'
// counts, and forwards them all.
intptr_t Recorder(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == WM_KEYDOWN || msg == WM_SETFOCUS || msg == WM_CHAR || msg == kMsgScanField)
    Reached().push_back({msg, wp});
  return WsCallWindowProc(g_edit_proc, w, msg, wp, lp);
}

class Fields : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Reached().clear();
    main_ = ScreenWindow("main");
    edit_ = WsCreateWindow(0, "EDIT", "abc", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 200, 24,
                           main_, 2000);
    // Recorder has to go in before SubclassControl. The field procedure then lies on top of it and
    // swallowed keys never get this far. In the other order Recorder would see each key first and
    // KeyReached would be true for all of them.
    g_edit_proc = WsSubclass(edit_, Recorder);
    ASSERT_EQ(SubclassControl(edit_, kSubclassField), 0);
    WsSetFocus(edit_);
    // Puts the caret behind "abc", at position 3, so that a Left that gets through shows as a move
    // to 2.
    WsSendMessage(edit_, EM_SETSEL, 3, 3);
    // Setting the focus has already raised an event and reached Recorder, so both lists are
    // emptied again for the tests.
    Events().clear();
    Reached().clear();
  }
  bool KeyReached(uint32_t vk) {
    for (auto [m, wp] : Reached())
      if (m == WM_KEYDOWN && wp == vk) return true;
    return false;
  }
  Hwnd main_ = 0, edit_ = 0;
};

TEST_F(Fields, KeysBecomeEventsAndOnlyCodeFourReachesTheControl) {
  // One key press and its whole effect: the code left in kSysLastKey, the event raised through map
  // 0, and whether the edit gets the key. Down becomes code 28, which the map turns into event 31.
  // End alone is code 4 and goes to the edit, while Ctrl+End is code 32 and becomes event 22.
  struct Case {
    uint32_t modifier;  // 0: none
    uint32_t vk;
    int16_t last_key;
    uint16_t event;  // 0: none
    bool reaches;
  };
  const Case cases[] = {{VK_SHIFT, VK_TAB, 8, 2, false},
                        {VK_CONTROL, VK_TAB, 9, 1, false},
                        {0, VK_TAB, 9, 1, false},
                        {0, VK_RETURN, 0, 1, false},
                        {VK_CONTROL, VK_END, 32, 22, false},
                        {0, VK_END, 4, 0, true},
                        {0, VK_DOWN, 28, 31, false},
                        {0, VK_NEXT, 29, 25 + 5 * 256, false},
                        {0, VK_F1 + 3, 14, 25 + 12 * 256, false},
                        {0, VK_LEFT, 4, 0, true},
                        {0, VK_ESCAPE, 3, 21, false}};
  for (const Case& c : cases) {
    Events().clear();
    Reached().clear();
    if (c.modifier)
      KeyWith(c.modifier, c.vk);
    else
      Key(c.vk);
    Drain();
    EXPECT_EQ(SysInt(kSysLastKey), c.last_key) << "vk " << c.vk;
    // For a key without an event the list stays empty, so the comparison also fails if the key
    // raises something unexpected.
    std::vector<uint16_t> want;
    if (c.event) want.push_back(c.event);
    EXPECT_EQ(Codes(), want) << "vk " << c.vk;
    EXPECT_EQ(KeyReached(c.vk), c.reaches) << "vk " << c.vk;
    if (c.event) {
      EXPECT_EQ(Events()[0].source, edit_);
    }
  }
  // Left reached the edit: its caret moved.
  int start = -1;
  // EM_GETSEL writes the start of the selection through the pointer in its first parameter. End
  // left the caret at 3 and the one Left that got through moved it to 2.
  WsSendMessage(edit_, EM_GETSEL, reinterpret_cast<uintptr_t>(&start), 0);
  EXPECT_EQ(start, 2);
  EXPECT_FALSE(FieldScanState().shift || FieldScanState().ctrl);  // key ups cleared them
}

// Having no event is not what lets a key through. F4 is still recorded as code 14, map 1 gives 0
// for it, and the edit must not see it; only code 4 is passed on.
TEST_F(Fields, F4InKeyMapOneRaisesNothingAndIsSwallowed) {
  SysIntSet(kSysKeyMap, 1);
  Key(VK_F1 + 3);
  Drain();
  EXPECT_EQ(SysInt(kSysLastKey), 14);
  EXPECT_TRUE(Events().empty());
  EXPECT_FALSE(KeyReached(VK_F1 + 3));
}

TEST_F(Fields, FocusEventsAndARefusedFocus) {
  Hwnd other = WsCreateWindow(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 50, 200, 24, main_, 2001);
  // The second edit is not subclassed, so moving the focus raises just the event of the field that
  // loses it.
  WsSetFocus(other);
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{kEvFocusOut}));
  Events().clear();
  Reached().clear();
  WsSetFocus(edit_);
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{kEvFocusIn}));
  EXPECT_EQ(Reached().size(), 1u);  // the edit saw its focus
  WsSetFocus(other);
  // Refuses the focus when the field asks on gaining it and answers 0 to other events. It is
  // installed while the focus is elsewhere, so the next WsSetFocus meets the refusal.
  Answer() = [](Hwnd, uint16_t e) -> uint16_t { return e == kEvFocusIn ? kRefuseFocus : 0; };
  Reached().clear();
  WsSetFocus(edit_);
  EXPECT_TRUE(Reached().empty());  // refused: the edit never heard of it

  Events().clear();
  // The scan message is turned into an event and stops there; Recorder would have noted it had it
  // been passed on.
  WsSendMessage(edit_, kMsgScanField);
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{EventMake(kEvScanMessage, 0)}));
  EXPECT_TRUE(Reached().empty());
}

TEST_F(Fields, ScannerCodeArrivesAsEventAndStackItemAndInTheField) {
  static std::string seen;
  seen.clear();
  Answer() = [](Hwnd, uint16_t e) -> uint16_t {
    // Reads the stack while the event is being handled, which proves that the code is pushed
    // before the event is raised and not after it.
    if (e == kEvScanReady) seen = std::string(StrView(EnvTop(kEnvSecScanQueue)));
    return 0;
  };
  WsSetWindowText(edit_, "");
  // Ctrl+], the digits, Enter: as a keyboard-wedge scanner types them.
  KeyWith(VK_CONTROL, VK_OEM_6);
  // The virtual key codes of the digits equal their ASCII characters, so each character can be
  // injected as a key, down and then up.
  for (char c : std::string("4006381333931")) {
    WsInjectKey(uint32_t(c), true);
    WsInjectKey(uint32_t(c), false);
  }
  Key(VK_RETURN);
  Drain();
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{kEvScanReady}));  // no event 1 for the Enter
  EXPECT_EQ(seen, "4006381333931");
  // The handler only looked at the item. Nothing else takes it off, so it is still on the stack
  // after the event.
  EXPECT_EQ(EnvCount(kEnvSecScanQueue), 1);
  EXPECT_EQ(WsGetWindowText(edit_), "4006381333931");
  EXPECT_FALSE(FieldScanState().scanning);
  EXPECT_EQ(FieldScanState().length, 0);

  // Enter after the scan is an ordinary key again.
  Events().clear();
  Key(VK_RETURN);
  Drain();
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{kEvNext}));
}

TEST_F(Fields, OverlongScanKeepsItsFirstNineteenCharacters) {
  // 29 is the control character that Ctrl+] produces (']' is 93, less 64), so this starts the
  // scanner mode without any key messages.
  WsInjectChar(29);
  std::string code = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (char c : code) WsInjectChar(uint8_t(c));
  EXPECT_FALSE(Drain());
  EXPECT_TRUE(FieldScanState().scanning);
  EXPECT_EQ(FieldScanState().length, kScanMax);
  WsInjectChar(13);
  Drain();
  // Of the 36 characters the first 19, A to S, are kept. The rest are dropped without ending the
  // scan, and the Enter still raises exactly one event.
  EXPECT_EQ(std::string(StrView(EnvTop(kEnvSecScanQueue))), code.substr(0, 19));
  EXPECT_EQ(Of(kEvScanReady).size(), 1u);
}

TEST_F(Fields, SubclassingRules) {
  WndProc field = reinterpret_cast<WndProc>(uintptr_t(WsGetWindowLong(edit_, GWLP_WNDPROC)));
  EXPECT_EQ(SubclassControl(edit_, 4), BADINPUTDATA);
  EXPECT_EQ(SubclassControl(0, kSubclassList), WindowsControlError);
  Hwnd plain = WsCreateWindow(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 90, 50, 24, main_, 2002);
  WndProc own = reinterpret_cast<WndProc>(uintptr_t(WsGetWindowLong(plain, GWLP_WNDPROC)));
  // With this flag set the call reports success but leaves the window procedure as it was, so
  // callers need no special case.
  SysIntSet(kSysCompat, kCompatNoSubclass);
  EXPECT_EQ(SubclassControl(plain, kSubclassField), 0);
  EXPECT_EQ(reinterpret_cast<WndProc>(uintptr_t(WsGetWindowLong(plain, GWLP_WNDPROC))), own);
  SysIntSet(kSysCompat, 0);
  // Switching kinds keeps the control's own procedure underneath.
  ASSERT_EQ(SubclassControl(edit_, kSubclassList), 0);
  ASSERT_EQ(SubclassControl(edit_, kSubclassField), 0);
  EXPECT_EQ(reinterpret_cast<WndProc>(uintptr_t(WsGetWindowLong(edit_, GWLP_WNDPROC))), field);
  // The key gets to Recorder only if both switches kept the procedure saved by the first
  // subclassing. Had a switch saved the list or field procedure in its place, the chain would no
  // longer lead down to the edit.
  Reached().clear();
  Key(VK_LEFT);
  Drain();
  EXPECT_TRUE(KeyReached(VK_LEFT));
}

// ---- Check boxes and lists ----------------------------------------------------------

using Checks = UiTest;

TEST_F(Checks, SpaceAndClicksToggleWithTheLogicalWord) {
  Hwnd main = ScreenWindow("main");
  Hwnd box = TextBoxCreate(main, 10, 10, 60, 24, 2000, kTextCheckBox);
  ASSERT_TRUE(box);
  ASSERT_EQ(SubclassControl(box, kSubclassCheck), 0);
  WsSetFocus(box);
  Key(VK_SPACE);
  Drain();
  EXPECT_EQ(WsSendMessage(box, BM_GETCHECK), BST_CHECKED);
  EXPECT_EQ(WsGetWindowText(box), "Y");  // first letter of YES
  ClickOn(box);
  Drain();
  EXPECT_EQ(WsSendMessage(box, BM_GETCHECK), BST_UNCHECKED);
  EXPECT_EQ(WsGetWindowText(box), "");
  ClickOn(box);
  Drain();
  EXPECT_EQ(WsGetWindowText(box), "Y");

  // A language module's words.
  std::string item =
      std::string(".,'0123456789.-D',' NS','  ,NO,SI'") + '\0' + kBuiltinDateParams + '\0' + ' ';
  ASSERT_EQ(EnvSet(kEnvSecSystem, kEnvItemLocale, S(item)), 0);
  // The box is checked at this point: the first toggle clears it and the second checks it again,
  // this time with the new word.
  EXPECT_EQ(CheckToggle(box), 0);
  EXPECT_EQ(CheckToggle(box), 0);
  EXPECT_EQ(WsGetWindowText(box), "S");
  EXPECT_EQ(CheckToggle(0), WindowsControlError);
}

TEST_F(Checks, EnterTabEscAndFocusOutRaiseEvents) {
  Hwnd main = ScreenWindow("main");
  Hwnd box = TextBoxCreate(main, 10, 10, 60, 24, 2000, kTextCheckBox);
  Hwnd edit = TextBoxCreate(main, 10, 50, 60, 24, 2001, 0);
  SubclassControl(box, kSubclassCheck);
  WsSetFocus(box);
  Events().clear();
  Key(VK_RETURN);
  Key(VK_TAB);
  KeyWith(VK_SHIFT, VK_TAB);
  Key(VK_ESCAPE);
  Drain();
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{kEvNext, kEvNext, 2, kEvCancel}));
  EXPECT_EQ(SysInt(kSysLastKey), kKeyEsc);
  EXPECT_EQ(WsSendMessage(box, BM_GETCHECK), BST_UNCHECKED);  // none of them toggles
  Events().clear();
  WsSetFocus(edit);
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{kEvFocusOut}));
}

TEST_F(Checks, ListEnterIsTheOkCommandAndEscCancels) {
  Hwnd main = ScreenWindow("main");
  Hwnd list = WsCreateWindow(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY, 10,
                             10, 200, 100, main, 3350);
  WsSendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<intptr_t>("one"));
  ASSERT_EQ(SubclassControl(list, kSubclassList), 0);
  WsSetFocus(list);
  Events().clear();
  Key(VK_RETURN);
  Key(VK_ESCAPE);
  Drain();
  // Enter arrives as the command of an OK button: 100 is the number that ControlEvent gives
  // identifier 3100. It goes through the parent window, whereas Esc is raised by the list itself.
  ASSERT_EQ(Codes(), (std::vector<uint16_t>{EventMake(kEvButton, 100), kEvCancel}));
  EXPECT_EQ(Events()[0].source, main);  // the command came through the window
  EXPECT_EQ(Events()[1].source, list);
}

// ---- Screen windows -----------------------------------------------------------------

using Screens = UiTest;

TEST_F(Screens, ClicksAndPrivateMessagesBecomeEvents) {
  Hwnd main = ScreenWindow("main");
  const int ids[] = {3005, 3653, 1702, 3100, 42};
  int x = 10;
  for (int id : ids) {
    // Buttons 60 wide at steps of 70 do not overlap, so each click lands on the one meant.
    WsCreateWindow(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE, x, 10, 60, 30, main, id);
    x += 70;
  }
  Hwnd edit = TextBoxCreate(main, 10, 100, 100, 24, 2000, 0);
  Events().clear();
  for (int id : ids) ClickOn(WsGetDlgItem(main, id));
  WsSetFocus(edit);
  WsInjectChar('x');  // EN_CHANGE: a notification, not a click
  WsPostMessage(main, kMsgFieldEvent, 7);
  Drain();
  std::vector<uint16_t> got;
  for (uint16_t c : Codes())
    if (c != kEvFocusIn) got.push_back(c);
  // Identifier 3653 becomes event 44 with 3 (3653 - 3650) and 1702 event 15 with 2. Button 42
  // belongs to no range and raises nothing, and the posted 7 comes back as the number of event 23.
  EXPECT_EQ(got, (std::vector<uint16_t>{EventMake(25, 5), EventMake(44, 3), EventMake(15, 2),
                                        EventMake(25, 100), EventMake(23, 7)}));
}

TEST_F(Screens, TabAndEscOnAFocusedButtonActAsInAField) {
  // Answering the close request with 1 lets the window go, which the last check of this test
  // relies on.
  Answer() = [](Hwnd, uint16_t e) -> uint16_t { return EventOf(e) == kEvCloseRequest ? 1 : 0; };
  Hwnd main = ScreenWindow("main");
  Hwnd b1 = WsCreateWindow(0, "BUTTON", "a", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 60, 30,
                           main, 3005);
  ClickOn(b1);  // a touch gives the button the focus
  Drain();
  ASSERT_EQ(WsGetFocus(), b1);
  Events().clear();
  Key(VK_TAB);
  KeyWith(VK_SHIFT, VK_TAB);
  Key(VK_SPACE);  // still the button's own click
  Drain();
  ASSERT_EQ(Codes(), (std::vector<uint16_t>{kEvNext, 2, EventMake(25, 5)}));
  EXPECT_EQ(Events()[0].source, b1);
  EXPECT_EQ(Events()[1].source, b1);
  // Space came after Shift+Tab but is left to the button, so it does not change the last key.
  EXPECT_EQ(SysInt(kSysLastKey), kKeyShiftTab);
  Events().clear();
  Key(VK_ESCAPE);
  Drain();
  ASSERT_FALSE(Events().empty());
  EXPECT_EQ(Events()[0].code, kEvCloseRequest);
  EXPECT_EQ(Events()[0].source, main);
  EXPECT_FALSE(WsIsWindow(main));
}

TEST_F(Screens, SelectionWindowConfirmsListChoices) {
  Hwnd w = WindowCreate(S("Select"), S("pick"), WS_VISIBLE, 10, 10, 300, 200, SelectionWindowProc);
  Hwnd list = WsCreateWindow(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 10, 10, 200, 100,
                             w, 3350);
  WsSendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<intptr_t>("one"));
  Events().clear();
  WsSendMessage(w, WM_COMMAND, MakeWParam(3350, LBN_DBLCLK), intptr_t(list));
  // Cleared first, so that the 4 checked below can only come from the notification that follows.
  SysIntSet(kSysLastKey, 0);
  WsSendMessage(w, WM_COMMAND, MakeWParam(3350, 9), intptr_t(list));
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{EventMake(25, 100), kEvListConfirmed}));
  EXPECT_EQ(SysInt(kSysLastKey), 4);
  // A plain screen window ignores both notifications.
  Hwnd plain = ScreenWindow("plain");
  Events().clear();
  WsSendMessage(plain, WM_COMMAND, MakeWParam(3350, LBN_DBLCLK), 0);
  WsSendMessage(plain, WM_COMMAND, MakeWParam(3350, 9), 0);
  EXPECT_TRUE(Events().empty());
}

TEST_F(Keys, FieldControlStyles) {
  const uint32_t base = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
  struct Case {
    char type;
    bool editable, read_only;
    uint32_t style;
    char shown;
  };
  const Case cases[] = {
      {'A', true, false, base, 'A'},
      {'P', true, false, base | ES_PASSWORD, 'A'},
      {'P', false, false, base | ES_READONLY, 'P'},
      {'N', true, false, base | ES_RIGHT, 'N'},
      {'2', true, false, base | ES_RIGHT, '2'},
      {'L', true, false, base | 2 | ES_RIGHT, 'L'},
      {'L', true, true, base | 2 | ES_READONLY, 'L'},
      {'D', true, false, base, 'D'},
      {'N', false, false, base | ES_READONLY, 'N'},
      {'A', true, true, base | ES_READONLY, 'A'},
  };
  for (const Case& c : cases) {
    // Starts at 0, which no case expects, so a call that leaves the type unset fails. An editable
    // P is shown as A with the password style; one that is not editable stays P and is read-only.
    char shown = 0;
    EXPECT_EQ(FieldControlStyle(c.type, c.editable, c.read_only, &shown), c.style) << c.type;
    EXPECT_EQ(shown, c.shown) << c.type;
  }
}

}  // namespace
}  // namespace uitest
}  // namespace tl
