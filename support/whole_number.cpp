/*
 * Reads a text once from left to right, past blanks, sign and base mark to the digits, checking
 * the range as the value grows. The 16-bit form keeps the low half of that result, so a failed
 * text and a real zero look alike there.
 */
#include "support/whole_number.h"

namespace support {
namespace {

// Starting at d = base makes an unknown character fail the last test, as does a hex letter in base
// 10: 'A' gives 10, not below 10.
int digit_value(char c, int base) {
  int d = base;
  if (c >= '0' && c <= '9') d = c - '0';
  if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d < base ? d : -1;
}

}  // namespace

std::optional<std::int32_t> parse_whole_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return std::nullopt;  // no digits at all
  // Magnitudes up to 2^31 fit a 64-bit value, checked after every digit.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int d = digit_value(text[i], base);
    if (d < 0) return std::nullopt;
    value = value * base + d;
    // Checking after each digit keeps value below 2^32 before the next multiplication, so a long
    // text cannot overflow the 64 bits.
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::int16_t whole_number_to_int16(std::string_view text) {
  const std::int32_t value = parse_whole_number(text).value_or(0);
  // 65535 becomes -1 and 65536 becomes 0.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

}  // namespace support
