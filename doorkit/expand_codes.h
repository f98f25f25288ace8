// Colour codes, the clear-screen code, MCI codes, cursor codes, the pause
// character and width suffixes, expanded into up to three pieces so a
// 255-character text can grow when its codes are replaced.
#pragma once

#include "doorkit/marked_text.h"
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

// True when nothing in `text` is a code (no "@", ":" or 01h of the door's
// own, no "@" or control character of a user's): both passes then give the
// text itself, split into pieces, and have no side effects.
bool ExpandsToItself(const MarkedText& text);

}  // namespace doorkit
