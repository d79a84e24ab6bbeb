// Screen definitions, screen windows and field capture in one process on the
// headless desktop: references and parameter names, the two sources and the
// compiler, the grid conversions, and captures driven by injected keys.
#include <cstring>

#include "core/list.h"
#include "screens_fixture.h"

namespace tl {
namespace scrtest {
namespace {

// ---- References and parameters ------------------------------------------------------

TEST_F(ScreensTest, ScreenReferencesNameTheirScreens) {
  // A reference reads as window, screen number, columns, rows, main file and extra. Without a name
  // after a semicolon, the screen is called by its window plus its number (TLMAIN and 2 give
  // TLMAIN2). Numbers left out are expected as 0, but a missing extra is 0xFFFF, so a written 0
  // stays distinct.
  struct Case {
    const char* ref;
    const char* window;
    const char* name;
    uint16_t number, columns, rows, file, extra;
  } cases[] = {
      {"TLMAIN,1,0,0,2,5", "TLMAIN", "TLMAIN1", 1, 0, 0, 2, 5},
      {"TLMAIN,2,80,23,1", "TLMAIN", "TLMAIN2", 2, 80, 23, 1, 0xFFFF},
      {"TLMAIN;MENU,3", "TLMAIN", "MENU", 3, 0, 0, 0, 0xFFFF},
  };
  for (const Case& c : cases) {
    ScreenRef r;
    ASSERT_EQ(ParseScreenRef(S(c.ref), &r), 0) << c.ref;
    EXPECT_STREQ(r.window, c.window);
    EXPECT_STREQ(r.name, c.name);
    EXPECT_EQ(r.number, c.number);
    EXPECT_EQ(r.columns, c.columns);
    EXPECT_EQ(r.rows, c.rows);
    EXPECT_EQ(r.main_file, c.file);
    EXPECT_EQ(r.extra, c.extra) << c.ref;
  }
  ScreenRef r;
  // A valid number does not make up for an empty window name.
  EXPECT_EQ(ParseScreenRef(S(",1"), &r), BADINPUTDATA);
}

TEST_F(ScreensTest, ParameterNumbersSelectNamesFromTheSevenLists) {
  // Most numbers give a plain name, but 67 gives a subscripted one, IK$(3), and 81 one without a
  // type suffix. Numbers that name nothing, 0 among them, give an empty text and no error.
  struct Case {
    int n;
    const char* name;
  } cases[] = {{13, "OPEN$"},    {17, "DOC$"},     {42, "BOUNDS$"}, {48, "MAXLIN%"},
               {51, "FD$"},      {60, "WINDOWS$"}, {92, "DOCNAME$"}, {109, "WR_EXP$"},
               {1, "MODULES$"},  {8, "MAX_IDS_ATTR%"}, {67, "IK$(3)"}, {81, "WD"},
               {10, ""},         {30, ""},         {0, ""}};
  for (const Case& c : cases) EXPECT_EQ(V(ParameterName(c.n)), c.name) << c.n;
  // _AUX prefixes the name with its item of section 9 item 8.
  ASSERT_EQ(EnvSet(kEnvSecDialog, 8, S("AA,BB")), 0);
  // The item is counted from 1: with 2, "AA,BB" yields the prefix BB.
  SysIntSet(kSysAux, 2);
  uint16_t m = StrMark();
  EXPECT_EQ(V(ParameterName(kParOpen)), "BB.OPEN$");
  StrRelease(m);
  // ... and a lookup falls back to the name without the prefix.
  EXPECT_EQ(V(ScreenParamIn(S("BB.OPEN$=\"x\":OPEN$=\"y\""), kParOpen, 0)), "x");
  EXPECT_EQ(V(ScreenParamIn(S("OPEN$=\"y\""), kParOpen, 0)), "y");
  StrRelease(m);
  // While this stays at 2, ParameterName goes on putting the prefix before its names, so it is set
  // back before the test ends.
  SysIntSet(kSysAux, 0);
}

TEST_F(ScreensTest, AParameterAbsentFromTheScreenFallsBackToItsGlobalVariable) {
  uint16_t m = StrMark();
  ASSERT_EQ(EvaluateStatement(S("OPEN$='articulos'")), 0);
  // The parameter is MAXLIN% but the variable is assigned as MAXLIN, and the lookup still finds it
  // and hands the number back as text.
  ASSERT_EQ(EvaluateStatement(S("MAXLIN=12")), 0);
  // IK$ gets a value so that the empty result for kParIk1 below shows a fallback that is not made,
  // and not merely a variable that is absent.
  ASSERT_EQ(EvaluateStatement(S("IK$='X'")), 0);
  DynString params = S("FD$=\"A$,B$\":EDIT$=\"B$\":WIDTHS$=\"3,4\"");
  EXPECT_EQ(V(ScreenParamIn(params, kParOpen, 0)), "articulos");
  EXPECT_EQ(V(ScreenParamIn(params, kParMaxLin, 0)), "12");
  EXPECT_EQ(V(ScreenParamIn(params, kParIk1, 0)), "");  // IK$(1) has no fallback
  // The last argument picks one item of a comma list, counted from 1, so 2 in "A$,B$" is B$. With
  // 0 the whole text comes back, as for WIDTHS$ on the next line.
  EXPECT_EQ(V(ScreenParamIn(params, kParFd, 2)), "B$");
  EXPECT_EQ(V(ScreenParamIn(params, kParWidths, 0)), "3,4");
  EXPECT_EQ(V(ScreenParamIn(params, kParDoc, 0)), "");  // no DOC$ variable either
  StrRelease(m);
}

// ---- Definition strings ------------------------------------------------------------

TEST_F(ScreensTest, ADefinitionWithoutFdGetsAutomaticFieldVariablesByType) {
  uint16_t n = 0;
  ASSERT_EQ(AcceptWinSelect(S("'Name:':'A35','Qty:':'N3','Day:':'D8'"), 0, &n), 0);
  Screen* s = ScreenGet(n);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->field_count, 3);
  // The expected text has 30 characters and the slice allows 33, so this also fails if anything
  // follows the generated FD$. Types A and D get a $ variable, type N a # one.
  EXPECT_EQ(s->params.substr(0, 33), "FD$=\"_SCRF1$,_SCRF2#,_SCRF3$\":");
  EXPECT_EQ(V(FieldVarName(s, 2)), "_SCRF2#");
  // Labels end where the inputs start, one column after the longest.
  EXPECT_EQ(s->fields[0].col, 6);
  EXPECT_EQ(s->fields[2].row, 3);
  EXPECT_EQ(s->fields[2].width, 8);
  ASSERT_EQ(s->labels.size(), 3u);
  EXPECT_EQ(s->labels[1].text, "Qty:");
  // "Name:" is the longest label with 5 characters, so the inputs start at column 6. "Qty:" has 4
  // and starts at 2 to end in the same place.
  EXPECT_EQ(s->labels[1].col, 6 - 4);
  EXPECT_EQ(std::string(StrView(EnvTop(kEnvSecAux))), s->params);
}

TEST_F(ScreensTest, DefinitionFieldsReadSemicolonsPositionsAndOptions) {
  uint16_t n = 0;
  // Label, type and target may be parted by a colon or a semicolon, and {2,10} places a label at
  // row 2, column 10. /ROW and /COL act on the field they follow, while /FD$ belongs to the whole
  // screen.
  ASSERT_EQ(AcceptWinSelect(S("'Code';'A6';C$,{2,10}'Price:':'212':P# /ROW 5,'Tot:':'N4' /COL 30"
                              " /FD$=\"C$,P#,T#\""),
                            0, &n),
            0);
  Screen* s = ScreenGet(n);
  ASSERT_EQ(s->field_count, 3);
  EXPECT_EQ(s->fields[0].type, 'A');
  EXPECT_EQ(s->fields[0].width, 6);
  EXPECT_EQ(s->definition[0].target, "C$");
  EXPECT_EQ(s->fields[1].row, 5);           // /ROW wins over the position
  EXPECT_EQ(s->fields[1].col, 10 + 6);      // the input follows the label
  EXPECT_EQ(s->fields[2].col, 30);
  // With FD$ written in the definition no automatic names are added: the parameters are just the
  // text given.
  EXPECT_EQ(s->params, "FD$=\"C$,P#,T#\"");
  EXPECT_EQ(s->definition[2].target, "'Tot:'");  // no part 3: the label
  EXPECT_EQ(AcceptWinSelect(S("'A:':'X9'"), 0, &n), BADINPUTDATA);
  // The amount pad: a 12-column pop-up cuts its 12-wide field after the label.
  ASSERT_EQ(AcceptWinSelect(S("' ':'212'::0 /SCREENSIZE$='12,8'"), 0, &n), 0);
  EXPECT_EQ(ScreenGet(n)->fields[0].col, 2);
  // The input starts at column 2 of 12, which leaves columns 2 to 12, or 11, to show it. The
  // stored width keeps the full 12.
  EXPECT_EQ(ScreenGet(n)->fields[0].width, 11);
  EXPECT_EQ(ScreenGet(n)->fields[0].stored_width, 12);
}

TEST_F(ScreensTest, TheCompilerDerivesFlagsEditModesAndTheRange) {
  uint16_t n = 0;
  // The comma lists go by field position, with empty items for fields that have none: ",,_B#*2"
  // assigns to the third field and ",_B#>0" is the alarm of the second. NOEDIT$, HIDDEN$, EDIT$
  // and BOUNDS$ name their fields instead.
  ASSERT_EQ(AcceptWinSelect(
                S("'A:':'A5','B:':'N5','C:':'N5','D:':'A5','E:':'A5' "
                  "/FD$=\"_A$,_B#,_C#,_D$,_E$\":ASSIGN$=\",,_B#*2\":ALARM$=\",_B#>0\":"
                  "UPDFIELDS$=\",_C#\":NOEDIT$=\"_C#\":HIDDEN$=\"_E$\":EDIT$=\"_D$,_A$,_B$\":"
                  "CLEAR$=\"1\":BOUNDS$=\"_B#,_D$\":WINDOWS$=\"x;y;cond\":BEGINFLD%=\"3\":"
                  "_D$$=\"_A$='z'\":KEYMAP%=\"1\""),
                0, &n),
            0);
  Screen* s = ScreenGet(n);
  EXPECT_EQ(s->fields[0].flags, kFldEditable | kFldWindowCond);  // CLEAR$ 1 drops bit 1
  EXPECT_EQ(s->fields[1].flags, kFldClear | kFldEditable | kFldAlarm | kFldUpdFields);
  EXPECT_EQ(s->fields[2].flags, kFldClear | kFldAssign);
  // The perform flag comes from the parameter _D$$, which is the field's own name with a $ after
  // it; its text is read back through kFpPerform below.
  EXPECT_EQ(s->fields[3].flags, kFldClear | kFldEditable | kFldPerform);
  EXPECT_EQ(s->fields[0].edit_mode, 2);  // its place in EDIT$
  EXPECT_EQ(s->fields[1].edit_mode, 2);  // _B$ is not _B#: its own number
  EXPECT_EQ(s->fields[2].edit_mode, kEditReadOnly);
  EXPECT_EQ(s->fields[3].edit_mode, 1);
  EXPECT_EQ(s->fields[4].edit_mode, kEditHidden);
  // BOUNDS$ names _B# and _D$, the second and fourth fields, and the range is kept as their
  // numbers, both ends included.
  EXPECT_EQ(s->first_edit, 2);
  EXPECT_EQ(s->last_edit, 4);
  EXPECT_EQ(s->doc_first, 2);
  EXPECT_EQ(s->keymap, 1);
  EXPECT_EQ(SysInt(kSysKeyMap), 1);
  EXPECT_EQ(V(FieldParamText(s, 4, kFpPerform)), "_A$='z'");
  // Buffer offsets follow the display widths.
  EXPECT_EQ(s->fields[3].offset, 15);
  // Five fields of width 5 make 25 characters, and the fourth starts after three of them, at 15.
  EXPECT_EQ(s->buffer_length, 25);
}

// ---- Screen files -------------------------------------------------------------------------

TEST_F(ScreensTest, FileLinesAreReadByTheColumnsOfTheirKind) {
  // The number must fill its columns, padded on the left with a blank or a zero: for kind 1 both "
  // 1" and "01" match, but "1 " does not. Kinds 1 and 3 have one more column before the text,
  // kinds 2 and 4 have none. Kind 2 also starts with an asterisk and loses its closing bar.
  struct Case {
    int kind, number;
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {1, 1, " 1 A=1\r\n01 B=2\n 2 C=3\n1  D\n", {"A=1", "B=2"}},
      {2, 1, "* 1xyz|\n*01abc|\n* 2no|\n", {"xyz", "abc"}},
      {3, 12, "0012 text\n12   no\n", {"text"}},
      {4, 7, " 7rest\n07more\n", {"rest", "more"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> out;
    DefinitionLines(c.text, c.kind, c.number, &out);
    EXPECT_EQ(out, c.lines) << "kind " << c.kind;
  }
}

TEST_F(ScreensTest, AScreenFilePairCompilesWithLabelsCaptionAndBindings) {
  // The dictionary is loaded before the screen is compiled because the fields are expected to be
  // bound to its file 1, and the definition folder must point to the fixtures before ITEM is
  // looked up.
  ASSERT_EQ(LoadDictionary(), 0);
  UseFixtureScreens();
  uint16_t n = 0;
  ASSERT_EQ(OpenScreenFile(S(""), S("ITEM,1"), &n), 0) << V(ErrorContextText());
  Screen* s = ScreenGet(n);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "ITEM1");
  EXPECT_EQ(s->caption, "Item card");
  ASSERT_EQ(s->field_count, 4);
  ASSERT_EQ(s->labels.size(), 4u);
  EXPECT_EQ(s->labels[1].text, "Description:");
  EXPECT_EQ(s->fields[1].row, 3);
  EXPECT_EQ(s->fields[1].col, 16);
  EXPECT_EQ(s->fields[0].file, 1);
  EXPECT_EQ(s->fields[1].field, 2);
  EXPECT_TRUE(s->fields[0].flags & kFldBound);
  EXPECT_EQ(s->fields[3].edit_mode, kEditReadOnly);
  EXPECT_EQ(s->fields[3].type, '2');
  // The same screen name is compiled once.
  uint16_t again = 0;
  ASSERT_EQ(OpenScreenFile(S(""), S("ITEM,1"), &again), 0);
  EXPECT_EQ(again, n);
  // Screen 2 of the same files is another screen.
  ASSERT_EQ(OpenScreenFile(S(""), S("ITEM,2"), &again), 0);
  // The screen's name includes its number, so ITEM1 and ITEM2 are compiled separately although
  // they come from the same files.
  EXPECT_NE(again, n);
  EXPECT_EQ(ScreenGet(again)->field_count, 1);
  EXPECT_EQ(OpenScreenFile(S(""), S("NOSUCH,1"), &again), FileNotFound);
}

TEST_F(ScreensTest, ABadLayoutLineStopsTheCompilationAndIsReported) {
  ScreenBuild b;
  std::string bad;
  // The first line is well formed; the x among the digits of the second stops the reading, and bad
  // receives that whole line for the message.
  EXPECT_EQ(LayoutRead({"10203000008A", "1x203000008A"}, &b, &bad), BADINPUTDATA);
  EXPECT_EQ(bad, "1x203000008A");
  EXPECT_EQ(LayoutRead({"10203000008Z"}, &b, &bad), BADINPUTDATA);  // no type code
}

TEST_F(ScreensTest, WidthsAreCutAtTheRightEdgeOfTheWindow) {
  ScreenBuild b;
  std::string bad;
  ASSERT_EQ(LayoutRead({"10275000020A"}, &b, &bad), 0);
  // The window's width is set only after the layout is read, so the cut must happen in
  // CompileScreen; LayoutRead keeps the width as written.
  b.columns = 80;
  uint16_t n = 0;
  ASSERT_EQ(CompileScreen(b, &n), 0);
  // The field starts at column 75 of 80, so 80 - 75 + 1 = 6 columns are left to show it, while its
  // 20 characters remain the stored width.
  EXPECT_EQ(ScreenGet(n)->fields[0].width, 6);
  EXPECT_EQ(ScreenGet(n)->fields[0].stored_width, 20);
}

// ---- Placement and windows -------------------------------------------------------------

TEST_F(ScreensTest, GridPositionsBecomePixels) {
  SetPlacement(2, 0, 0, 0);
  EXPECT_EQ(ColumnX(1), 17);  // left margin 2, cw 8
  SetPlacement(0, 0, 0, 25);
  // The expected 41 is two rows of 20 pixels plus 1, a row being the cell's 16 and a quarter more.
  EXPECT_EQ(RowY(3), 41);  // spacing 25, ch 16
  EXPECT_EQ(FieldControlWidth(20, 8), 156);
  EXPECT_EQ(FieldControlWidth(1, 8), 15);
  // The pending record is in force while its column count is set.
  SetGridSize(40, 10, true);
  EXPECT_EQ(PlacementInForce().columns, 40);
  // Sizes of -1 take the placement in force, here the pending one: 40 columns of 8 pixels are 320.
  EXPECT_EQ(ScreenWindowSize(-1, -1).width, 320);
  PlacementPendingClear();
  EXPECT_EQ(PlacementInForce().columns, 80);
  SetGridSize(0, 0, false);
  EXPECT_EQ(PlacementInForce().spacing, 0);
  PlacementReset();
  int cw = 0, ch = 0;
  FitCell(800, 520, &cw, &ch);
  // The cell is the area divided by 80 columns and 25 rows, rounded down: 800 / 80 = 10 and 520 /
  // 25 = 20.8, so 20.
  EXPECT_EQ(cw, 10);
  EXPECT_EQ(ch, 20);
}

TEST_F(ScreensTest, WindowKindsGiveClassNamesAndStyles) {
  EXPECT_EQ(V(ScreenWindowClass(3)), "MantDlg");
  EXPECT_EQ(V(ScreenWindowClass(5)), "Dialogx");
  EXPECT_EQ(ScreenWindowStyle(11), 0u);
  EXPECT_TRUE(ScreenWindowStyle(5) & kWsModal);
  EXPECT_EQ(ScreenWindowCreate(12, 0, S("x"), 0, -1, -1, nullptr), 0u);
  // A window larger than the work area is fitted into it with a scroll bar.
  Hwnd w = ScreenWindowCreate(5, 0, S("Big"), 0, 200, 10, nullptr);
  // 200 columns of 8 pixels would take 1600, more than the desktop's 1024.
  ASSERT_NE(w, 0u);
  Rect r = WsGetWindowRect(w);
  EXPECT_LE(r.right, 1024);
  EXPECT_GE(r.left, 0);
  EXPECT_TRUE(WsGetWindowLong(w, GWL_STYLE) & WS_HSCROLL);
  WsDestroyWindow(w);
}

TEST_F(ScreensTest, NewWindowsAreCentredOrSteppedFromTheCurrentOne) {
  Point p = DefaultWindowPosition(0);
  EXPECT_EQ(p.x, (1024 - 80 * 8) / 2);
  EXPECT_EQ(p.y, (768 - 25 * 16) / 2);
  // The flag shifts the default position by 100 and 60 with no window open. It is cleared again
  // before the window is created, so that the step measured further down can come only from that
  // window.
  SysIntFlag(kSysScrStat, 8, true);
  Point q = DefaultWindowPosition(0);
  EXPECT_EQ(q.x, p.x + 100);
  EXPECT_EQ(q.y, p.y + 60);
  SysIntFlag(kSysScrStat, 8, false);
  Hwnd w = ScreenWindowCreate(5, 0, S("One"), 0, 20, 5, nullptr);
  ASSERT_NE(w, 0u);
  Rect r = WsGetWindowRect(w);
  Point n = DefaultWindowPosition(0);
  EXPECT_EQ(n.x, r.left + 100);
  EXPECT_EQ(n.y, r.top + 60);
  WsDestroyWindow(w);
}

// A label placed at a column starts there, however long it is (the font's
// characters are narrower than the cell, and a right-aligned box moved the
// longer labels of one column further right); a label without a position
// ends where its input starts.
TEST_F(ScreensTest, PlacedLabelsStartAtTheirColumnOthersEndAtTheirInput) {
  Open("{1,2}'Code:':'A5',{2,2}'Button text:':'A8','Qty:':'N3'");
  ScreenLevel* lv = ScreenLevelCurrent();
  ASSERT_NE(lv, nullptr);
  Screen* s = ScreenGet(lv->screen);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->labels.size(), 3u);
  std::vector<std::pair<std::string, uint32_t>> seen;  // the labels in creation order
  // Only the STATIC children are labels. The mask keeps just the bits that hold the control's
  // type, here its alignment, so other style bits cannot upset the comparison.
  for (Hwnd c : WsChildren(lv->window))
    if (WsGetClassName(c) == "STATIC")
      seen.push_back({WsGetWindowText(c), uint32_t(WsGetWindowLong(c, GWL_STYLE)) & SS_TYPEMASK});
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, uint32_t>>{
                      {"Code:", SS_LEFT}, {"Button text:", SS_LEFT}, {"Qty:", SS_RIGHT}}));
  EXPECT_EQ(s->labels[0].col, s->labels[1].col);
  // The closing key is sent before Collect, which then has input that ends the capture.
  Key(VK_ESCAPE);
  Collect();
}

TEST_F(ScreensTest, ColourSlotsAreTheScreensMaxIdsAttr) {
  Open("'A:':'A3' /MAX_IDS_ATTR%=\"2\"");
  Hwnd w = ScreenLevelCurrent()->window;
  // A colour of -1 asks without setting. It gives -1 while nothing is stored for the control, and
  // at the end of the test it reads back the 7 kept for 3002.
  EXPECT_EQ(ControlColour(w, 3001, -1), -1);
  EXPECT_EQ(ControlColour(w, 3001, 4), 4);
  EXPECT_EQ(ControlColour(w, 3002, 7), 7);
  EXPECT_EQ(ControlColour(w, 3003, 5), -1);  // no slot left
  EXPECT_EQ(ControlColour(w, 3001, 6), 6);   // its own slot is reused
  EXPECT_EQ(UiControlColour(w, 3002, -1), 7);  // through the windowing layer's hook
  Key(VK_ESCAPE);
  Collect();
}

// ---- Capture ---------------------------------------------------------------------------------

TEST_F(ScreensTest, FieldsShowTheirTextWithoutTheBufferPadding) {
  Open("'Name:':'A20','Price:':'212'");
  Screen* s = ScreenCurrent();
  Hwnd name = s->fields[0].control, price = s->fields[1].control;
  ASSERT_EQ(SetField(kMaskPut, 1, S("Ann   ")), 0);
  EXPECT_EQ(WsGetWindowText(name), "Ann");
  EXPECT_EQ(Text(1), "Ann");
  EXPECT_EQ(ScreenLevelCurrent()->buffer.substr(0, 20), "Ann                 ");
  ASSERT_EQ(SetField(kMaskPut, 2, S("3.456")), 0);
  // Type 212 is 12 wide with 2 decimals, so 3.456 is rounded to 3.46 and set to the right behind 8
  // blanks.
  EXPECT_EQ(WsGetWindowText(price), "        3.46");
  // A value the type refuses keeps the old text.
  EXPECT_NE(SetField(kMaskPut, 2, S("99999999999999")), 0);
  EXPECT_EQ(Text(2), "        3.46");
  Key(VK_ESCAPE);
  EXPECT_EQ(Collect().status, UserCanceled);
}

TEST_F(ScreensTest, FieldVariablesAreSeenByExpressions) {
  Open("'A:':'A10','N:':'N5'");
  ASSERT_EQ(SetField(kMaskPut, 1, S("abc")), 0);
  uint16_t m = StrMark();
  EXPECT_EQ(V(EvaluateText(S("_SCRF1$+'!'"))), "abc!");
  // Assigning to a field variable changes the field itself, and the result is formatted to its
  // width: 42 in an N5 field shows behind three blanks.
  ASSERT_EQ(EvaluateStatement(S("_SCRF2#=41+1")), 0);
  EXPECT_EQ(Text(2), "   42");
  EXPECT_EQ(V(EvaluateText(S("_SCRF2#*2"))), "84");
  StrRelease(m);
  Key(VK_ESCAPE);
  Collect();
}

TEST_F(ScreensTest, EnterOnTheLastFieldConfirmsAfterAlarmWithItsMessage) {
  uint16_t m = StrMark();
  ASSERT_EQ(EvaluateStatement(S("ERR$='Quantity must be positive'")), 0);
  StrRelease(m);
  // With ERR$ filled beforehand, the quantity alone decides the alarm: 0 fails and 5 passes. ERR$
  // also supplies the text of the message box, so it must be set before the field is left.
  Open("'Qty:':'N3':Q% /ALARM$=\"ERR$<>''&&_SCRF1#>0\"");
  Type("0");
  Key(VK_RETURN);
  Drain();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("Quantity must be positive"), std::string::npos) << Boxes()[0];
  EXPECT_FALSE(ScreenLevelCurrent()->ended);  // the focus stayed
  Type("5");  // the refused text was selected again: this replaces it
  Key(VK_RETURN);
  CaptureResult r = Collect();
  EXPECT_EQ(r.status, 0);
  // The value comes back quoted and without the padding of the field, even for a number.
  EXPECT_EQ(r.values, "'5'");
  m = StrMark();
  EXPECT_EQ(V(EvaluateText(S("Q"))), "5");
  StrRelease(m);
}

TEST_F(ScreensTest, EscAssignsNothingAndASecondRunStartsFromTheLastEntry) {
  // Both runs must use the same text, because the remembered entries belong to one definition.
  const std::string def = "'Name:':'A10':NM$,'Qty:':'N3':QT%";
  Open(def);
  Type("Joe");
  Key(VK_TAB);
  Type("7");
  Key(VK_RETURN);
  CaptureResult r = Collect();
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.values, "'Joe','7'");
  Open(def);
  EXPECT_EQ(Text(1), "Joe");
  EXPECT_EQ(Text(2), "  7");
  Type("Ann");  // replaces the remembered text (selected on entry)
  Key(VK_ESCAPE);
  EXPECT_EQ(Collect().status, UserCanceled);
  uint16_t m = StrMark();
  EXPECT_EQ(V(EvaluateText(S("NM$"))), "Joe");  // the cancelled entry assigned nothing
  StrRelease(m);
  // A password is not remembered.
  Open("'Name:':'A10':NM$,'Pin:':'P6'");
  Type("Sue");
  Key(VK_TAB);
  Type("1234");
  Key(VK_RETURN);
  EXPECT_EQ(Collect().values, "'Sue','1234'");
  // The typed pin still reached the caller in values; just its place in the remembered list is
  // left empty.
  EXPECT_EQ(V(EnvGet(kEnvSecDialog, kEnvItemRemembered)), "'Sue',''");
  // Another definition forgets the remembered values.
  Open("'Other:':'A5'");
  Key(VK_ESCAPE);
  Collect();
  Open(def);
  EXPECT_EQ(Text(1), "");
  Key(VK_ESCAPE);
  Collect();
}

TEST_F(ScreensTest, UpdfieldsFollowsUpRecursivelyEachFieldOnce) {
  // Item n of UPDFIELDS$ names the field to refresh after field n. The last one points back to
  // field 2, so the chain is a loop that ends only because a field is visited once. From 10 the
  // sums run 11, 12, 13.
  Open("'A:':'N5','B:':'N5','C:':'N5','D:':'N5' "
       "/UPDFIELDS$=\"_SCRF2#,_SCRF3#,_SCRF4#,_SCRF2#\":"
       "ASSIGN$=\",_SCRF1#+1,_SCRF2#+1,_SCRF3#+1\":PERFORM$=\",,,CNT=CNT+1\"");
  uint16_t m = StrMark();
  // The counter is zeroed after the pop-up opens, so only the chain started by SetField could
  // change it.
  ASSERT_EQ(EvaluateStatement(S("CNT=0")), 0);
  StrRelease(m);
  ASSERT_EQ(SetField(kMaskPut, 1, S("10")), 0);
  EXPECT_EQ(Text(2), "   11");
  EXPECT_EQ(Text(3), "   12");
  EXPECT_EQ(Text(4), "   13");
  m = StrMark();
  EXPECT_EQ(V(EvaluateText(S("CNT"))), "0");  // the second list runs without PERFORM$
  StrRelease(m);
  Key(VK_ESCAPE);
  Collect();
}

TEST_F(ScreensTest, ABoundFieldWritesThroughToTheRecord) {
  ASSERT_EQ(LoadDictionary(), 0);
  ASSERT_EQ(RecordImageInit(1), 0);
  // Item 3 of FILEDEF$ (fields + 1) names the main file: only its fields
  // are written through.
  Open("'Code:':'A10','Desc:':'A30' /FILEDEF$=\"1;1,1;2,1\"");
  Screen* s = ScreenCurrent();
  EXPECT_TRUE(s->fields[1].flags & kFldBound);
  ASSERT_EQ(SetField(kMaskPut, 2, S("Blue mug")), 0);
  uint16_t m = StrMark();
  // SetField alone has put the text into the work image. The ninth character checks that the
  // record's field is padded with blanks.
  EXPECT_EQ(V(FieldGet(1, 2, kImageWork)).substr(0, 9), "Blue mug ");
  // Read back from the record when the file is current.
  ASSERT_EQ(FieldSet(1, 1, S("X42")), 0);
  SysIntSet(kSysCurFil, 1);
  EXPECT_EQ(V(ComputeFieldValue(kMaskRecord, 1)), "X42");
  // FieldSet changed the record and not the screen, and ComputeFieldValue only returns the value.
  // This refresh is what brings X42 into the field.
  ASSERT_EQ(RefreshFields(kMaskRecord, 1, -1), 0);
  EXPECT_EQ(Text(1), "X42");
  StrRelease(m);
  Key(VK_ESCAPE);
  Collect();
  // The image is freed after the pop-up has closed, since its bound fields write into it.
  RecordImageFree(1);
}

TEST_F(ScreensTest, TabWrapsInsideTheRangeAndSetsScrstat) {
  Open("'A:':'A3','B:':'A3','C:':'A3','D:':'A3' /BOUNDS$=\"_SCRF2$,_SCRF3$\"");
  // The status starts at 0 so that the bit 16 found below must come from the NextField calls,
  // where the step from 3 goes back to 2.
  SysIntSet(kSysScrStat, 0);
  EXPECT_EQ(NextField(2, +1), 3);
  EXPECT_EQ(NextField(3, +1), 2);
  EXPECT_TRUE(SysIntTest(kSysScrStat, 16));
  EXPECT_EQ(NextField(1, +1), 2);   // outside the range: every editable field
  EXPECT_EQ(NextField(4, +1), -1);  // past the end of the screen
  Key(VK_ESCAPE);
  Collect();
}

TEST_F(ScreensTest, CapturePopupHandsTheLastKeyToItsCallback) {
  // The callback is passed without captures, so the variable it writes must be static. It starts
  // at -1 because 0 is a result the test expects.
  static int called = -1;
  WsInjectChar('x');
  Key(VK_RETURN);
  uint16_t m = StrMark();
  Status st = CapturePopup(S("T"), S("'A:':'A3':AV$"), [](uint16_t key) -> Status {
    called = key;
    return 7;
  });
  EXPECT_EQ(st, 7);
  EXPECT_EQ(called, 0);  // Enter
  EXPECT_EQ(V(EnvTop(kEnvSecScrBuf)), "'A:':'A3':AV$");
  EXPECT_EQ(V(EvaluateText(S("AV$"))), "x");
  // CapturePopup leaves its definition on this section, and the caller takes it off.
  EnvPop(kEnvSecScrBuf);
  StrRelease(m);
}

TEST_F(ScreensTest, AskFlagsStoresTheAnswersAsBits) {
  SysIntSet(kSysUser01, 2);  // bit 2 set: the second box starts checked
  // Answer: first yes, second left, third yes.
  uint16_t m = StrMark();
  // The fields open with the current bits; typing Y / N changes them.
  WsInjectChar('Y');
  // Each Tab goes in as a press and a release. Two of them pass over the second box untouched, so
  // its starting bit survives.
  WsInjectKey(VK_TAB, true);
  WsInjectKey(VK_TAB, false);
  WsInjectKey(VK_TAB, true);
  WsInjectKey(VK_TAB, false);
  WsInjectChar('Y');
  WsInjectKey(VK_RETURN, true);
  WsInjectKey(VK_RETURN, false);
  EXPECT_EQ(AskFlags(S("Options"), S("Fast,Loud,Bright"), kSysUser01), 0);
  StrRelease(m);
  // The nth name owns the nth bit: Fast gives 1, Loud keeps its 2 and Bright adds 4, together 7.
  EXPECT_EQ(SysInt(kSysUser01), 1 | 2 | 4);
}

TEST_F(ScreensTest, AScannedCodeGoesToTheFieldAndALongOneIsIgnored) {
  Open("'Code:':'A20','Qty:':'N3' /SCANSET$=\"_SCAN$\":SCANWIN$=\"0\"");
  uint16_t m = StrMark();
  // The code that is too long also returns 0, so the status does not tell the caller whether it
  // was taken; only the field does.
  EXPECT_EQ(ScanCodeDeliver(S("123456789012345678901")), 0);  // 21 characters
  Drain();
  EXPECT_EQ(Text(1), "");
  EXPECT_EQ(ScanCodeDeliver(S("12345678901234567890")), 0);  // 20 characters
  Drain();
  EXPECT_EQ(Text(1), "12345678901234567890");
  EXPECT_EQ(ScreenLevelCurrent()->current_field, 2);
  EXPECT_EQ(V(EvaluateText(S("_SCAN$"))), "12345678901234567890");
  StrRelease(m);
  Key(VK_ESCAPE);
  Collect();
}

TEST_F(ScreensTest, F2PutsBackTheSavedTextAndCopyFieldTextsSavesIt) {
  Open("'A:':'A5','B:':'A5'");
  ASSERT_EQ(SetField(kMaskPut, 1, S("one")), 0);
  ASSERT_EQ(CopyFieldTexts(16, 1, 2), 0);
  // The copy must be made before this second text, or F2 would have nothing but "two" to put back.
  ASSERT_EQ(SetField(kMaskPut, 1, S("two")), 0);
  Key(VK_F1 + 1);
  Drain();
  EXPECT_EQ(Text(1), "one");
  EXPECT_EQ(WsGetWindowText(ScreenCurrent()->fields[0].control), "one");
  Key(VK_ESCAPE);
  Collect();
}

TEST_F(ScreensTest, AnEventNobodyKnowsIs163AndConfirmCanComeFromACallback) {
  Open("'A:':'A5'");
  Hwnd w = ScreenLevelCurrent()->window;
  EXPECT_EQ(ScreenDefaultAction(w, 77), BADINPUTDATA);
  // For event 44 the callback's answer of 64 ends the screen as confirmed, which gives Collect its
  // status 0. Other events get 2. The earlier call to ScreenDefaultAction runs before any callback
  // is set here.
  ScreenActionSet([](Hwnd, uint16_t ev, void*) -> uint16_t { return EventOf(ev) == 44 ? 64 : 2; },
                  nullptr, nullptr);
  ScreenEvent(w, EventMake(44, 3));
  EXPECT_TRUE(ScreenLevelCurrent()->ended);
  EXPECT_EQ(Collect().status, 0);
}

TEST_F(ScreensTest, ScrbackSavesTheBufferOnConfirmAndPutsItBack) {
  const std::string def = "'A:':'A3','B:':'A3' /ON_CONFIRM$=\"'SCRBACK=BK$'\"";
  Open(def);
  ASSERT_EQ(SetField(kMaskPut, 1, S("ab")), 0);
  ASSERT_EQ(SetField(kMaskPut, 2, S("c")), 0);
  KeyWith(VK_CONTROL, VK_END);
  ASSERT_EQ(Collect().status, 0);
  uint16_t m = StrMark();
  // The buffer is the fields joined at full width: "ab " and "c  " make six characters.
  EXPECT_EQ(V(EvaluateText(S("BK$"))), "ab c  ");
  StrRelease(m);
  Open("'X:':'A3','Y:':'A3' /ON_CONFIRM$=\"'SCRBACK=BK$'\"");  // another screen
  EXPECT_EQ(Text(1), "");
  // The saved text carries no field names and is cut by the widths of the open screen. It fits
  // here because this screen also has two fields of 3.
  ASSERT_EQ(ScrBackRestore(), 0);
  EXPECT_EQ(Text(1), "ab");
  EXPECT_EQ(WsGetWindowText(ScreenCurrent()->fields[1].control), "c");
  Key(VK_ESCAPE);
  Collect();
}

TEST_F(ScreensTest, APendingAssignmentFillsTheCurrentFieldAndRefreshesOthers) {
  uint16_t m = StrMark();
  ASSERT_EQ(EvaluateStatement(S("PV$='picked'")), 0);
  StrRelease(m);
  Open("'A:':'A10','B:':'A10' /ASSIGN$=\",_SCRF1$+'!'\"");
  // The first item is the value for the current field, and the names after it are fields to
  // refresh. Field 2 is worked out after field 1 is filled, hence "picked!".
  ASSERT_EQ(EnvPush(kEnvSecWret, S("PV$,_SCRF2$")), 0);
  ASSERT_EQ(ScreenPendingTake(), 0);
  EXPECT_EQ(Text(1), "picked");
  EXPECT_EQ(Text(2), "picked!");
  // The entry is removed once used, so a second call cannot apply it again.
  EXPECT_EQ(EnvCount(kEnvSecWret), 0);
  Key(VK_ESCAPE);
  Collect();
}

TEST_F(ScreensTest, CtrlEndWhileEditingLinesGoesToTheFieldAfterTheRange) {
  Open("'A:':'A3','B:':'A3','C:':'A3' /BOUNDS$=\"_SCRF1$,_SCRF2$\"");
  ScreenLevelCurrent()->line_editing = true;
  Hwnd w = ScreenLevelCurrent()->window;
  // The same event has two outcomes: during line editing it moves to field 3, the first after the
  // range 1 to 2, and with the flag off it confirms the screen.
  ScreenEvent(w, EventMake(22, 0));
  EXPECT_EQ(ScreenLevelCurrent()->current_field, 3);
  EXPECT_FALSE(ScreenLevelCurrent()->ended);
  ScreenLevelCurrent()->line_editing = false;
  ScreenEvent(w, EventMake(22, 0));
  EXPECT_TRUE(ScreenLevelCurrent()->ended);
  EXPECT_EQ(Collect().status, 0);
}

}  // namespace
}  // namespace scrtest
}  // namespace tl
