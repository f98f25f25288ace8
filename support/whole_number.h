// The whole-number grammar of the runtime's conversion, which the door kit's
// TextToInt and the report's StrToNum both name: leading blanks (character
// 32 only), an optional "+" or "-", then one or more decimal digits, or "$"
// and one or more hexadecimal digits in either case. Nothing may follow,
// trailing blanks included. A "$" number is a magnitude like a decimal one
// ("$FFFFFFFF" is too large, "-$10" is -16); the value must fit 32 bits
// signed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace support {

// The value of `text`; nullopt when it is no whole number or lies outside
// -2147483648..2147483647.
std::optional<std::int32_t> parse_whole_number(std::string_view text);

// The low 16 bits of the value read as a signed number; 0 for no number.
std::int16_t whole_number_to_int16(std::string_view text);

}  // namespace support
