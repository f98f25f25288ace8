#include "support/whole_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "report/report_utils.h"
#include "support/text.h"

namespace {

// The grammar, and the kit's and the report's conversion of it: both give
// the low 16 bits of the value, 0 for no number.
TEST(WholeNumber, GrammarAndBothConversions) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  constexpr std::int32_t kMin = -2147483647 - 1;
  // clang-format off
  const Case cases[] = {
      // empty, blanks and signs alone
      {"",            std::nullopt}, {"   ",         std::nullopt}, {"+",  std::nullopt},
      {"-",           std::nullopt}, {"$",           std::nullopt}, {"-$", std::nullopt},
      // blanks: leading ones only, and only character 32
      {"42",          42},           {"   42",       42},           {"42 ", std::nullopt},
      {"4 2",         std::nullopt}, {"- 1",         std::nullopt}, {"\t1", std::nullopt},
      // one sign, before "$"
      {"+7",          7},            {"-1",          -1},           {"+-1", std::nullopt},
      {"-$10",        -16},          {"$-10",        std::nullopt}, {"$+1", std::nullopt},
      // hexadecimal only after "$", in either case
      {"$ff",         255},          {"$3F8",        1016},         {"$1e", 30},
      {"ff",          std::nullopt}, {"1a",          std::nullopt}, {"$g", std::nullopt},
      {"0x10",        std::nullopt}, {"$$1",         std::nullopt}, {"1$", std::nullopt},
      {"4x",          std::nullopt}, {"QUICK",       std::nullopt},
      // leading zeros do not count against the range
      {"000000000000042", 42},       {"$00000000000FF", 255},
      // the 32-bit signed range, "$" numbers as magnitudes
      {"2147483647",  2147483647},   {"2147483648",  std::nullopt},
      {"-2147483648", kMin},         {"-2147483649", std::nullopt},
      {"$7FFFFFFF",   2147483647},   {"$80000000",   std::nullopt},
      {"-$80000000",  kMin},         {"$FFFFFFFF",   std::nullopt},
      {"99999999999999999999", std::nullopt},
      // within 32 bits, beyond 16: only the low 16 bits stay
      {"32767",       32767},        {"32768",       32768},        {"40000", 40000},
      {"65537",       65537},        {"70000",       70000},        {"-32769", -32769},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(support::parse_whole_number(c.text), c.value);
    const auto low16 = static_cast<std::int16_t>(c.value.value_or(0) & 0xFFFF);
    EXPECT_EQ(support::TextToInt(c.text), low16);
    EXPECT_EQ(report::StrToNum(c.text), low16);
  }
}

}  // namespace
