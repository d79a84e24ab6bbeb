// Tests of the message catalogue: the built-in texts byte for byte, the block
// a code is looked up in, inline default texts, and the language module read
// from real files (and from an alternative loader).
#include "app/messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/msgbox.h"
#include "app_fixture.h"
#include "lang/env.h"

namespace tl {
namespace {

using apptest::S;
using apptest::V;

class MessagesTest : public apptest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    MsgModuleReset();
  }
  void TearDown() override {
    MsgModuleReset();
    AppFixture::TearDown();
  }
  std::string Msg(const std::string& code) {
    return Run([&] { return MsgText(S(code)); });
  }
  std::string Builtin(const std::string& code) {
    return Run([&] { return MsgBuiltinText(S(code)); });
  }
  // Lines of a module file, joined with the given line end.
  static std::string Lines(std::initializer_list<std::string> lines, const char* eol = "\n") {
    std::string s;
    for (const std::string& l : lines) s += l + eol;
    return s;
  }
};

TEST_F(MessagesTest, BuiltinTextsAreExact) {
  EXPECT_EQ(Msg("0019"), ".,'0123456789.-D',' NY','  ,NO,YES'");
  EXPECT_EQ(Msg("0033"),
            "Remember your Safety Copies\n\r\xBF"
            "Do you want to Close Program? (%i Screens, %i Windows)");
  EXPECT_EQ(Msg("0117"),
            "'January,February,March,April,May,June,July,August,September,October,"
            "November,December','[M] [D],[Y]'");
  EXPECT_EQ(Msg("0110"), "'Reports','\tCreate New,[$]','\tReports,[$]%APNAME%report.ppn'");
  EXPECT_EQ(Msg("0120"), "'Help','\tHelp,Help','\tAbout,Help About'");
  EXPECT_EQ(Msg("0111"),
            "'Transactions','\tExport','\t\tRelative,[$]4','\t\tSecuential,[$]20','"
            "\t\tDelimited,[$]52','\t\tList,[$]16404','\tImport','\t\tRelative,[$]5','"
            "\t\tSecuential,[$]21','\t\tDelimited,[$]53','\tIntern','\t\tCounter,[$]128','"
            "\t\tSelf Update,[$]1','\t\tRelational Update,[$]3','\t\tRelational Unupdate,[$]11','"
            "\t\tDeletion,[$]8','\tPredefinined,[$]0'");
  EXPECT_EQ(Msg("0017"), "Bad params for screen field %s\r\n (%s)");
  EXPECT_EQ(Msg("0008"), "Warning ");
  EXPECT_EQ(Msg("0009"), "Error ");
  EXPECT_EQ(Msg("0011"), "Yy,Nn");
  EXPECT_EQ(Msg("1002"),
            "To begin using your POS, you must setup items.\r\nIt is needed to have a keyboard "
            "attached for this procedure.\r\nHit key 'adm' (Administration) to begin");
  EXPECT_EQ(Msg("1021"), "No terminal folders found.");
}

TEST_F(MessagesTest, LookupsAreRememberedExactly) {
  // The first lookup of each code searches its block, the second is
  // remembered: both must agree, found or not, for every four-digit code.
  int found = 0;
  for (int n = 0; n < 10000; ++n) {
    char code[5];
    std::snprintf(code, sizeof code, "%04d", n);
    const std::string first = Builtin(code), again = Builtin(code);
    ASSERT_EQ(first, again) << code;
    found += !first.empty();
  }
  EXPECT_GT(found, 100);
  EXPECT_EQ(Builtin("0019"), ".,'0123456789.-D',' NY','  ,NO,YES'");
  EXPECT_EQ(Builtin("001"), "") << "not a four-digit code: searched each time";
}

TEST_F(MessagesTest, AboutTextHasTenPlacesInItsLayout) {
  std::string about = Msg("0076");
  size_t places = 0;
  for (size_t p = about.find("%s"); p != std::string::npos; p = about.find("%s", p + 2)) ++places;
  EXPECT_EQ(places, 10u);
  size_t eol = about.find("\r\n");
  ASSERT_NE(eol, std::string::npos);
  std::string first = about.substr(0, eol);
  EXPECT_NE(first.find("Tillora"), std::string::npos);
  EXPECT_NE(first.find("(%s)"), std::string::npos);
  EXPECT_EQ(about.substr(eol),
            "\r\n\r\n%s\r\n\r\nVersion %s (%s %s %s %s)\r\n\r\nRunning:%s\r\nDefault:%s\r\n"
            "Shared folder:%s");
}

// Every code of the catalogue is found and its text ends at its own tab: a
// quote left open in one text would swallow the messages after it.
TEST_F(MessagesTest, EveryCodeIsFoundWhole) {
  std::vector<int> codes;
  for (int c = 1; c <= 68; ++c) codes.push_back(c);
  for (int c = 70; c <= 77; ++c) codes.push_back(c);
  for (int c = 80; c <= 101; ++c) codes.push_back(c);
  for (int c = 110; c <= 121; ++c) codes.push_back(c);
  codes.push_back(130);
  for (int c = 1001; c <= 1017; ++c) codes.push_back(c);
  codes.push_back(1021);
  for (int c : codes) {
    char code[8];
    std::snprintf(code, sizeof code, "%04d", c);
    std::string text = Builtin(code);
    EXPECT_FALSE(text.empty()) << code;
    for (size_t p = text.find('\t'); p != std::string::npos; p = text.find('\t', p + 1))
      EXPECT_FALSE(p + 5 < text.size() && isdigit(text[p + 1]) && text[p + 5] == ' ')
          << code << " runs into the next message";
  }
  for (const char* absent : {"0000", "0069", "0078", "0102", "0131", "1018", "1022", "9999"})
    EXPECT_EQ(Builtin(absent), "") << absent;
}

TEST_F(MessagesTest, BlockBoundaries) {
  EXPECT_EQ(Msg("0039"), "Continue?");  // block 1
  EXPECT_EQ(Msg("0040"), "View Log?");  // block 2
  EXPECT_EQ(Msg("0089"), "Relative,Secuential,Delimited,List");
  EXPECT_EQ(Msg("0090"), "Database access");  // block 3
  EXPECT_EQ(Msg("0999"), "");
  EXPECT_EQ(Msg("1000"), "");
  EXPECT_EQ(Msg("1001"), "Please confirm shutdown");  // block 4
  // A code never matches digits inside a text: 0128 is no message, though
  // "[$]128" appears in 0111, and 0004 is not found in "16404".
  EXPECT_EQ(Msg("0128"), "");
  EXPECT_EQ(Msg("0004"), "File not found:%s");
  EXPECT_EQ(Msg("12"), "");
  EXPECT_EQ(Msg(""), "");
  EXPECT_EQ(Run([] { return MsgText(StrError(BADINPUTDATA)); }), "");
}

TEST_F(MessagesTest, InlineDefaultWithoutModule) {
  EXPECT_EQ(Msg("0011 Oo,Nn"), "Oo,Nn");
  EXPECT_EQ(Msg("1500 Hello world"), "Hello world");
  EXPECT_EQ(Msg("0011 "), "");
  EXPECT_EQ(Msg("0011"), "Yy,Nn");
  EXPECT_EQ(MsgModuleState(), kMsgModuleTried);
}

TEST_F(MessagesTest, ModuleReplacesTextsWithGapsAndSkipsBadLines) {
  Put("VM_LANG_ES.MSJ", Lines({"; comentario", "0005 Hecho", "0007 Sin datos\\nOtra linea",
                               "0011 Ss,Nn", "0010 fuera de orden", "0011 repetido", "",
                               "abcd no es codigo", "0000 cero", "0013 Error fatal"},
                              "\r\n"));
  EXPECT_EQ(Msg("0007"), "Sin datos\r\nOtra linea");
  EXPECT_EQ(MsgModuleState(), kMsgModuleLoaded);
  EXPECT_EQ(Msg("0005"), "Hecho");
  EXPECT_EQ(Msg("0006"), "");  // a gap between two codes of the module
  EXPECT_EQ(Msg("0008"), "");
  EXPECT_EQ(Msg("0010"), "");  // its line came after 0011: skipped
  EXPECT_EQ(Msg("0011"), "Ss,Nn");
  EXPECT_EQ(Msg("0012"), "");
  EXPECT_EQ(Msg("0013"), "Error fatal");
  // Outside the module's range: the built-in texts.
  EXPECT_EQ(Msg("0004"), "File not found:%s");
  EXPECT_EQ(Msg("0014"), "Information Request");
  // With a module the inline default gives way, except where nothing else
  // has the code.
  EXPECT_EQ(Msg("0011 Yy,Nn"), "Ss,Nn");
  EXPECT_EQ(Msg("0039 Weiter?"), "Continue?");
  EXPECT_EQ(Msg("1500 Hello"), "Hello");
  // The texts lie end to end in item 9.2 and the line queue is empty again.
  EXPECT_EQ(V(EnvGet(9, 2)), "HechoSin datos\r\nOtra lineaSs,NnError fatal");
  EXPECT_EQ(EnvCount(kEnvSecFileLn), 0);
  // Loaded once: a later language change does not reload.
  Item(kItemLanguage, "FR");
  Put("VM_LANG_FR.MSJ", "0005 Fait\n");
  EXPECT_EQ(Msg("0005"), "Hecho");
}

TEST_F(MessagesTest, ModuleOfTheLanguageInTheDefaultFolder) {
  Mkdir("apps");
  Put("apps/VM_LANG_DE.MSJ", "0039 Weiter?");  // no line end at the end
  Put("apps/VM_LANG_ES.MSJ", "0039 Continuar?\n");
  Item(kItemDefaultFolder, root_ + "\\apps");
  Item(kItemLanguage, "DE");
  EXPECT_EQ(Msg("0039"), "Weiter?");
}

TEST_F(MessagesTest, ModuleFilePatternIgnoresCase) {
  Put("vm_lang_it.msj", "0039 Continuare?\n");
  EXPECT_EQ(Msg("0039"), "Continuare?");
}

TEST_F(MessagesTest, ModuleRangeIsLimitedTo256Codes) {
  Put("VM_LANG_EN.MSJ", Lines({"0100 first", "0355 last in range", "0356 beyond", "0400 also"}));
  EXPECT_EQ(Msg("0100"), "first");
  EXPECT_EQ(Msg("0355"), "last in range");
  EXPECT_EQ(Msg("0356"), "");  // the built-in catalogue has no 0356 either
  EXPECT_EQ(Msg("0101"), "");
  EXPECT_EQ(Msg("0400 default"), "default");
}

TEST_F(MessagesTest, ModuleHoldsRuntimeAndApplicationRanges) {
  // The application's codes have a range of their own: a whole catalogue
  // (0001..0130 and 1001..1021) fits in one module.
  Put("VM_LANG_EN.MSJ", Lines({"0001 uno", "0130 ciento treinta", "1001 mil uno", "1021 fin",
                               "1257 beyond the application range", "1500 also beyond"}));
  EXPECT_EQ(Msg("0001"), "uno");
  EXPECT_EQ(Msg("0130"), "ciento treinta");
  EXPECT_EQ(Msg("1001"), "mil uno");
  EXPECT_EQ(Msg("1021"), "fin");
  EXPECT_EQ(Msg("1010"), "");  // skipped inside the range: empty
  EXPECT_EQ(Msg("0500"), "");  // between the ranges: the built-in (none)
  EXPECT_EQ(Msg("0131 default"), "default");
  EXPECT_EQ(Msg("1257 default"), "default");
  EXPECT_EQ(Msg("1500 default"), "default");
}

TEST_F(MessagesTest, ApplicationCodesAloneOrOutOfOrder) {
  // Codes still ascend across the whole module: a runtime code after an
  // application one is skipped.
  Put("VM_LANG_EN.MSJ", Lines({"1004 Menu", "0005 late", "1013 Tickets"}));
  EXPECT_EQ(Msg("1004"), "Menu");
  EXPECT_EQ(Msg("1013"), "Tickets");
  EXPECT_EQ(Msg("0005"), "Process Completed Succesfully");
}

TEST_F(MessagesTest, ModuleOf256LinesIsIgnoredWhole) {
  std::string text;
  for (int i = 1; i <= 256; ++i)
    text += (i < 10 ? "000" : i < 100 ? "00" : "0") + std::to_string(i) + " line\n";
  Put("VM_LANG_EN.MSJ", text);
  EXPECT_EQ(Msg("0039"), "Continue?");
  EXPECT_EQ(MsgModuleState(), kMsgModuleTried);
  EXPECT_EQ(EnvCount(kEnvSecFileLn), 0);
}

TEST_F(MessagesTest, ModuleOf255LinesIsTaken) {
  std::string text;
  for (int i = 1; i <= 255; ++i)
    text += (i < 10    ? "000"
             : i < 100 ? "00"
                       : "0") +
            std::to_string(i) + " line " + std::to_string(i) + "\n";
  Put("VM_LANG_EN.MSJ", text);
  EXPECT_EQ(Msg("0001"), "line 1");
  EXPECT_EQ(Msg("0255"), "line 255");
  EXPECT_EQ(Msg("0256"), "");
}

TEST_F(MessagesTest, EmptyOrCommentOnlyModuleLeavesBuiltinTexts) {
  Put("VM_LANG_EN.MSJ", "# nothing here\n\n");
  EXPECT_EQ(Msg("0005"), "Process Completed Succesfully");
  EXPECT_EQ(MsgModuleState(), kMsgModuleTried);
  EXPECT_EQ(EnvCount(kEnvSecFileLn), 0);
}

TEST_F(MessagesTest, AlternativeLoaderQueuesTheLines) {
  struct Arg {
    int calls = 0;
  } arg;
  MsgModuleLoad(
      [](void* a) -> uint16_t {
        ++static_cast<Arg*>(a)->calls;
        EnvQueuePush(StrFromZ("0020 Annuler"));
        EnvQueuePush(StrFromZ("0022 Maintenance"));
        return 2;
      },
      &arg);
  EXPECT_EQ(arg.calls, 1);
  EXPECT_EQ(MsgModuleState(), kMsgModuleLoaded);
  EXPECT_EQ(Msg("0020"), "Annuler");
  EXPECT_EQ(Msg("0021"), "");
  EXPECT_EQ(Msg("0022"), "Maintenance");
  EXPECT_EQ(EnvCount(kEnvSecFileLn), 0);
  // Once per run.
  MsgModuleLoad([](void*) -> uint16_t { return 0; }, nullptr);
  EXPECT_EQ(Msg("0020"), "Annuler");
}

TEST_F(MessagesTest, ModuleGivesTheYesLetter) {
  Put("VM_LANG_ES.MSJ", "0011 Ss,Nn\n");
  MsgBoxProvider old =
      MsgBoxSetProvider([](std::string_view, std::string_view, int, bool) { return IDYES; });
  EXPECT_EQ(MsgBox(S("?"), S(""), kBoxYesNo), 'S');
  EXPECT_EQ(AskYesNo(S("Seguro?")), 1);
  MsgBoxSetProvider([](std::string_view, std::string_view, int, bool) { return IDNO; });
  EXPECT_EQ(MsgBox(S("?"), S(""), kBoxYesNo), 'N');
  EXPECT_EQ(AskYesNo(S("Seguro?")), 0);
  MsgBoxSetProvider(old);
}

TEST_F(MessagesTest, FormatTakesEveryConversionAsText) {
  auto fmt = [&](const std::string& f, std::initializer_list<DynString> args, uint16_t max = 100) {
    return Run([&] { return MsgFormat(max, S(f), args); });
  };
  EXPECT_EQ(fmt("There are windows open (%i Screens, %i Windows)", {S("2"), S("3")}),
            "There are windows open (2 Screens, 3 Windows)");
  EXPECT_EQ(fmt("%s and %s", {S("one")}), "one and ");
  EXPECT_EQ(fmt("100%% %n%p %-20s|", {S("a"), S("b"), S("c")}), "100% ab c|");
  EXPECT_EQ(fmt("trailing %", {}), "trailing %");
  EXPECT_EQ(fmt("%s%s", {S("abcdef"), S("ghij")}, 8), "abcdefgh");
}

}  // namespace
}  // namespace tl
