// Colour codes, the clear-screen code, MCI codes, cursor codes, the pause
// character and width suffixes, expanded into up to three pieces so a
// 255-character text can grow when its codes are replaced.
#pragma once

#include <cstddef>
#include <string_view>

#include "doorkit/marked_text.h"
#include "support/byte_scan.h"
#include "support/short_string.h"

namespace doorkit {

struct Kit;

enum class ExpandPass {
  kLive,   // for the screen and the caller: codes with side effects act
  kQuiet,  // for the capture file: no side effects, "@PAUSE@"/"@HANGUP@" kept as text
};

struct Pieces {
  support::ShortString p1, p2, p3;
};

void ExpandCodes(Kit& kit, const MarkedText& text, Pieces& out, ExpandPass pass);

// The pause character: a live pass waits for a key there.
inline constexpr char kPauseChar = 0x01;

// The characters at which the door's own text may stop expanding to itself:
// "@" (a code), ":" (perhaps a width suffix) and the pause character.
constexpr bool is_own_code_start(char c) { return c == '@' || c == ':' || c == kPauseChar; }

// The first of those characters (or of `Extra`) in `text` from `pos` on, or text.size().
template <char... Extra>
std::size_t find_own_code_start(std::string_view text, std::size_t pos) {
  return support::byte_scan::find_first_of<'@', ':', kPauseChar, Extra...>(text, pos);
}

// True when nothing in `text` is a code (no "@", ":" or 01h of the door's
// own, no "@" or control character of a user's): both passes then give the
// text itself, split into pieces, and have no side effects.
bool ExpandsToItself(const MarkedText& text);

}  // namespace doorkit
