// Texts of a board description: UTF-8 there, code page 437 in the files.
//
// Every character is its code page 437 glyph ("é" is 82h, "░" B0h); the
// PC's glyphs of the control bytes stand for those bytes ("←" is ESC 1Bh,
// "→" Ctrl-Z 1Ah, "♪" CR, "◙" LF), raw control characters for themselves,
// and "␀" (U+2400) for the byte 00h, whose own glyph is a blank.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace board {

// Code page 437 bytes of a description text; nullopt and `error` set for
// malformed UTF-8 or a character that code page 437 lacks.
std::optional<std::string> cp437_from_description(std::string_view utf8, std::string& error);

// The description text of code page 437 bytes; cp437_from_description
// gives the same bytes back.
std::string description_from_cp437(std::string_view cp437);

}  // namespace board
