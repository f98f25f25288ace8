// Code page 437: the usual Unicode glyph of every byte, and back.
// Glyphs for 00h-1Fh and 7Fh are the PC's screen glyphs (01h is U+263A "☺"),
// 00h shows as a blank and FFh as U+00A0, as the screen dump shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace support::cp437 {

// The glyph shown for byte `b` on the PC screen.
char32_t to_unicode(std::uint8_t b);
// The byte whose glyph is `c`. Control characters 00h-1Fh and 7Fh map to
// themselves (a terminal sends them as controls), as do the printable ASCII
// characters; the PC glyphs of 01h-1Fh map to those bytes too; nullopt when
// code page 437 has no such character.
std::optional<std::uint8_t> from_unicode(char32_t c);

// Appends the UTF-8 of the glyph of `b`.
void append_utf8(std::string& out, std::uint8_t b);
// UTF-8 of a whole text of code page 437 bytes.
std::string to_utf8(std::string_view cp437_text);

// Incremental UTF-8 decoder that yields code page 437 bytes; characters that
// code page 437 lacks and malformed sequences are dropped.
class Utf8Decoder {
 public:
  // Feeds one byte; returns the code page 437 byte completed by it, if any.
  std::optional<std::uint8_t> feed(std::uint8_t b);

 private:
  char32_t code_ = 0;
  int need_ = 0;
  char32_t min_ = 0;
};

// A whole UTF-8 text to code page 437, dropping what has no byte.
std::string from_utf8(std::string_view utf8);

}  // namespace support::cp437
