// Tests of masks: default masks, the grouped notation with and without the
// "maskparms" item, the number fill (alignment, signs, rounding, overflow,
// separators from the locale item) and the text fill (backslash runs, "?").
#include "format/mask.h"

#include "format_fixture.h"

namespace tl {
namespace test {
namespace {

using MaskTest = FormatTest;

TEST_F(MaskTest, DefaultMaskByTypeAndWidth) {
  struct Case {
    char type;
    int width;
    int dot;
    const char* want;
  } cases[] = {
      {'2', 6, 1, "###.##"}, {'N', 6, 1, "######"}, {'A', 3, 1, R"(\\\)"},
      {'B', 2, 1, R"(\\)"},  {'D', 2, 1, R"(\\)"},  {'L', 1, 1, R"(\)"},
      {'2', 3, 1, "###"},    {'2', 4, 1, "#.##"},   {'9', 11, 1, "#.#########"},
      {'P', 5, 1, ""},       {'C', 5, 1, ""},       {'T', 5, 1, ""},
      {'A', 0, 1, ""},       {'N', -1, 1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run([&] { return DefaultMask(c.type, c.width, c.dot); }), c.want)
        << c.type << c.width;
}

TEST_F(MaskTest, DefaultMaskTakesTheUsersDecimalSeparatorWithoutTheDotFlag) {
  EXPECT_EQ(Run([] { return DefaultMask('2', 6, 0); }), "###.##");
  SetLocale(kSpanishNumberParams, kSpanishDateParams);
  EXPECT_EQ(Run([] { return DefaultMask('2', 6, 0); }), "###,##");
  EXPECT_EQ(Run([] { return DefaultMask('2', 6, 1); }), "###.##");
}

TEST_F(MaskTest, MaskFromSpec) {
  struct Case {
    const char* spec;
    const char* want;
  } cases[] = {
      {"#######,.2", "###,###.##"},
      {"######0,.2", "###,##0.00"},
      {"##########,.0", "#,###,###,###"},
      {"#######,.2 EUR", "###,###.## EUR"},
      {"$ #####0,.2", "$ ##,##0.00"},
      {"A5", R"(\\\\\)"},
      {"N6", "######"},
      {"26", "###.##"},
      {"#,##0.00", "#,##0.00"},  // no grouped notation
      {",.2###", ",.2###"},      // ",." at the very start
      {"'a,.'###", "'a,.'###"},  // ",." inside quotes
      {"AB", "AB"},              // rest is no number: a mask
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run([&] { return MaskFromSpec(StrFromZ(c.spec)); }), c.want) << c.spec;
}

TEST_F(MaskTest, MaskParmsSelectTheDecimalCount) {
  ASSERT_EQ(EnvSet(kEnvSecSystem, kEnvItemMaskParms, StrFromZ("3,0,1")), 0);
  struct Case {
    const char* spec;
    const char* want;
  } cases[] = {
      {"#######,.0", "##,###.###"},  // item 1: 3 decimals
      {"#######,.1", "##,###,###"},  // item 2: 0, no decimal point
      {"#######,.2", "####,###.#"},  // item 3: 1
      {"#######,.7", "##,###,###"},  // beyond the list: 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run([&] { return MaskFromSpec(StrFromZ(c.spec)); }), c.want) << c.spec;
}

struct FillCase {
  const char* mask;
  const char* value;
  int mode;
  const char* want;
};

TEST_F(MaskTest, NumberFill) {
  const FillCase cases[] = {
      {"###.##", "12.5", 255, " 12.50"},
      {"#.##", "0.5", 255, "0.50"},
      {"####", "-7", 255, "  -7"},
      {"#,###,###.##", "1234567.891", 255, "1,234,567.89"},
      {"##0.00", "", 255, "  0.00"},
      {"###.##", "0", 255, "  0.00"},
      {"###.##", "", 255, "      "},
      {"##.##", "-0.5", 255, "-0.50"},
      {"##0.00", ".5", 255, "  0.50"},
      {"##.##", "-.5", 255, "-0.50"},
      {"#,###,###.##", "123", 255, "      123.00"},
      {"#,###,###.##", "-1234", 255, "   -1,234.00"},
      {"#,###,###.##", "-123", 255, "     -123.00"},
      {"0,000", "7", 255, "0,007"},
      {"000", "7", 255, "007"},
      {"000", "-5", 255, "-05"},  // the sign left of the zeros that fill the left
      {"00,000", "-5", 255, "-0,005"},
      {"0##", "-5", 255, "-05"},
      {"$ #,##0.00 USD", "1234.5", 255, "$ 1,234.50 USD"},
      {R"("#"##)", "12", 255, R"("#"12)"},  // a quoted "#" is literal
      {"###.##", " 12.5 ", 1, " 12.50"},    // blanks trimmed
      {"###.##", "12.5-", 1, " 12.50"},     // trailing non-digits dropped first
  };
  for (const FillCase& c : cases)
    EXPECT_EQ(Run([&] { return ApplyMask(StrFromZ(c.mask), StrFromZ(c.value), c.mode); }), c.want)
        << c.mask << " <- " << c.value;
}

TEST_F(MaskTest, NumberFillRoundsHalfAwayFromZero) {
  const FillCase cases[] = {
      {"####.##", "1.005", 1, "   1.01"},
      {"####.##", "-1.005", 1, "  -1.01"},
      {"####.##", "1.004", 1, "   1.00"},
      {"####", "2.5", 1, "   3"},
      {"####", "-2.5", 1, "  -3"},
      {"#.#", "0.04", 1, "0.0"},
      {"#.##", "9.999", 1, "10.0"},  // the carry gives up a decimal instead of the "1"
      {"##", "99.5", 1, "00"},       // no decimal left to give up: lost on the left
      // Rounded once, from the value's digits (not to _PRECIS first).
      {"##.#", "12.345", 1, "12.3"},
      {"###", "2.496", 1, "  2"},
      {"###", "-2.496", 1, " -2"},
      {"##.#", "-0.04", 1, " 0.0"},  // nothing negative is left to show
      {"###.#", "9.96", 1, " 10.0"},
  };
  for (const FillCase& c : cases)
    EXPECT_EQ(Run([&] { return ApplyMask(StrFromZ(c.mask), StrFromZ(c.value), c.mode); }), c.want)
        << c.mask << " <- " << c.value;
}

TEST_F(MaskTest, NumberOverflowUsesCommasThenDecimalsThenLosesDigitsOnTheLeft) {
  const FillCase cases[] = {
      {"###.##", "123456", 1, "123456"},
      {"###.##", "1234", 1, "1234.0"},
      {"###.##", "12345.67", 1, " 12346"},
      {"#,###", "12345", 1, "12345"},
      {"#,###.##", "-1234.5", 1, "-1234.50"},
      {"#,,##", "12345", 1, "12345"},  // two adjacent commas both become digits
      {"###", "123456", 1, "456"},
      {"###", "-1234", 1, "-34"},  // never without the sign: it takes a digit's place
      {"##", "-123", 255, "-3"},
      {"##", "-5", 255, "-5"},
  };
  for (const FillCase& c : cases)
    EXPECT_EQ(Run([&] { return ApplyMask(StrFromZ(c.mask), StrFromZ(c.value), c.mode); }), c.want)
        << c.mask << " <- " << c.value;
  uint16_t lost = 0;
  EXPECT_EQ(V(MaskFillNumber(StrFromZ("###"), StrFromZ("123456"), true, &lost)), "456");
  EXPECT_EQ(lost, 3);
}

TEST_F(MaskTest, NumberFillRoundsWithThePrecisionInForce) {
  // With P = 0 a value is read as a whole number before it is laid in.
  ASSERT_EQ(SysIntSet(kSysPrecis, 0), 0);
  EXPECT_EQ(Run([] { return ApplyMask(StrFromZ("###.##"), StrFromZ("12.345"), 1); }), " 12.00");
  ASSERT_EQ(SysIntSet(kSysPrecis, 4), 4);
  EXPECT_EQ(Run([] { return ApplyMask(StrFromZ("###.###"), StrFromZ("12.34551"), 1); }), " 12.346");
}

TEST_F(MaskTest, SeparatorsFollowTheLocaleItemExceptInNumberMode) {
  SetLocale(kSpanishNumberParams, kSpanishDateParams);
  EXPECT_EQ(Run([] { return ApplyMask(StrFromZ("#,###,###.##"), StrFromZ("1234567.891"), 255); }),
            "1.234.567,89");
  EXPECT_EQ(Run([] { return ApplyMask(StrFromZ("#,###,###.##"), StrFromZ("1234567.891"), 1); }),
            "1,234,567.89");
  EXPECT_EQ(Run([] { return ApplyMask(StrFromZ("##0.00"), StrFromZ(""), 255); }), "  0,00");
  // Back to the built-in texts: the change of the item is seen at once.
  SetLocale(kBuiltinNumberParams, kBuiltinDateParams);
  EXPECT_EQ(Run([] { return ApplyMask(StrFromZ("##0.00"), StrFromZ("1.5"), 255); }), "  1.50");
}

TEST_F(MaskTest, TextFill) {
  const FillCase cases[] = {
      {R"((\\\) \\\-\\\\)", "5551234567", 255, "(555) 123-4567"},
      {R"(\    \)", "ABCDEFGH", 0, "ABCDEF"},    // one field over the whole run
      {R"(\  \  \)", "ABCDEFGH", 0, "ABCDEFG"},  // runs sharing a backslash
      {R"(\ x\)", "AB", 0, "A xB"},              // a run holding text stays literal
      {R"(\   )", "AB", 0, "A   "},              // a run never closed
      {R"(\\\\)", "AB", 0, "AB  "},              // value exhausted: blanks
      {"?\?/?\?", "12345", 0, "12/45"},          // "?" first: by position
      {"?\?/?\?", "1", 0, "1 /  "},
      {R"(\?\)", "ABC", 0, "ABC"},   // "?" after a backslash: in sequence
      {R"(0?\)", "ABC", 0, "0BA"},   // "0" first: "?" by position
      {R"(#\\)", "AB", 0, "#AB"},    // "#" is literal in a text fill
      {R"(\\\)", "12", 255, "12 "},  // numeric value, text mask
  };
  for (const FillCase& c : cases)
    EXPECT_EQ(Run([&] { return ApplyMask(StrFromZ(c.mask), StrFromZ(c.value), c.mode); }), c.want)
        << c.mask << " <- " << c.value;
}

TEST_F(MaskTest, MaskChoosesNothingToFill) {
  const FillCase cases[] = {
      {"ABC", "12", 255, "ABC"},  // no placeholders at all
      {"ABC", "12", 1, "ABC"},    {"ABC", "xy", 0, "ABC"},
      {"'#0'", "12", 1, "'#0'"},                                  // placeholders only inside quotes
      {"###", "abc", 255, "###"},                                 // a number mask cannot show text
      {"###", "12", 0, "###"},    {R"(\\\)", "12", 1, R"(\\\)"},  // number mode, no digit positions
  };
  for (const FillCase& c : cases)
    EXPECT_EQ(Run([&] { return ApplyMask(StrFromZ(c.mask), StrFromZ(c.value), c.mode); }), c.want)
        << c.mask << " <- " << c.value;
}

TEST_F(MaskTest, ErrorStringsComeBackUnchanged) {
  DynString r = ApplyMask(StrFromZ("###"), StrError(BADINPUTDATA), 255);
  EXPECT_TRUE(StrIsError(r));
  EXPECT_EQ(r.length, BADINPUTDATA);
  r = ApplyMask(StrError(OUTOFMEMORY), StrFromZ("1"), 255);
  EXPECT_TRUE(StrIsError(r));
  EXPECT_EQ(r.length, OUTOFMEMORY);
  r = MaskFromSpec(StrError(OUTOFMEMORY));
  EXPECT_EQ(r.length, OUTOFMEMORY);
}

TEST_F(MaskTest, AFullStringAreaIsReportedNotOverrun) {
  // Fill the area up to a few bytes; the fill must fail cleanly.
  while (StrFreeSpace() > 64) {
    uint32_t n = StrFreeSpace() - 64;
    ASSERT_FALSE(StrIsError(StrAlloc(uint16_t(n > 60000 ? 60000 : n))));
  }
  DynString r = ApplyMask(StrFromZ(std::string(200, '#').c_str()), StrFromZ("12"), 1);
  EXPECT_TRUE(StrIsError(r));
  EXPECT_EQ(r.length, OUTOFMEMORY);
  StrRelease(mark_);
}

}  // namespace
}  // namespace test
}  // namespace tl
