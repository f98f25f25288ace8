/*
 * Converts text between UTF-8 and code page 437, with a strict UTF-8 decoder of its own and the
 * cp437 support functions for the character mapping. The byte 00h is handled apart in both
 * directions, as U+2400, so the two conversions must keep using the same symbol. Decoding stops at
 * the first bad character and reports it through `error`.
 */
#include "board/board_text.h"

#include <cstdint>
#include <cstdio>

#include "support/cp437.h"

namespace board {
namespace {

constexpr char32_t kNullSymbol = U'\u2400';

// Pads to four hex digits, so 20AC hex prints as "U+20AC"; the largest code point, "U+10FFFF",
// fits the buffer with room to spare.
std::string code_point_name(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

}  // namespace

std::optional<std::string> cp437_from_description(std::string_view utf8, std::string& error) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    int extra = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      // The lead byte gives the number of bytes to follow, its own payload bits and the smallest
      // value this length may carry. For "é", C3 A9, that is 1, 3 and 80h; the loop below makes (3
      // << 6) | 29h = E9h.
      extra = 1, c = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, c = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, c = lead & 0x07, min = 0x10000;
    } else {
      error = "malformed UTF-8 at byte " + std::to_string(i + 1);
      return std::nullopt;
    }
    for (int k = 1; k <= extra; ++k) {
      const std::size_t at = i + static_cast<std::size_t>(k);
      // Also catches a sequence cut off by the end of the text. The position reported is that of
      // the lead byte, counted from 1.
      if (at >= utf8.size() || (static_cast<std::uint8_t>(utf8[at]) & 0xC0) != 0x80) {
        error = "malformed UTF-8 at byte " + std::to_string(i + 1);
        return std::nullopt;
      }
      c = (c << 6) | (static_cast<std::uint8_t>(utf8[at]) & 0x3F);
    }
    // The minimum refuses overlong forms: C0 80 decodes to 0, below 80h. Surrogates and values
    // past 10FFFF are no characters either.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      error = "malformed UTF-8 at byte " + std::to_string(i + 1);
      return std::nullopt;
    }
    i += static_cast<std::size_t>(extra) + 1;
    // Has to come before the table lookup, because this symbol stands for a byte and not for a
    // glyph.
    if (c == kNullSymbol) {
      out += '\0';
      continue;
    }
    const std::optional<std::uint8_t> b = support::cp437::from_unicode(c);
    if (!b) {
      error = "character " + code_point_name(c) + " has no code page 437 byte";
      return std::nullopt;
    }
    out += static_cast<char>(*b);
  }
  return out;
}

std::string description_from_cp437(std::string_view cp437) {
  std::string out;
  for (char ch : cp437) {
    const auto b = static_cast<std::uint8_t>(ch);
    // Control bytes come out as their glyphs, so a value stays on one line.
    if (b == 0) {
      out += "\u2400";
    } else {
      support::cp437::append_utf8(out, b);
    }
  }
  return out;
}

}  // namespace board
