// Fixed-point numbers and integer conversions.
#include "core/num.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "core/strarea.h"
#include "core/tables.h"

namespace tl {
namespace {

class NumTest : public ::testing::Test {
 protected:
  // The order matters: the precision is a system integer and reads 0 until TablesInit has run, so
  // SetP comes last. With 2 decimals, 12.5 is held as 1250.
  void SetUp() override {
    MemSetSizes(512, 0xFFFF);
    ASSERT_EQ(MemInit(), 0);
    ASSERT_EQ(TablesInit(), 0);
    SetP(2);
  }
  // Shuts down in the reverse order of SetUp. The precision test has already called TablesDone
  // itself, so there it runs a second time.
  void TearDown() override {
    TablesDone();
    MemFinish(true);
  }
  // The value is stored as given, even -4 or 30; NumPrecision does the clamping when it reads it.
  // A failed ASSERT leaves this helper but not the calling test.
  static void SetP(int p) { ASSERT_EQ(SysIntSet(kSysPrecis, int16_t(p)), p); }
};

DynString Z(const char* z) { return StrFromZ(z); }

// The first dropped digit decides the rounding: at 2 decimals 12.345 becomes 1235, and 0.12499...
// stays 12 however many nines follow. "5D3" appends three zeros to the digits, giving 5000 and so
// 500000, while a negative count such as "5D-3" appends none.
TEST_F(NumTest, FromTextRoundsHalfAwayFromZeroAtP) {
  struct Case {
    const char* text;
    int p;
    int64_t want;
  } cases[] = {
      {"12.345", 2, 1235},
      {"12.344", 2, 1234},
      {"-12.345", 2, -1235},
      {"-0.005", 2, -1},
      {"0.005", 2, 1},
      {"-0.004", 2, 0},
      {"7", 2, 700},
      {"5D3", 2, 500000},
      {"1D2", 0, 100},
      {"1.5D2", 2, 150},  // zeros after a "." are fraction digits
      {"5D", 2, 500},
      {"5D-3", 2, 500},
      {"'5D3'", 2, 0},  // the "D" is inside quotes
      {"", 2, 0},
      {"   ", 2, 0},
      {" \t12.5\t ", 2, 1250},
      {"+3", 2, 300},
      {".5", 2, 50},
      {"-.5", 2, -50},
      {"-", 2, 0},
      {"0.5", 0, 1},
      {"-0.5", 0, -1},
      {"0.4", 0, 0},
      {"2.5", 0, 3},
      {"1.23456", 4, 12346},
      {"1.2", 4, 12000},
      {"1.5", 18, 1500000000000000000},
      {"0.125", 2, 13},
      {"-0.125", 2, -13},
      {"0.1249999999999999999999999", 2, 12},
      {"0.12500000000000000000000001", 2, 13},
      {"12abc", 2, 1200},  // reading stops at the first character out of place
      {"12,50", 2, 1200},
      {"12.5x9", 2, 1250},
      {"1 234", 2, 100},
      {"abc", 2, 0},
      {"- 5", 2, 0},
      {"00000000000000000000000000012.5", 2, 1250},
      {"-0000000000000000000000000000.01", 2, -1},
  };
  for (const Case& c : cases) {
    // The scale is set anew for each row, because the conversion takes it from the system integer
    // and not from an argument.
    SetP(c.p);
    uint16_t m = StrMark();
    EXPECT_EQ(NumFromText(Z(c.text)), c.want) << "'" << c.text << "' P=" << c.p;
    EXPECT_EQ(StrMark(), m) << c.text;
  }
  EXPECT_EQ(NumFromText(StrError(OUTOFMEMORY)), 0);
}

// The sign decides which end of the range an overflow goes to. The limit applies to the scaled
// value: 9.3 is small, but at 18 decimals it would be 9.3 × 10^18, above INT64_MAX. The wrapped
// count in "5D99999" is negative, so no zeros are added and 5.00 reads as 500.
TEST_F(NumTest, FromTextBeyondSixtyFourBitsSaturates) {
  struct Case {
    const char* text;
    int p;
    int64_t want;
  } cases[] = {
      {"92233720368547758.07", 2, INT64_MAX},
      {"-92233720368547758.08", 2, INT64_MIN},
      {"92233720368547758.08", 2, INT64_MAX},
      {"9223372036854775807.5", 0, INT64_MAX},           // rounding would pass the top
      {"99999999999999999.99", 2, INT64_MAX},            // 19 digits: fits the buffer, not 64 bits
      {"123456789012345678901234567890", 2, INT64_MAX},  // does not fit the buffer
      {"-123456789012345678901234567890.5", 2, INT64_MIN},
      {"5D40", 2, INT64_MAX},
      {"-5D30000", 2, INT64_MIN},
      {"5D99999", 2, 500},  // e is a 16-bit reading: 99999 wraps to -31073
      {"9.3", 18, INT64_MAX},
      {"1000000000000000000", 0, 1000000000000000000},
      {"-1000000000000000000", 0, -1000000000000000000},
  };
  for (const Case& c : cases) {
    SetP(c.p);
    EXPECT_EQ(NumFromText(Z(c.text)), c.want) << "'" << c.text << "' P=" << c.p;
  }
}

TEST_F(NumTest, PrecisionIsReadAtEachConversionAndClamped) {
  EXPECT_EQ(NumFromText(Z("1.2345")), 123);
  SetP(3);
  EXPECT_EQ(NumFromText(Z("1.2345")), 1235);
  EXPECT_EQ(NumFromInt(2), 2000);
  // A negative precision acts as 0 decimals, so 2.5 rounds to 3. Values above 18 act as 18, where
  // the smallest fraction, 10^-18, is held as 1.
  SetP(-4);
  EXPECT_EQ(NumPrecision(), 0);
  EXPECT_EQ(NumFromText(Z("2.5")), 3);
  SetP(30);
  EXPECT_EQ(NumPrecision(), 18);
  EXPECT_EQ(NumFromText(Z("0.000000000000000001")), 1);

  // Before the tables exist every system integer, _PRECIS included, reads 0.
  TablesDone();
  EXPECT_EQ(NumPrecision(), 0);
  EXPECT_EQ(NumFromText(Z("2.5")), 3);
  EXPECT_EQ(StrView(NumToText(250, NumPrecision())), "250");
}

// The decimals are an argument here, independent of the precision setting, and may exceed 18. A
// negative count acts as 0. INT64_MIN has no positive counterpart, so its digits cannot come from
// a plain negation.
TEST_F(NumTest, ToTextDropsTrailingZerosAndPadsSmallFractions) {
  struct Case {
    int64_t n;
    int d;
    const char* want;
  } cases[] = {
      {0, 2, "0"},
      {5, 2, "0.05"},
      {-5, 2, "-0.05"},
      {-150, 2, "-1.5"},
      {150, 2, "1.5"},
      {100, 0, "100"},
      {123400, 2, "1234"},
      {120, 1, "12"},
      {123456, 2, "1234.56"},
      {-99999999999, 3, "-99999999.999"},
      {7, -1, "7"},
      {1, 18, "0.000000000000000001"},
      {1, 20, "0.00000000000000000001"},
      {INT64_MAX, 2, "92233720368547758.07"},
      {INT64_MIN, 0, "-9223372036854775808"},
      {INT64_MIN, 19, "-0.9223372036854775808"},
      {INT64_MIN, 25, "-0.0000009223372036854775808"},
  };
  for (const Case& c : cases) {
    uint16_t m = StrMark();
    DynString s = NumToText(c.n, c.d);
    EXPECT_EQ(StrView(s), c.want) << c.n << " d=" << c.d;
    EXPECT_EQ(StrMark(), m + 1);
    StrRelease(m);
  }
  DynString big = NumToText(1, 1000);
  // The length is "0." plus 255 digits. The last digit is the 1, so dropping trailing zeros
  // shortens nothing.
  EXPECT_EQ(big.length, 2 + kNumMaxDecimals) << "decimals are cut to 255";
}

TEST_F(NumTest, TextRoundTripsThroughScaledNumbers) {
  // These texts are already in the form that NumToText writes. A text such as "1.50" would come
  // back as "1.5" and fail the comparison.
  const char* texts[] = {"1234.56", "-0.05", "99999999.99", "0", "-1", "0.01"};
  for (const char* t : texts) {
    uint16_t m = StrMark();
    EXPECT_EQ(StrView(NumToText(NumFromText(Z(t)), NumPrecision())), t);
    StrRelease(m);
  }
}

// Division by zero gives 0, and INT64_MIN / -1 saturates because 2^63 does not fit. INT64_MAX / 2
// ends in .5 and rounds up to ...904. Dividing INT64_MAX by INT64_MIN leaves a remainder so large
// that doubling it for the half test would overflow 64 bits.
TEST_F(NumTest, DivRoundHalfAwayFromZero) {
  struct Case {
    int64_t a, b, want;
  } cases[] = {
      {6, 10, 1},
      {-6, 10, -1},
      {14, 10, 1},
      {15, 10, 2},
      {-15, 10, -2},
      {1, 3, 0},
      {2, 3, 1},
      {12, -10, -1},
      {-12, -10, 1},
      {5, 0, 0},
      {0, 7, 0},
      {INT64_MIN, -1, INT64_MAX},
      {INT64_MIN, 1, INT64_MIN},
      {INT64_MAX, 2, 4611686018427387904},
      {INT64_MIN, 2, -4611686018427387904},
      {INT64_MAX, INT64_MIN, -1},
      {INT64_MIN, INT64_MAX, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(NumDivRound(c.a, c.b), c.want) << c.a << "/" << c.b;
}

TEST_F(NumTest, RoundToAndScaleUp) {
  struct Case {
    int64_t v;
    // v has s decimals and is rounded to t places. When t is smaller the result stays at scale s:
    // 12.345 to 2 places is 12.35, held as 12350. When t is larger the value is scaled up to t, so
    // 0.5 from 1 to 3 decimals becomes 500.
    int s, t;
    int64_t want;
  } rounds[] = {
      {12345, 3, 2, 12350},
      {12344, 3, 2, 12340},
      {-12345, 3, 2, -12350},
      {-12344, 3, 2, -12340},
      {12350, 3, 1, 12400},
      {12349, 3, 1, 12300},
      {-12350, 3, 1, -12400},
      {5, 1, 3, 500},
      {5, 2, 2, 5},
      {INT64_MAX, 0, 1, INT64_MAX},
      {INT64_MIN, 0, 1, INT64_MIN},
      {INT64_MAX, 19, 0, INT64_MAX},  // rounds to 10^19, beyond 64 bits
      {4000000000000000000, 19, 0, 0},
      {INT64_MAX, 60, 0, 0},
      {INT64_MAX, 18, 0, 9000000000000000000},
  };
  for (const Case& c : rounds)
    EXPECT_EQ(NumRoundTo(c.v, c.s, c.t), c.want) << c.v << " " << c.s << "->" << c.t;

  struct Scale {
    int64_t v;
    // The count is a power of ten. A negative count divides and rounds half away from zero, so 5
    // with -1 gives 1 and 4 gives 0. Zero stays 0 even with 10^50, which has no 64-bit value.
    int count;
    int64_t want;
  } scales[] = {
      {5, 3, 5000},
      {-5, 3, -5000},
      {5, 0, 5},
      {0, 50, 0},
      {5, 19, INT64_MAX},
      {-1, 19, INT64_MIN},
      {5, -1, 1},
      {-5, -1, -1},
      {4, -1, 0},
      {INT64_MAX, -40, 0},
      {INT64_MAX, 1, INT64_MAX},
  };
  for (const Scale& c : scales)
    EXPECT_EQ(NumScaleUp(c.v, c.count), c.want) << c.v << "e" << c.count;
}

TEST_F(NumTest, ArithmeticUses128BitIntermediatesAndSaturates) {
  struct Case {
    // The product carries twice the decimals, so it is divided by 10^P with rounding: 150 × 250 =
    // 37500, and over 100 that is 375. 50 × 1 over 100 is 0.5 and rounds to 1.
    int64_t a, b, want;
  } muls[] = {
      {150, 250, 375},  // 1.5 × 2.5
      {-150, 250, -375},
      {333, 1, 3},  // 3.33 × 0.01 = 0.0333
      {-333, 1, -3},
      {50, 1, 1},                                       // 0.5 × 0.01 = 0.005
      {100000000000000000, 1000, 1000000000000000000},  // product passes 64 bits
      {INT64_MAX, 200, INT64_MAX},
      {INT64_MAX, -200, INT64_MIN},
      {INT64_MIN, INT64_MIN, INT64_MAX},
  };
  for (const Case& c : muls) EXPECT_EQ(NumMul(c.a, c.b), c.want) << c.a << "*" << c.b;

  // The dividend is multiplied by 10^P first: 1000 × 100 / 300 = 333.33, so 333. INT64_MAX / 100
  // shows why this needs 128 bits: the step passes 64 bits although the result fits.
  Case divs[] = {
      {1000, 300, 333},  // 10 / 3
      {200, 300, 67},
      {-200, 300, -67},
      {100, 0, 0},
      {INT64_MAX, 100, INT64_MAX},
      {INT64_MAX, 1, INT64_MAX},  // ÷ 0.01
      {INT64_MIN, 1, INT64_MIN},
      {INT64_MIN, -1, INT64_MAX},
  };
  for (const Case& c : divs) EXPECT_EQ(NumDiv(c.a, c.b), c.want) << c.a << "/" << c.b;

  EXPECT_EQ(NumAdd(INT64_MAX, 1), INT64_MAX);
  EXPECT_EQ(NumAdd(INT64_MIN, -1), INT64_MIN);
  EXPECT_EQ(NumAdd(-5, 3), -2);
  EXPECT_EQ(NumSub(INT64_MIN, 1), INT64_MIN);
  // The result would be 2^63, so it saturates. Subtracting by adding the negated operand would not
  // work here, as INT64_MIN cannot be negated.
  EXPECT_EQ(NumSub(0, INT64_MIN), INT64_MAX);

  SetP(0);
  EXPECT_EQ(NumMul(6, 7), 42);
  EXPECT_EQ(NumDiv(7, 2), 4);
}

TEST_F(NumTest, NumberStringsAndTheNewestString) {
  uint16_t m = StrMark();
  DynString s = NumString(0x0102030405060708);
  ASSERT_EQ(s.length, 8);
  EXPECT_EQ(uint8_t(s.data[0]), 0x08) << "little-endian";
  EXPECT_EQ(uint8_t(s.data[7]), 0x01);
  // NumNewest takes no argument and reads the most recently made string, so no other string may be
  // created between making a number and reading it.
  EXPECT_EQ(NumNewest(), 0x0102030405060708);
  NumString(-2);
  EXPECT_EQ(NumNewest(), -2);
  StrAlloc(3, 'x');
  // A string that is not empty but too short for the 8-byte number reads as -1. An empty one reads
  // as 0, as the next check shows.
  EXPECT_EQ(NumNewest(), -1) << "3-byte string";
  StrAlloc(0);
  EXPECT_EQ(NumNewest(), 0) << "empty string";
  StrRelease(m);

  DynString n = NumStringFromText(Z("12.345"));
  ASSERT_EQ(n.length, 8);
  EXPECT_EQ(StrMark(), m + 1) << "one string, no temporaries left";
  EXPECT_EQ(NumNewest(), 1235);
  EXPECT_EQ(StrView(NumNewestToText()), "12.35");
  StrRelease(m);

  struct Case {
    int64_t scaled;
    // The scaled value is rounded to a whole number, then cut to 16 bits: 12350 is 123.5 and gives
    // 124, while 4000000 is 40000 and wraps to 40000 - 65536 = -25536.
    int16_t want;
  } ints[] = {{12345, 123}, {12350, 124}, {-12350, -124}, {4000000, -25536}, {-49, 0}};
  for (const Case& c : ints) {
    NumString(c.scaled);
    EXPECT_EQ(NumNewestToInt(), c.want) << c.scaled;
    // Released in each round so that the next number string starts from the same mark.
    StrRelease(m);
  }

  NumIntString(3);
  EXPECT_EQ(NumNewest(), 300);
  StrRelease(m);
  EXPECT_EQ(NumFromInt(-5), -500);
  EXPECT_EQ(NumFromInt(INT16_MIN), -3276800);
  EXPECT_EQ(NumFromIntText(Z(" 12")), 1200);
  EXPECT_EQ(NumFromIntText(Z("YES")), 100) << "a yes-word reads 1";
  EXPECT_EQ(StrMark(), m);
}

TEST_F(NumTest, StringMakersReportAFullArea) {
  uint16_t m = StrMark();
  // Fill the area, then its allocation stack, so that nothing more fits.
  while (!StrIsError(StrAlloc(60000))) {
  }
  while (!StrIsError(StrAlloc(4))) {
  }
  EXPECT_EQ(StrCheck(NumString(1)), OUTOFMEMORY);
  EXPECT_EQ(StrCheck(NumToText(12345, 2)), OUTOFMEMORY);
  EXPECT_EQ(StrCheck(IntToText(5)), OUTOFMEMORY);
  // Z is called while the area is full, so making the input text must not need room there either.
  EXPECT_EQ(NumFromText(Z("1.5")), 150) << "reading needs no room";
  StrRelease(m);
}

// The reading skips leading white space, takes one optional sign directly before the digits and
// stops at the first other character. Without digits the result is 0, and values out of range go
// to the nearest limit.
TEST_F(NumTest, Int64FromTextIsTheStandardReading) {
  struct Case {
    const char* text;
    int64_t want;
  } cases[] = {
      {"  -42abc", -42},
      {"+7", 7},
      {"\t\n 5", 5},
      {"", 0},
      {"abc", 0},
      {"- 5", 0},
      {"--5", 0},
      {"12.9", 12},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775809", INT64_MIN},
      {"-99999999999999999999999999999999", INT64_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(Int64FromText(Z(c.text)), c.want) << "'" << c.text << "'";
  EXPECT_EQ(Int64FromText(StrError(BADINPUTDATA)), 0);
  // The length bounds the reading, not a NUL.
  EXPECT_EQ(Int64FromText(StrMake("12345", 3)), 123);
}

// The low 16 bits are taken as a signed number before printing: 40000 - 65536 = -25536, and 70000
// - 65536 = 4464.
TEST_F(NumTest, SmallIntegerTexts) {
  struct Case {
    int32_t v;
    const char* want;
  } cases[] = {{-32768, "-32768"}, {40000, "-25536"}, {0, "0"},       {32767, "32767"},
               {65536, "0"},       {-1, "-1"},        {70000, "4464"}};
  for (const Case& c : cases) {
    uint16_t m = StrMark();
    EXPECT_EQ(StrView(IntToText(c.v)), c.want) << c.v;
    StrRelease(m);
  }

  struct Pad {
    int32_t v;
    // A minimum and not a limit: 12345 in width 3 is written in full. The capacity includes the
    // closing NUL, so width 5 needs 6 bytes and is refused with 5.
    uint16_t width;
    char fill;
    uint16_t cap;
    const char* want;  // null: refused with 146
  } pads[] = {
      {42, 5, '0', 16, "00042"},    {-42, 5, ' ', 16, "  -42"},      {12345, 3, '0', 16, "12345"},
      {7, 0, '*', 16, "7"},         {42, 5, '0', 6, "00042"},        {42, 5, '0', 5, nullptr},
      {-32768, 0, ' ', 6, nullptr}, {1, 65535, '0', 65535, nullptr},
  };
  for (const Pad& c : pads) {
    // Eight extra '#' bytes follow the capacity that the function is told about. They are compared
    // after the call to reveal a write past the end.
    std::string buf(c.cap + 8, '#');
    DynString r = IntToTextPadded(c.v, c.width, c.fill, buf.data(), c.cap);
    if (c.want) {
      EXPECT_EQ(StrView(r), c.want) << c.v << " w" << c.width;
      EXPECT_EQ(r.data, buf.data());
      EXPECT_EQ(buf[r.length], '\0');
    } else {
      EXPECT_EQ(StrCheck(r), STRINGTOOLONG) << c.v << " w" << c.width << " cap" << c.cap;
      // A refusal still leaves the buffer as an empty C string, so a caller that ignores the error
      // does not print old content.
      EXPECT_EQ(buf[0], '\0');
    }
    EXPECT_EQ(buf.substr(c.cap), std::string(8, '#')) << "wrote past cap";
  }
  EXPECT_EQ(StrCheck(IntToTextPadded(1, 2, '0', nullptr, 10)), BADINPUTDATA);
}

// Unlike IntToText, this prints the full 32-bit value. The longest case is INT32_MIN in base 2: a
// sign, 32 digits and the NUL need 34 bytes, so a capacity of 33 is refused.
TEST_F(NumTest, DigitsInAnyBase) {
  struct Case {
    int32_t v;
    int base;
    uint16_t cap;
    const char* want;  // null: refused
    Status code;
  } cases[] = {
      {255, 16, 34, "FF", 0},
      {-255, 2, 34, "-11111111", 0},
      {0, 36, 34, "0", 0},
      {35, 36, 34, "Z", 0},
      {-1234567, 10, 34, "-1234567", 0},
      {INT32_MIN, 2, 34, "-10000000000000000000000000000000", 0},
      {INT32_MIN, 2, 33, nullptr, STRINGTOOLONG},
      {INT32_MIN, 10, 12, "-2147483648", 0},
      {INT32_MAX, 36, 34, "ZIK0ZJ", 0},
      {10, 1, 34, nullptr, BADINPUTDATA},
      {10, 37, 34, nullptr, BADINPUTDATA},
      {10, 10, 0, nullptr, STRINGTOOLONG},
  };
  for (const Case& c : cases) {
    std::string buf(c.cap + 8, '#');
    DynString r = IntToDigits(c.v, buf.data(), c.cap, c.base);
    if (c.want) {
      EXPECT_EQ(StrView(r), c.want) << c.v << " base " << c.base;
      EXPECT_EQ(buf[r.length], '\0');
    } else {
      // On refusal the code is checked but the buffer's content is not, since with a capacity of 0
      // there is no room even for a NUL.
      EXPECT_EQ(StrCheck(r), c.code) << c.v << " base " << c.base;
    }
    EXPECT_EQ(buf.substr(c.cap), std::string(8, '#')) << "wrote past cap";
  }
}

}  // namespace
}  // namespace tl
