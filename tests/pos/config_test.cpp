// The point of sale's start on the demo shop: the configuration files in
// their order, the control strings, the language variables, the session mark,
// the callback codes, the default language and the window-size file.
#include "pos/config.h"

#include "lang/env.h"
#include "pos_fixture.h"

namespace tl {
namespace {

using postest::S;
using postest::ShopFixture;

using PosConfigTest = ShopFixture;

TEST_F(PosConfigTest, StartupListIsItemsTwoToFiveWithoutTheDataFolder) {
  MemSetSizes(512, 64);
  ASSERT_EQ(MemInit(), 0);
  uint16_t m = StrMark();
  EXPECT_EQ(StrView(PosStartupConfigList()),
            "%APNAME%CLCUSR.DAT,%APNAME%PARINI.DAT,%APNAME%CLCFIX.DAT;1,VMCLCUSR.DAT");
  StrRelease(m);
}

TEST_F(PosConfigTest, DemoShopStartsWithItsIdentityDrawerBytesAndSession) {
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(Var("NOM$"), "Tillora Demo Shop");
  EXPECT_EQ(Var("DIR$"), "1 Market Street");
  EXPECT_EQ(Var("CIF$"), "B12345678");
  EXPECT_EQ(Var("VEN$"), "Ana,Luis");
  EXPECT_EQ(Var("PSW$"), "");
  // The drawer string became its five bytes, the zero byte included.
  EXPECT_EQ(Var("OPDRW$"), std::string("\x1B\x70\x00\x19\xFA", 5));
  EXPECT_EQ(Var("PAPCT$"), "");
  // The receipt device follows the printer setting (none: the file).
  EXPECT_EQ(Var("TKDEV$"), "receipts.out /LP=0 /WD=40");
  // The language variables file gives message texts.
  EXPECT_EQ(Var("SERVED$"), "Attended by");
  EXPECT_EQ(Var("RETURNS$"), "Devolution amount");
  // The dictionary's files have their numbers.
  EXPECT_EQ(Int("articulos"), 1);
  EXPECT_EQ(Int("tickets"), 2);
  EXPECT_EQ(Int("caja"), 3);
  EXPECT_EQ(Get("TLFSTAT.DAT"), "1");
  EXPECT_TRUE(postest::Boxes().empty());

  EXPECT_EQ(End(), 0);
  EXPECT_EQ(Get("TLFSTAT.DAT"), "0");
}

TEST_F(PosConfigTest, LaterFilesOverrideEarlierOnesAndOptionalOnesMayBeMissing) {
  // Order: user file, PARINI, CLCFIX (required), VMCLCUSR.
  Put("TLPARINI.DAT", "NOM$='From parini'\r\nX1$='p'\r\n");
  Put("VMCLCUSR.DAT", "X1$='vm'\n");
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(Var("NOM$"), "From parini");
  EXPECT_EQ(Var("X1$"), "vm");
  EXPECT_EQ(End(), 0);

  // Only the required file: the start still succeeds.
  Remove("TLCLCUSR.DAT");
  Remove("TLPARINI.DAT");
  Remove("VMCLCUSR.DAT");
  Remove("TLLANGVARS.DAT");
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(Var("NOM$"), "");
  EXPECT_EQ(Var("OPDRW$"), std::string("\x1B\x70\x00\x19\xFA", 5));
  EXPECT_EQ(Var("SERVED$"), "");
  EXPECT_EQ(End(), 0);
}

TEST_F(PosConfigTest, MissingOrEmptyRequiredFileOrBadStatementStopsTheStart) {
  const struct {
    const char* clcfix;  // nullptr: no file
    Status expected;
  } cases[] = {{nullptr, FileNotFound}, {"", FileNotFound}, {"OPDRW$=(1", LoopFailure}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clcfix ? c.clcfix : "<missing>");
    Remove("TLCLCFIX.DAT");
    if (c.clcfix) Put("TLCLCFIX.DAT", c.clcfix);
    Put("TLFSTAT.DAT", "0");
    EXPECT_EQ(Start(), c.expected);
    // The session was never marked running.
    EXPECT_EQ(Get("TLFSTAT.DAT"), "0");
    started_ = false;
    RuntimeShutdown();
    MsgModuleReset();
    ErrorRecord(2, 0, 0, 0);
  }
  // The error named the file and was shown.
  ASSERT_FALSE(postest::Boxes().empty());
  EXPECT_NE(postest::Boxes()[0].find("TLCLCFIX.DAT"), std::string::npos) << postest::Boxes()[0];
}

TEST_F(PosConfigTest, ControlStringsAreTakenModulo256AndEmptyStaysEmpty) {
  Put("TLCLCFIX.DAT", "OPDRW$='27,112,0,25,250'\nPAPCT$='29,86,322,-1'\n");
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(Var("OPDRW$"), std::string("\x1B\x70\x00\x19\xFA", 5));
  EXPECT_EQ(Var("PAPCT$"), std::string("\x1D\x56\x42\xFF", 4));
  SetVar("OPDRW$", "");
  EXPECT_EQ(PosControlBytes(kPosVarDrawer), 0);
  EXPECT_EQ(Var("OPDRW$"), "");
  EXPECT_EQ(PosControlBytes(9), BADINPUTDATA);
}

TEST_F(PosConfigTest, UncleanEndIsReportedAtTheNextStart) {
  Put("TLFSTAT.DAT", "1");
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(postest::Boxes().size(), 1u);
  EXPECT_EQ(postest::Boxes()[0], "Last session uncorrectly closed. Recovering data");
  EXPECT_EQ(End(), 0);
  EXPECT_EQ(Get("TLFSTAT.DAT"), "0");
}

TEST_F(PosConfigTest, CallbackLooksAtTheLowFourBitsOnly) {
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(PosAppCallback(0x21), 0);
  EXPECT_EQ(PosAppCallback(0x31), 0);
  EXPECT_EQ(PosAppCallback(0x05), 0);
  EXPECT_EQ(Get("TLFSTAT.DAT"), "1");
  EXPECT_EQ(PosAppCallback(0x43), 0);  // code 3: the session ended cleanly
  EXPECT_EQ(Get("TLFSTAT.DAT"), "0");
  // Code 2 loads the configuration again (and marks the session running).
  SetVar("NOM$", "changed");
  EXPECT_EQ(PosAppCallback(0x12), 0);
  EXPECT_EQ(Var("NOM$"), "Tillora Demo Shop");
  EXPECT_EQ(Get("TLFSTAT.DAT"), "1");
}

TEST_F(PosConfigTest, DefaultLanguageIsTheFirstOfTheList) {
  MemSetSizes(512, 64);
  ASSERT_EQ(MemInit(), 0);
  ASSERT_EQ(VarsInit(), 0);
  EXPECT_EQ(PosDefaultLanguage(), 0);
  EXPECT_EQ(StrView(EnvGet(kEnvSecSystem, kEnvItemLang)), "EN");
}

TEST_F(PosConfigTest, WindowSizeFile) {
  const struct {
    const char* text;  // nullptr: no file
    PosWindowSize expected;
  } cases[] = {
      {nullptr, {0, 0, false}},
      {"", {0, 0, false}},
      {"1024\n768\n", {1024, 768, true}},
      {"800\r\n600", {800, 600, true}},
      {"1024", {0, 0, false}},       // no height: the work area
      {"1024\n\n", {0, 0, false}},   // an empty second line is no height
      {"wide\n480", {0, 480, true}},  // a height alone still sizes the window
      {"1024\n-5", {0, 0, false}},
      {"99999999999\n600", {0, 600, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "<missing>");
    Remove("config.txt");
    if (c.text) Put("config.txt", c.text);
    PosWindowSize w = PosReadWindowSize();
    EXPECT_EQ(w.width, c.expected.width);
    EXPECT_EQ(w.height, c.expected.height);
    EXPECT_EQ(w.given, c.expected.given);
  }
}

}  // namespace
}  // namespace tl
