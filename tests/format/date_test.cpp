// Tests of dates: display styles in both part orders, impossible dates (the
// February 29 rule without the century rule), reading typed dates, two-digit
// years around the pivot, today's date and the time from a fixed clock.
#include "format/date.h"

#include "format/clock.h"
#include "format_fixture.h"

namespace tl {
namespace test {
namespace {

using DateTest = FormatTest;

struct StyleCase {
  const char* stored;
  int style;
  const char* want;
};

// The short styles put the month first here. A style outside 0 to 4 gives an empty string, not an
// error.
TEST_F(DateTest, FormatDateStyles) {
  const StyleCase cases[] = {
      {"20240115", 0, "20240115"},
      {"20240115", 1, "01-15-24"},
      {"20240115", 2, "01-15-2024"},
      {"20240115", 3, "Jan 2024"},
      {"20240115", 4, "January 15,2024"},
      {"20240115", 5, ""},
      {"20240115", -1, ""},
      {"00050302", 2, "03-02-0005"},
      {" 20241231  ", 2, "12-31-2024"},  // blanks around a stored date (a wider field)
      {"19000229", 2, "02-29-1900"},     // no century rule
      {"20000229", 1, "02-29-00"},
  };
  for (const StyleCase& c : cases)
    EXPECT_EQ(Run([&] { return FormatDate(StrFromZ(c.stored), c.style); }), c.want)
        << c.stored << " style " << c.style;
}

TEST_F(DateTest, ImpossibleDatesShowAsBlanks) {
  // Each row breaks one rule, such as the length, the month range or digits only. Eight blanks are
  // a bad date, while an empty string stands for today.
  const char* bad[] = {"20230229", "20240431",  "20241301", "20240001", "20240100",
                       "2024011",  "202401155", "2024o115", "        ", "-2024011"};
  for (const char* b : bad) {
    // Styles 1 and 2 answer with blanks as wide as their pictures, 8 and 10; styles 0 and 4 answer
    // with an empty string.
    EXPECT_EQ(Run([&] { return FormatDate(StrFromZ(b), 1); }), "        ") << b;
    EXPECT_EQ(Run([&] { return FormatDate(StrFromZ(b), 2); }), "          ") << b;
    EXPECT_EQ(Run([&] { return FormatDate(StrFromZ(b), 0); }), "") << b;
    EXPECT_EQ(Run([&] { return FormatDate(StrFromZ(b), 4); }), "") << b;
  }
}

TEST_F(DateTest, EmptyDateIsTodayUnlessTheOptionKeepsItEmpty) {
  EXPECT_EQ(Run([] { return FormatDate(StrFromZ(""), 2); }), "01-15-2024");
  EXPECT_EQ(Run([] { return FormatDate(StrFromZ(""), 0); }), "20240115");
  // The two checks above need this flag clear. Once it is set, style 2 gives ten blanks and
  // ParseDate gives eight, the length of a stored date.
  SysIntFlag(kSysAuxStat, 64, true);
  EXPECT_EQ(Run([] { return FormatDate(StrFromZ(""), 2); }), "          ");
  EXPECT_EQ(Run([] { return ParseDate(StrFromZ("")); }), "        ");
}

TEST_F(DateTest, DayFirstLanguagesAndLocalisedPictures) {
  SetLanguage("ES");
  SetLocale(kSpanishNumberParams, kSpanishDateParams);
  EXPECT_EQ(Run([] { return FormatDate(StrFromZ("20240115"), 1); }), "15-01-24");
  EXPECT_EQ(Run([] { return FormatDate(StrFromZ("20240115"), 2); }), "15-01-2024");
  EXPECT_EQ(Run([] { return FormatDate(StrFromZ("20240915"), 3); }), "Sep 2024");
  EXPECT_EQ(Run([] { return FormatDate(StrFromZ("20240915"), 4); }), "15 de Septiembre de 2024");
  // The locale item is still Spanish here, yet the month moves to the front: the part order
  // follows the language code, not the item.
  SetLanguage("de");
  EXPECT_EQ(Run([] { return FormatDate(StrFromZ("20240115"), 1); }), "01-15-24");
  SetLanguage("it");
  EXPECT_EQ(Run([] { return FormatDate(StrFromZ("20240115"), 1); }), "15-01-24");
}

struct ParseCase {
  const char* text;
  const char* want;
};

// Text without a separator is returned as it is unless it has six digits, so "abc" passes through
// while "a-b-c" is refused. An empty want means refused.
TEST_F(DateTest, ParseDateMonthFirst) {
  const ParseCase cases[] = {
      {"01-15-2024", "20240115"},
      {"1/15/24", "20240115"},
      {"01.15.79", "20790115"},
      {"01.15.80", "19800115"},
      {"12/31/99", "19991231"},
      {"1-1-00", "20000101"},
      {"150124", "20240115"},    // six digits are DDMMYY in every language
      {"", "20240115"},          // today
      {"20240115", "20240115"},  // already stored
      {"abc", "abc"},            // no separator: taken as stored
      {"02/29/00", "20000229"},
      {"02/29/2100", "21000229"},
      {"02-29-2023", ""},
      {"13-01-2024", ""},
      {"0-5-2024", ""},
      {"1-0-2024", ""},
      {"1-5", ""},
      {"1-5-", ""},
      {"a-b-c", ""},
      {"1-128-2024", ""},  // an oversized day never spills into the month
      {"4-31-2024", ""},
      {"1/15/24 ", "20240115"},
      {"1/15/99999", ""},
  };
  for (const ParseCase& c : cases)
    EXPECT_EQ(Run([&] { return ParseDate(StrFromZ(c.text)); }), c.want) << "'" << c.text << "'";
}

// "01-15-2024" is read as month 15 and refused; there is no second try with the month first.
TEST_F(DateTest, ParseDateDayFirst) {
  SetLanguage("ES");
  const ParseCase cases[] = {
      {"31/04/24", ""},         {"29/02/00", "20000229"}, {"29/02/2100", "21000229"},
      {"15/01/24", "20240115"}, {"150124", "20240115"},   {"15.1.2024", "20240115"},
      {"01-15-2024", ""},
  };
  for (const ParseCase& c : cases)
    EXPECT_EQ(Run([&] { return ParseDate(StrFromZ(c.text)); }), c.want) << "'" << c.text << "'";
}

// A year below bkyear is added to byear; from bkyear on it falls a century earlier. With 2000 and
// 80, 79 gives 2079 and 80 gives 2000 - 100 + 80 = 1980. A bkyear of 0 moves each year back, and
// 100 moves none.
TEST_F(DateTest, TwoDigitYearsAroundThePivot) {
  struct Case {
    int byear, bkyear, yy, want;
  } cases[] = {
      {2000, 80, 0, 2000},  {2000, 80, 79, 2079}, {2000, 80, 80, 1980}, {2000, 80, 99, 1999},
      {2000, 30, 29, 2029}, {2000, 30, 30, 1930}, {1900, 0, 5, 1805},   {2000, 100, 99, 2099},
  };
  for (const Case& c : cases) {
    SysIntSet(kSysBYear, int16_t(c.byear));
    SysIntSet(kSysBkYear, int16_t(c.bkyear));
    EXPECT_EQ(ExpandTwoDigitYear(c.yy), c.want) << c.byear << "/" << c.bkyear << " " << c.yy;
  }
  // The loop ends with bkyear at 100, so the pivot is set again: 45 is not below 30 and becomes
  // 1945.
  SysIntSet(kSysBYear, 2000);
  SysIntSet(kSysBkYear, 30);
  EXPECT_EQ(Run([] { return ParseDate(StrFromZ("1/15/45")); }), "19450115");
}

TEST_F(DateTest, TodayAndTimeComeFromTheClock) {
  EXPECT_EQ(Run([] { return DateToday(); }), "20240115");
  EXPECT_EQ(Run([] { return DateNowText(2); }), "01-15-2024");
  EXPECT_EQ(Run([] { return TimeNowText(); }), "13:05:09");
  // Today's date as text ignores the option that keeps empty dates empty.
  SysIntFlag(kSysAuxStat, 64, true);
  EXPECT_EQ(Run([] { return DateNowText(2); }), "01-15-2024");
  // Without the fixed clock the date can't be compared with a constant. Style 0 returns an empty
  // string for an impossible date, so getting the same text back shows that today's date is a
  // valid stored date.
  ClockSetSource(nullptr);
  std::string real = Run([] { return DateToday(); });
  EXPECT_EQ(real.size(), 8u);
  EXPECT_EQ(Run([&] { return FormatDate(S(real), 0); }), real);
}

// A month outside 1 to 12 has 0 days. Year 0 is accepted, but 10000 no longer fits the four year
// digits of a stored date.
TEST_F(DateTest, MonthLengths) {
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2100, 2), 29);
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
  EXPECT_EQ(DaysInMonth(2023, 4), 30);
  EXPECT_EQ(DaysInMonth(2023, 12), 31);
  EXPECT_EQ(DaysInMonth(2023, 0), 0);
  EXPECT_EQ(DaysInMonth(2023, 13), 0);
  EXPECT_FALSE(DateValid(10000, 1, 1));
  EXPECT_TRUE(DateValid(0, 1, 1));
}

}  // namespace
}  // namespace test
}  // namespace tl
