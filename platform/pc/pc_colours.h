// The PC's text colours beside ANSI's. A PC colour (an attribute nibble:
// blue 1, green 2, red 4, bright 8) and an ANSI colour (SGR 30-37 and 40-47,
// ECMA-48: red 1, green 2, blue 4) order red and blue the other way round.
// Bit 3, the PC's bright, has no ANSI colour number; callers map it to bold,
// blink or the 90-97 and 100-107 ranges as their terminal wants.
#pragma once

#include <array>
#include <cstdint>

namespace platform::colour {

// clang-format off
// PC colour 0..7 -> ANSI colour 0..7.
inline constexpr std::array<std::uint8_t, 8> kAnsiOfPc = {
    0,  // black
    4,  // blue
    2,  // green
    6,  // cyan
    1,  // red
    5,  // magenta
    3,  // brown (yellow when bright)
    7,  // light grey (white when bright)
};
// clang-format on

// ANSI colour 0..7 -> PC colour 0..7, the inverse of the table above.
inline constexpr std::array<std::uint8_t, 8> kPcOfAnsi = [] {
  std::array<std::uint8_t, 8> inverse{};
  for (std::uint8_t pc = 0; pc < kAnsiOfPc.size(); ++pc) inverse[kAnsiOfPc[pc]] = pc;
  return inverse;
}();

static_assert([] {
  for (std::uint8_t pc = 0; pc < kAnsiOfPc.size(); ++pc)
    if (kPcOfAnsi[kAnsiOfPc[pc]] != pc) return false;
  return true;
}(), "the colour map is one-to-one");

// The ANSI colour of the low three bits of a PC colour.
constexpr int ansi_of_pc(int pc_colour) {
  return kAnsiOfPc[static_cast<std::size_t>(pc_colour & 7)];
}

}  // namespace platform::colour
