/*
 * Checks the text helpers against exact expected texts and numbers, mostly in tables with one edge
 * case per row. The helpers take odd input without failing: each such row expects a defined
 * result, such as an empty text, 0 or kNever. The clock helpers read the time through the Clock
 * interface, so a FixedClock makes their results repeatable.
 */
#include "support/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace support;

namespace {

// Gives the same moment on every call, so the expected text can be written out in full.
struct FixedClock : Clock {
  DateTime at;
  explicit FixedClock(DateTime t) : at(t) {}
  DateTime now() const override { return at; }
};

// What SecondsUntil returns for a time that is not reached. It is larger than any real wait, which
// is at most 86400, so a caller looking for the shortest wait can compare it like any other
// number.
constexpr std::int32_t kNever = std::numeric_limits<std::int32_t>::max();

}  // namespace

// At most one backslash goes, so a path ending in two keeps one and a lone backslash becomes
// empty. In FitWidth the flag decides only whether short text is padded; long text is cut either
// way, and a width of 0 or less gives an empty text.
TEST(TextHelpers, TrimUpperAndFit) {
  EXPECT_EQ(TrimTrailingBackslash("C:\\BBS\\").view(), "C:\\BBS");
  EXPECT_EQ(TrimTrailingBackslash("C:\\BBS").view(), "C:\\BBS");
  EXPECT_EQ(TrimTrailingBackslash("C:\\\\").view(), "C:\\");
  EXPECT_EQ(TrimTrailingBackslash("\\").view(), "");
  EXPECT_EQ(TrimTrailingBackslash("").view(), "");

  // Code page 437 letters (84h a-umlaut) and signs are left alone.
  EXPECT_EQ(UpperCaseStr("quick \x84 z{}`@").view(), "QUICK \x84 Z{}`@");

  EXPECT_EQ(FitWidth("ABCDEF", 4, true).view(), "ABCD");
  EXPECT_EQ(FitWidth("ABCDEF", 4, false).view(), "ABCD");
  EXPECT_EQ(FitWidth("AB", 4, true).view(), "AB  ");
  EXPECT_EQ(FitWidth("AB", 4, false).view(), "AB");
  EXPECT_EQ(FitWidth("AB", 0, true).view(), "");
  EXPECT_EQ(FitWidth("AB", -3, true).view(), "");
  EXPECT_EQ(FitWidth("", 300, true).size(), 255u);
}

// Words count from 1 and are separated by runs of blanks, with leading blanks skipped. A number
// below 1 means the first word; one beyond the last word gives an empty text.
TEST(TextHelpers, ExtractWord) {
  struct Case {
    const char* text;
    int n;
    const char* word;
  };
  // clang-format off
  const Case cases[] = {
      {"  12:00  BEEP 3", 2, "BEEP"},
      {"  12:00  BEEP 3", 3, "3"},
      {"  12:00  BEEP 3", 4, ""},
      {"  12:00  BEEP 3", 0, "12:00"},
      {"  12:00  BEEP 3", 1, "12:00"},
      {"12:00  ",         2, ""},
      {"",                1, ""},
      {"   ",             1, ""},
      {"A",               1, "A"},
      {"A",               2, ""},
      {"A B",             2, "B"},
      {"AB",              2, ""},
      {"a\tb c",          1, "a\tb"},   // tabs are ordinary characters
      {"x y",             -4, "x"},
      {"x y",             32767, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractWord(c.text, c.n).view(), c.word) << '"' << c.text << "\" " << c.n;
  }
}

// The text is read as a 32-bit number and then only the low 16 bits are kept: 70000 - 65536 =
// 4464, and 2147483647 is 7FFFFFFFh, whose low half FFFFh reads as -1. The zeros differ in cause:
// -2147483648 fits but its low half is 0, while 2147483648 is out of range and counts as no
// number.
TEST(TextHelpers, TextToInt) {
  struct Case {
    const char* text;
    std::int16_t value;
  };
  // clang-format off
  const Case cases[] = {
      {"",            0},      {" 42",          42},     {"42 ",        0},
      {"4x",          0},      {"$ff",          255},    {"$3F8",       1016},
      {"$FG",         0},      {"$",            0},      {"-",          0},
      {"+7",          7},      {"-1",           -1},     {"32768",      -32768},
      {"70000",       4464},   {"2147483647",   -1},     {"2147483648", 0},
      {"-2147483648", 0},      {"-2147483649",  0},     {"-$10",       -16},
      {"\t5",         0},      {"007",          7},      {"99999999999999999999", 0},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << '"' << c.text << '"';
}

// The width is a minimum: shorter numbers get blanks on the left, longer ones stay whole, and a
// negative width acts like 0.
TEST(TextHelpers, NumberTexts) {
  EXPECT_EQ(IntToText(-5, 4).view(), "  -5");
  EXPECT_EQ(IntToText(12345, 2).view(), "12345");
  EXPECT_EQ(IntToText(-32768, 0).view(), "-32768");
  EXPECT_EQ(IntToText(3, -1).view(), "3");
  // Written as a subtraction because 2147483648 does not fit an int and the minus sign would apply
  // only afterwards.
  EXPECT_EQ(LongToText(-2147483647 - 1, 12).view(), " -2147483648");
  EXPECT_EQ(LongToText(2147483647, 0).view(), "2147483647");

  EXPECT_EQ(TwoDigits(0).view(), "00");
  EXPECT_EQ(TwoDigits(7).view(), "07");
  EXPECT_EQ(TwoDigits(12).view(), "12");
  EXPECT_EQ(TwoDigits(100).view(), "100");
  // The argument is not taken as a signed 16-bit number, which would show -1 here.
  EXPECT_EQ(TwoDigits(65535).view(), "65535");
}

// 2.5 must give 3, where rounding halves to even would give 2. The value just below 0.5 catches
// rounding done by adding 0.5 and cutting, since that sum becomes exactly 1. Results that round to
// zero carry no minus sign.
TEST(TextHelpers, DoubleToTextRoundsHalvesAwayFromZero) {
  struct Case {
    double value;
    int width;
    const char* text;
  };
  // clang-format off
  const Case cases[] = {
      {0.0,        0, "0"},        {-0.0,       0, "0"},
      {-0.4,       0, "0"},        {0.5,        0, "1"},
      {1.5,        0, "2"},        {2.5,        0, "3"},
      {-2.5,       0, "-3"},       {1234.6,     0, "1235"},
      {1234567.0,  9, "  1234567"},{-7.0,       4, "  -7"},
      {0.49999999999999994, 0, "0"},
      {1e15,       0, "1000000000000000"},
      {9007199254740993.0, 0, "9007199254740992"},  // nearest double
      {1e19,       0, "10000000000000000000"},      // beyond the 64-bit range
      {-1e20,      0, "-100000000000000000000"},
      {std::nan(""),                             0, "NAN"},
      {std::numeric_limits<double>::infinity(),  5, "  INF"},
      {-std::numeric_limits<double>::infinity(), 0, "-INF"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(DoubleToText(c.value, c.width).view(), c.text) << c.value;

  // The largest double has 309 digits; the text keeps the first 255.
  const ShortString huge = DoubleToText(std::numeric_limits<double>::max(), 0);
  EXPECT_EQ(huge.size(), 255u);
  EXPECT_EQ(huge.substr(0, 6).view(), "179769");
}

// The wait is counted in whole minutes and the seconds of both times are ignored: 23:59:30 to
// 00:00:59 is one step, 60 seconds. A target one minute back takes 1439 steps through midnight,
// 86340 seconds.
TEST(TextHelpers, SecondsUntil) {
  struct Case {
    const char* from;
    const char* to;
    std::int32_t seconds;
  };
  // clang-format off
  const Case cases[] = {
      {"23:59:30", "00:00:59", 60},
      {"10:00:00", "10:00:59", 0},
      {"10:00:59", "10:01:00", 60},
      {"10:01:00", "10:00:59", 86340},   // forward through midnight
      {"00:00:00", "23:59:59", 86340},
      {"12:00:00", "18:30:59", 23400},
      {"10:00:00", "10:00",    kNever},  // `to` not 8 characters
      {"10:00:00", "",         kNever},
      {"10:00",    "10:05:59", 0},       // `from` not 8 characters
      {"",         "10:05:59", 0},
      {"10:00:00", "24:00:59", kNever},  // 8 characters, no time of day
      {"10:00:00", "10:60:59", kNever},
      {"10:00:00", "ab:cd:ef", kNever},
      {"99:00:00", "10:00:59", kNever},  // a from beyond the day never wraps
      {"xx:yy:zz", "00:02:00", 120},     // non-digits read as 0
      {"10:00:00", "10-00-59", 86400},   // other separators: met on the 1440th step
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(SecondsUntil(c.from, c.to), c.seconds) << c.from << " -> " << c.to;
  }
}

TEST(TextHelpers, ClockTexts) {
  EXPECT_EQ(ClockHHMM(FixedClock({2024, 3, 9, 0, 7, 5, 0})).view(), "00:07");
  // The 999 in the last field must not round the seconds up to 08.
  EXPECT_EQ(ClockHHMMSS(FixedClock({2024, 3, 9, 9, 5, 7, 999})).view(), "09:05:07");
  EXPECT_EQ(ClockHHMMSS(FixedClock({2024, 3, 9, 23, 59, 59, 0})).view(), "23:59:59");

  struct Case {
    int year, month, day;
    const char* text;
  };
  // clang-format off
  const Case dates[] = {
      {1999, 12, 31, "12-31-99"}, {2000, 1, 1, "01-01-00"},
      {2005, 7,  4,  "07-04-05"}, {2100, 2, 28, "02-28-100"},
      {1980, 1,  1,  "01-01-80"},
  };
  // clang-format on
  for (const Case& c : dates) {
    // The year part is not the last two digits: 2100 gives 100, which makes the text nine
    // characters long instead of eight.
    EXPECT_EQ(DateMMDDYY(FixedClock({c.year, c.month, c.day, 12, 0, 0, 0})).view(), c.text)
        << c.year;
  }
}
