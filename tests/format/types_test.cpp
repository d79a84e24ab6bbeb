// Tests of field types: fitting to a width (with the out-of-bounds error),
// display and input conversions for every kind, typed numbers, the widths and
// stored forms kept for older data, and the locale item as the source of
// separators and logical words.
#include "format/types.h"

#include "core/status.h"
#include "format/date.h"
#include "format_fixture.h"

namespace tl {
namespace test {
namespace {

using TypesTest = FormatTest;

// A width of -1 asks for the converted value without fitting it to a width.
struct Case {
  char type;
  const char* value;
  int width;
  const char* want;
};

// Run turns an error string into this text, taking the number from the string's length field, so a
// table row can expect an error like any other result.
constexpr const char* kOutOfBounds = "<error 168>";

// Text is padded and cut on the right, dates lose characters on the left (the century goes first),
// and numbers are right-aligned. A number gives up decimals to fit, but never whole digits:
// "123.456" in 4 becomes " 123", while "12345" in 3 is an error. Rounding works on the original
// digits: "12.345" in 4 gives 12.3, where going through 12.35 would give 12.4.
TEST_F(TypesTest, FitToWidth) {
  const Case cases[] = {
      {'A', "abc", 5, "abc  "},
      {'A', "abcdef", 3, "abc"},
      {'P', "x", 2, "x "},
      {'B', "12", 4, "12  "},
      {'C', "12", 4, "12  "},
      {'D', "20240115", 6, "240115"},
      {'F', "20240115", 8, "20240115"},
      {'D', "2024", 6, "2024  "},
      {'F', "", 8, "        "},
      {'N', "12", 5, "   12"},
      {'N', " 12 ", 5, "   12"},
      {'2', "1.005", 8, "   1.005"},
      {'2', "12.345", 5, "12.35"},
      {'N', "12.345", 4, "12.3"},  // rounded once, from the digits
      {'N', "-12.345", 5, "-12.3"},
      {'N', "123.456", 4, " 123"},
      {'N', "-12.5", 3, "-13"},
      {'N', "12345", 3, kOutOfBounds},
      {'N', "-123.4", 3, kOutOfBounds},
      {'N', "99.7", 2, kOutOfBounds},  // the rounding carries past the width
      {'L', "1", 1, "1"},
      {'L', "", 1, " "},
      {'V', "abc", 3, "   "},
      {'T', "abc", 2, "  "},
      {'N', "abc", -1, "abc"},
      {'A', "abc", 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run([&] { return FitToWidth(c.type, StrFromZ(c.value), c.width); }), c.want)
        << c.type << c.width << " '" << c.value << "'";
}

TEST_F(TypesTest, OutOfBoundsIsRecordedAtFormatStrings) {
  ErrorRecord(2, 0, 0, 0);
  EXPECT_EQ(Run([] { return FitToWidth('N', StrFromZ("123456"), 4); }), kOutOfBounds);
  // The recorded value holds the module in its upper sixteen bits and the error code in the lower
  // sixteen.
  EXPECT_EQ(ErrorRecorded(), (uint32_t(ModFormatStrings) << 16) | DATAOUTBOUND);
  ErrorRecord(2, 0, 0, 0);
}

// A digit as type code is the number of decimals, so '2' turns 1.005 into 1.01 and '3' turns 7
// into 7.000. Type 'N' has no such mask here and keeps the decimal of 12.5, unlike in
// FormatForDisplay, which shows a whole number.
TEST_F(TypesTest, FitToTypeLaysDigitCodesIntoTheirMask) {
  const Case cases[] = {
      {'2', "12.5", 6, " 12.50"}, {'2', "1.005", 8, "    1.01"}, {'3', "7", 7, "  7.000"},
      {'2', "12.5", -1, "12.50"}, {'N', "12.5", 6, "  12.5"},    {'A', "ab", 3, "ab "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run([&] { return FitToType(c.type, StrFromZ(c.value), c.width); }), c.want)
        << c.type << c.width << " '" << c.value << "'";
}

// Display does not report an overflow as FitToWidth does: -123 in 2 shows as "-3", and a value
// that is no number fills an 'N' field with "#". For dates the width picks the picture, 8 or 10,
// and a width of 6 shows blanks. An empty 'D' shows today, but an empty 'F' stays blank.
TEST_F(TypesTest, FormatForDisplay) {
  const Case cases[] = {
      {'2', "12.5", 6, " 12.50"},
      {'2', "0", 6, "  0.00"},
      {'2', "", 6, "      "},
      {'2', " 12.5 ", 6, " 12.50"},
      {'N', "1234", 6, "  1234"},
      {'N', "12.5", 4, "  13"},
      {'2', "1234.5", 8, " 1234.50"},
      {'N', "12", -1, "12"},
      {'N', "abc", 4, "####"},
      {'N', "-123", 2, "-3"},  // too narrow: never shown without the sign
      {'N', "-123", 4, "-123"},
      {'L', "1", 3, "YES"},
      {'L', "0", 3, "NO "},
      {'L', "", 3, "   "},
      {'L', "x", 3, "NO "},
      {'L', "1", 1, "Y"},
      {'L', "1", -1, "YES"},
      {'D', "20240115", 8, "01-15-24"},
      {'D', "20240115", 10, "01-15-2024"},
      {'D', "", 8, "01-15-24"},
      {'F', "", 8, "        "},
      {'F', "", 10, "          "},
      {'D', "20240115", 6, "      "},
      {'F', "20240230", 10, "          "},
      {'D', "20240115  ", 10, "01-15-2024"},
      {'A', "abc", 5, "abc  "},
      {'A', "abc", 3, "abc"},
      {'A', "abc", -1, "abc"},
      {'P', "secret", 3, "sec"},
      {'V', "abc", 2, "  "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run([&] { return FormatForDisplay(c.type, StrFromZ(c.value), c.width); }), c.want)
        << c.type << c.width << " '" << c.value << "'";
}

// Types 'B' and 'C' drop characters that are not digits, and 'C' then fills with zeros on the
// right, so "1-2" in 5 becomes "12000". A typed number ends at the first character that can't
// continue it: "1,234" gives 1. An exponent is worked out before the width is checked, so "5D3"
// needs four places and fails in 3. An impossible date becomes blanks, not an error.
TEST_F(TypesTest, ParseDisplayText) {
  const Case cases[] = {
      {'C', "12", 5, "12000"},
      {'C', "   ", 5, "     "},
      {'C', "1-2", 5, "12000"},
      {'C', "12", -1, "12"},
      {'B', "1a2", 4, "12  "},
      {'L', "y", 1, "1"},
      {'L', "N", 1, "0"},
      {'L', "x", 1, " "},
      {'L', "", 1, " "},
      {'L', " ", 1, " "},
      {'L', "yes", 3, "  1"},
      {'2', "1.005", 8, "    1.01"},
      {'2', "-1.005", 8, "   -1.01"},
      {'N', "007", 5, "    7"},
      {'2', "12", 6, " 12.00"},
      {'2', "abc", 6, "      "},
      {'N', "1234567", 6, kOutOfBounds},
      {'2', "12345", 6, " 12345"},
      {'2', "1.005", -1, "1.01"},
      {'N', "12.6", -1, "13"},
      {'N', "1,234", 6, "     1"},
      {'N', "2.496", 3, "  2"},       // rounded once, from the typed text
      {'N', "5D3", 3, kOutOfBounds},  // exponent form: the plain number is stored
      {'N', "5D3", 6, "  5000"},
      {'2', "-1.5D2", 8, " -150.00"},
      {'2', "1.25D-1", 6, "  1.25"},  // a "-" ends the typed number: no exponent
      {'N', "5D", 4, "   5"},
      {'D', "150124", 8, "20240115"},
      {'D', "1/15/24", 8, "20240115"},
      {'D', "", 8, "20240115"},
      {'F', "        ", 8, "        "},
      {'D', "20240115", 6, "240115"},
      {'D', "2/30/24", 8, "        "},
      {'A', "abc", 5, "abc  "},
      {'T', "abc", 3, "   "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run([&] { return ParseDisplayText(c.type, StrFromZ(c.value), c.width); }), c.want)
        << c.type << c.width << " '" << c.value << "'";
}

// The stored values are written exactly as wide as their fields, padding included, because the
// text read back is compared character by character. An eight-digit date in a field of 10
// therefore ends in two blanks.
TEST_F(TypesTest, StoredValuesSurviveDisplayAndInput) {
  // What a field shows for a stored value must read back as that value, in
  // either locale.
  struct Stored {
    char type;
    const char* stored;
    int width;
  } cases[] = {
      {'2', "  1234.57", 9}, {'N', "  42", 4},     {'L', "1", 1},           {'L', "0", 1},
      {'L', " ", 1},         {'D', "20240229", 8}, {'D', "20240229  ", 10}, {'F', "        ", 8},
      {'C', "700", 3},       {'A', "ab ", 3},      {'3', "  -0.125", 8},
  };
  // The built-in locale has to come first, since the Spanish settings are not undone inside the
  // loop.
  for (bool spanish : {false, true}) {
    if (spanish) {
      SetLanguage("ES");
      SetLocale(kSpanishNumberParams, kSpanishDateParams);
    }
    for (const Stored& c : cases) {
      std::string shown =
          Run([&] { return FormatForDisplay(c.type, StrFromZ(c.stored), c.width); });
      EXPECT_EQ(Run([&] { return ParseDisplayText(c.type, S(shown), c.width); }), c.stored)
          << c.type << c.width << " '" << c.stored << "' shown '" << shown << "'"
          << (spanish ? " (ES)" : "");
    }
  }
}

// The result is the longest usable start of the text, so "12-3" gives 12 and "--5" gives just the
// sign. Leading zeros go, but one stays before a decimal point or when the value is zero. The
// exponent is kept as typed, and the 24-digit row is cut to 20 characters.
TEST_F(TypesTest, ParseTypedNumber) {
  struct P {
    const char* text;
    const char* want;
  } cases[] = {
      {"007", "7"},
      {"0.5", "0.5"},
      {"00", "0"},
      {"1,234", "1"},
      {"-12.5", "-12.5"},
      {"12-3", "12"},
      {" 5D3 ", "5D3"},
      {"abc", ""},
      {"-0.5", "-0.5"},
      {"", ""},
      {"0", "0"},
      {"--5", "-"},
      {"123456789012345678901234", "12345678901234567890"},
  };
  for (const P& c : cases)
    EXPECT_EQ(Run([&] { return ParseTypedNumber(StrFromZ(c.text)); }), c.want) << c.text;
}

// With a comma as decimal separator a typed point is still accepted, and the parsed value has a
// point either way. The logical letters are replaced, not added to: "s" now means yes, and "y" is
// unknown and gives a blank.
TEST_F(TypesTest, LocaleItemChangesSeparatorsAndWords) {
  SetLocale(kSpanishNumberParams, kSpanishDateParams);
  EXPECT_EQ(Run([] { return ParseTypedNumber(StrFromZ("1,5")); }), "1.5");
  EXPECT_EQ(Run([] { return ParseTypedNumber(StrFromZ("0,25")); }), "0.25");
  EXPECT_EQ(Run([] { return ParseTypedNumber(StrFromZ("1.5")); }), "1.5");
  EXPECT_EQ(Run([] { return ParseDisplayText('2', StrFromZ("1,5"), 6); }), "  1.50");
  EXPECT_EQ(Run([] { return FormatForDisplay('2', StrFromZ("1234.5"), 8); }), " 1234,50");
  EXPECT_EQ(Run([] { return FormatForDisplay('L', StrFromZ("1"), 2); }), "SI");
  EXPECT_EQ(Run([] { return ParseDisplayText('L', StrFromZ("s"), 1); }), "1");
  EXPECT_EQ(Run([] { return ParseDisplayText('L', StrFromZ("y"), 1); }), " ");
}

TEST_F(TypesTest, LocaleFallsBackToBuiltinTextsPartByPart) {
  // No item at all: the built-in texts.
  ASSERT_EQ(EnvSet(kEnvSecSystem, kEnvItemLocale, StrFromZ("")), 0);
  EXPECT_EQ(Run([] { return FormatForDisplay('L', StrFromZ("1"), 3); }), "YES");
  EXPECT_EQ(Run([] { return FormatDate(StrFromZ("20240115"), 4); }), "January 15,2024");
  // Only the separators given: the lists keep their built-in texts.
  SetLocale(",.", "");
  EXPECT_EQ(Run([] { return FormatForDisplay('2', StrFromZ("1.5"), 5); }), " 1,50");
  EXPECT_EQ(Run([] { return FormatForDisplay('L', StrFromZ("0"), 2); }), "NO");
  // An item too long to be cached is still read, and read afresh each time.
  std::string long_date = std::string(kSpanishDateParams) + std::string(1500, ' ');
  SetLocale(kBuiltinNumberParams, long_date);
  EXPECT_EQ(Run([] { return FormatDate(StrFromZ("20240115"), 3); }), "Ene 2024");
  // This item is also too long to be cached but has other month names; a text kept from the item
  // before would still give "Ene".
  SetLocale(kBuiltinNumberParams, std::string(kBuiltinDateParams) + std::string(1500, ' '));
  EXPECT_EQ(Run([] { return FormatDate(StrFromZ("20240115"), 3); }), "Jan 2024");
}

TEST_F(TypesTest, OverlongLocaleTextsAreCut) {
  std::string words = "'" + std::string(100, 'W') + ",NO,YES'";
  // The first of the three words is shown for a blank logical value, and January is the first
  // month, so the two overlong names are the ones the checks below display. The picture '[M]'
  // leaves nothing but the month name in the result.
  SetLocale(".,'0123456789.-D',' NY'," + words, "'" + std::string(300, 'M') + "','[M]'");
  std::string w = Run([] { return FormatForDisplay('L', StrFromZ(" "), -1); });
  // Just the bounds are checked: something is shown, and it is shorter than the text given. The
  // exact cut length is left open.
  EXPECT_GT(w.size(), 0u);
  EXPECT_LT(w.size(), 100u);
  std::string m = Run([] { return FormatDate(StrFromZ("20240115"), 4); });
  EXPECT_GT(m.size(), 0u);
  EXPECT_LT(m.size(), 300u);
}

// With the switch on, the width of types '1' to '8' counts whole digits, and the point and
// decimals are added: '2' with 6 gives 6 + 1 + 2 = 9, and '8' with 4 gives 13. Type '9' and the
// letter types keep their width.
TEST_F(TypesTest, CompatWidth) {
  EXPECT_EQ(CompatWidth('2', 6), 6);
  SysIntFlag(kSysCompat, kCompatIntegerWidths, true);
  EXPECT_EQ(CompatWidth('2', 6), 9);
  EXPECT_EQ(CompatWidth('1', 6), 8);
  EXPECT_EQ(CompatWidth('8', 4), 13);
  EXPECT_EQ(CompatWidth('9', 4), 4);
  EXPECT_EQ(CompatWidth('N', 6), 6);
  EXPECT_EQ(CompatWidth('A', 6), 6);
}

// The marker replaces the tens digit of the year with a letter, 'A' for 0 up to 'J' for 9, and
// leading zeros of month and day become blanks: "240115" is stored as "C4 115". Reading a letter
// gives a year in the 2000s and turns the blanks back into zeros.
TEST_F(TypesTest, CenturyMarkerOfShortDateFields) {
  struct RW {
    const char* fitted;  // YYMMDD as FitToWidth makes it
    const char* stored;  // with the century marker
    const char* read;    // what reading gives back
  } cases[] = {
      {"240115", "C4 115", "20240115"},
      {"000101", "A0 1 1", "20000101"},
      {"991231", "J91231", "20991231"},
      {"      ", "      ", "        "},  // a blank date stays blank
  };
  SysIntFlag(kSysCompat, kCompatCenturyMarker, true);
  for (const RW& c : cases) {
    EXPECT_EQ(Run([&] { return FieldValueWrite('F', 6, StrFromZ(c.fitted)); }), c.stored);
    EXPECT_EQ(Run([&] { return FieldValueRead('F', StrFromZ(c.stored)); }), c.read) << c.stored;
  }
  // Written without the switch: a digit first means the 1900s.
  EXPECT_EQ(Run([] { return FieldValueRead('F', StrFromZ("991231")); }), "19991231");
  // Reading only rebuilds the eight digits and does not check the date, so February 31 comes
  // through. The two writes below stay unchanged because the marker applies to type 'F' with width
  // 6.
  EXPECT_EQ(Run([] { return FieldValueRead('F', StrFromZ("99 231")); }), "19990231");
  EXPECT_EQ(Run([] { return FieldValueWrite('F', 8, StrFromZ("20240115")); }), "20240115");
  EXPECT_EQ(Run([] { return FieldValueWrite('D', 6, StrFromZ("240115")); }), "240115");
  // Switch off: nothing changes.
  SysIntFlag(kSysCompat, kCompatCenturyMarker, false);
  EXPECT_EQ(Run([] { return FieldValueWrite('F', 6, StrFromZ("240115")); }), "240115");
  EXPECT_EQ(Run([] { return FieldValueRead('F', StrFromZ("C4 115")); }), "C4 115");
}

TEST_F(TypesTest, MaskedWholeNumbersOfNumberFields) {
  for (int v : {0, 1, 1234, -5, 32767, -32768}) {
    // The value is taken as 16 bits, so -5 becomes 65531 before the XOR and the stored number
    // never has a minus sign. Applying the same XOR again restores the value, which is what
    // reading relies on.
    uint16_t raw = uint16_t(int16_t(v)) ^ kMaskedWholeKey;
    std::string stored = "D" + std::to_string(raw);
    EXPECT_EQ(Run([&] { return FieldValueRead('N', S(stored)); }), std::to_string(v)) << stored;
  }
  EXPECT_EQ(Run([] { return FieldValueRead('N', StrFromZ("  12")); }), "  12");
  // The leading "D" has this meaning in type 'N' alone; in a text field it is ordinary data.
  EXPECT_EQ(Run([] { return FieldValueRead('A', StrFromZ("D123")); }), "D123");
}

// The first character is the type and the rest is the width, so "212" is type '2' with width 12
// and not a number. A missing width, trailing text, a lower-case code or a width as large as 70000
// is refused.
TEST_F(TypesTest, TypeSpecRead) {
  char type = 0;
  int width = 0;
  EXPECT_EQ(TypeSpecRead(StrFromZ("A40"), &type, &width), 0);
  EXPECT_EQ(type, 'A');
  EXPECT_EQ(width, 40);
  EXPECT_EQ(TypeSpecRead(StrFromZ("212"), &type, &width), 0);
  EXPECT_EQ(type, '2');
  EXPECT_EQ(width, 12);
  for (const char* bad : {"X5", "A", "A4x", "A70000", "", "a4", "0"})
    EXPECT_EQ(TypeSpecRead(StrFromZ(bad), &type, &width), BADINPUTDATA) << bad;
  for (char c : std::string(kTypeCodes)) EXPECT_TRUE(IsTypeCode(c));
  for (char c : std::string("0EGHIJKMOQRSUWXYZa ")) EXPECT_FALSE(IsTypeCode(c)) << c;
}

}  // namespace
}  // namespace test
}  // namespace tl
