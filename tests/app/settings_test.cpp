// Settings files through the real evaluator: loading along the default
// folders, missing and failing files, the save and load round trip, and the
// language variables file.
#include "app/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "app/messages.h"
#include "app_fixture.h"
#include "core/num.h"
#include "core/status.h"

namespace tl {
namespace {

using namespace apptest;

// Gives the tests two default folders, A and B, under the temporary root, and an application item
// from which %APNAME% becomes "TL": %APNAME%PARINI.DAT is looked for as TLPARINI.DAT.
class SettingsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so without this check
    // the lines below would work on a half-made fixture.
    if (HasFatalFailure()) return;
    Item(kItemAppName, "TL0011:");
    Mkdir("A");
    Mkdir("B");
    Item(kItemDefaultFolder, root_ + "\\A," + root_ + "\\B");
  }
  // VarGet leaves the value as the newest string; it is copied out before StrRelease drops
  // everything made since the mark.
  std::string Text(const char* name) {
    uint16_t m = StrMark();
    EXPECT_EQ(VarGet(S(name)), 0) << name;
    std::string r(StrView(StrNewest()));
    StrRelease(m);
    return r;
  }
  std::string Number(const char* name) {
    uint16_t m = StrMark();
    EXPECT_EQ(VarGet(S(name)), 0) << name;
    std::string r = V(NumNewestToText());
    StrRelease(m);
    return r;
  }
  void SetText(const char* name, const std::string& value) {
    ASSERT_EQ(VarSet(S(name), S(value)), 0) << name;
  }
  void SetNumber(const char* name, const char* value) {
    // NumStringFromText makes a temporary string for the number; the mark lets it go once the
    // variable is set.
    uint16_t m = StrMark();
    EXPECT_EQ(VarSet(S(name), NumStringFromText(S(value))), 0) << name;
    StrRelease(m);
  }
};

TEST_F(SettingsTest, LoadsAlongTheDefaultFolders) {
  // The file is in B alone, so the load has to get past A. It mixes CRLF, a lone LF, a blank line
  // and both kinds of quotes, and the ";" inside quotes must not end the statement.
  Put("B/TLCLCUSR.DAT", "NOM$='Corner Shop'\r\nN#=12.5\nI=3\r\n\r\nDIR$=\"Main St; 5\"");
  EXPECT_EQ(SettingsLoad(S("%APNAME%CLCUSR.DAT"), true), 0);
  EXPECT_EQ(Text("NOM$"), "Corner Shop");
  EXPECT_EQ(Number("N#"), "12.5");
  EXPECT_EQ(Number("I"), "3");
  EXPECT_EQ(Text("DIR$"), "Main St; 5");

  // The name as given (here, the current folder) comes before the folders.
  Put("TLCLCUSR.DAT", "NOM$='local'");
  EXPECT_EQ(SettingsLoad(S("%APNAME%CLCUSR.DAT"), true), 0);
  EXPECT_EQ(Text("NOM$"), "local");
}

TEST_F(SettingsTest, MissingEmptyTooLongAndFailingFiles) {
  // The second argument says whether the file is required: a missing one gives 0 and records
  // nothing with false, but FileNotFound, with the expanded name as context, with true.
  EXPECT_EQ(SettingsLoad(S("%APNAME%PARINI.DAT"), false), 0);
  EXPECT_EQ(ErrorRecorded() & 0xFFFF, 0u);
  EXPECT_EQ(SettingsLoad(S("%APNAME%PARINI.DAT"), true), FileNotFound);
  EXPECT_EQ(ErrorRecorded() & 0xFFFF, FileNotFound);
  EXPECT_EQ(V(ErrorContextText()), "TLPARINI.DAT");
  ErrorClear();

  Put("A/EMPTY.DAT", "");
  // An empty file counts as a missing one.
  EXPECT_EQ(SettingsLoad(S("EMPTY.DAT"), false), 0);
  EXPECT_EQ(SettingsLoad(S("EMPTY.DAT"), true), FileNotFound);
  ErrorClear();

  // Too long to be one text: refused whole, not cut and half run.
  Put("A/BIG.DAT", "X$='ran';" + std::string(70000, ' '));
  // The text is 9 + 70000 = 70009 bytes, over the 65535 a uint16_t string length can hold. The
  // failure is reported even though the file is optional.
  EXPECT_EQ(SettingsLoad(S("BIG.DAT"), false), STRINGTOOLONG);
  EXPECT_EQ(Text("X$"), "");
  ErrorClear();

  // A failing statement: its code, and the context names the file.
  Put("A/BAD.DAT", "OK$='yes'\r\nNUM#='text'\r\nLATER$='x'");
  EXPECT_EQ(SettingsLoad(S("BAD.DAT"), true), TypeMismatch);
  EXPECT_EQ(ErrorRecorded() & 0xFFFF, TypeMismatch);
  // Assignments made before the failing statement stay; the load does not undo them.
  EXPECT_EQ(Text("OK$"), "yes");
  EXPECT_EQ(Text("LATER$"), "") << "nothing after the failing statement runs";
  EXPECT_NE(V(ErrorContextText()).find("BAD.DAT"), std::string::npos) << V(ErrorContextText());
  ErrorClear();
}

TEST_F(SettingsTest, AssignmentTexts) {
  SetText("Q$", "Ana's \"best\"");
  SetText("E$", "");
  SetText("L$", "a\r\nb");
  SetNumber("N#", "-12.5");
  ASSERT_EQ(VarSetInteger(S("I"), 7), 0);
  // The name goes left of the "=" and the var supplies the value, so ALIAS$ gets the empty text of
  // E$. A text with both quote marks is cut into pieces, each in the quotes it does not contain,
  // and a line break becomes .lf$ to keep the assignment on one line.
  struct Case {
    const char *name, *var, *want;
  } cases[] = {
      {"Q$", "Q$", "Q$=\"Ana's \"+'\"best\"'"},
      {"E$", "E$", "E$=''"},
      {"L$", "L$", "L$='a'+.lf$+'b'"},
      {"N#", "N#", "N#=-12.5"},
      {"I", "I", "I=7"},
      {"ALIAS$", "E$", "ALIAS$=''"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run([&] { return SettingsAssignment(S(c.name), S(c.var)); }), c.want) << c.name;
  }
  EXPECT_EQ(Run([] { return SettingsAssignment(S("A@B"), S("A@B")); }), "<error 147>");
}

TEST_F(SettingsTest, SaveKeepsOtherStatementsAndLoadsBack) {
  // NOM$ stands in the old file twice. Both must go: statements run in order, so a leftover
  // NOM$='older' at the end would undo the saved value at the next load.
  Put("TLCLCUSR.DAT", "NOM$='old'\r\nOTHER$='keep; this'\r\n\r\nVEN$='old seller'\nNOM$='older'");
  const std::string tricky = "Ana's \"best\" shop; open 9-5\r\nline 2";
  SetText("NOM$", tricky);
  SetText("CIF$", "B-123");
  SetNumber("TOT#", "1234.56");
  // COPY$=CIF$ saves the value of CIF$ under another name. The listed names come first, in list
  // order, then the old statements that were not replaced.
  EXPECT_EQ(SettingsSave(S("%APNAME%CLCUSR.DAT"), S("NOM$,CIF$,TOT#,COPY$=CIF$")), 0);
  EXPECT_EQ(Get("TLCLCUSR.DAT"),
            "NOM$=\"Ana's \"+'\"best\" shop; open 9-5'+.lf$+'line 2'\r\n"
            "CIF$='B-123'\r\n"
            "TOT#=1234.56\r\n"
            "COPY$='B-123'\r\n"
            "OTHER$='keep; this'\r\n"
            "VEN$='old seller'\r\n");
  EXPECT_EQ(Get("TLCLCUSR.DAT.new"), "<missing>");

  // The load at the end of the save ran the file: change the variables and
  // load again to see every value come back.
  SetText("NOM$", "");
  SetText("CIF$", "");
  SetText("OTHER$", "");
  EXPECT_EQ(SettingsLoad(S("%APNAME%CLCUSR.DAT"), true), 0);
  EXPECT_EQ(Text("NOM$"), tricky);
  EXPECT_EQ(Text("CIF$"), "B-123");
  EXPECT_EQ(Number("TOT#"), "1234.56");
  EXPECT_EQ(Text("OTHER$"), "keep; this");
  // The test never sets VEN$ itself, so its value can only have come from the file.
  EXPECT_EQ(Text("VEN$"), "old seller");
}

TEST_F(SettingsTest, SaveFailuresLeaveTheOldFileWhole) {
  Put("TLCLCUSR.DAT", "NOM$='old'");
  // The bad name comes second in the list, yet the valid NOM$ before it must not reach the file
  // either.
  EXPECT_EQ(SettingsSave(S("TLCLCUSR.DAT"), S("NOM$,A@B")), SINTAXERROR);
  EXPECT_EQ(Get("TLCLCUSR.DAT"), "NOM$='old'");
  ErrorClear();
  EXPECT_EQ(SettingsSave(S("nofolder\\TLCLCUSR.DAT"), S("NOM$")), DISKWRITERROR);
  EXPECT_EQ(ErrorRecorded() & 0xFFFF, DISKWRITERROR);
  ErrorClear();
  // A file found by another spelling is replaced, not doubled.
  SetText("NOM$", "new");
  EXPECT_EQ(SettingsSave(S("tlclcusr.dat"), S("NOM$")), 0);
  EXPECT_EQ(Get("TLCLCUSR.DAT"), "NOM$='new'\r\n");
  EXPECT_EQ(Get("tlclcusr.dat"), "<missing>");
}

TEST_F(SettingsTest, LanguageVariablesFollowTheCatalogue) {
  // The expected texts are taken from the catalogue, so a changed wording does not break the test.
  const std::string t5 = Run([] { return MsgText("0005"); });
  const std::string t9 = Run([] { return MsgText("0009"); });
  // An empty text here would let the T1$ check pass even if nothing had been loaded.
  ASSERT_FALSE(t5.empty());
  Put("B/TLLANGVARS.DAT", "T1$=0005\r\nT2$ = 0009\n\nT3$=9999\rT4$=0005");
  EXPECT_EQ(LangVarsLoad(), 0);
  EXPECT_EQ(Text("T1$"), t5);
  EXPECT_EQ(Text("T2$"), t9);
  EXPECT_EQ(Text("T3$"), "");
  EXPECT_EQ(Text("T4$"), t5) << "a lone CR ends a line too";

  // The prefix is now XX, and no folder holds a language file of that name.
  Item(kItemAppName, "XX0001:");
  EXPECT_EQ(LangVarsLoad(), 0) << "a missing file is not an error";
}

}  // namespace
}  // namespace tl
