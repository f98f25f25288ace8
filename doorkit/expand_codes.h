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

}  // namespace doorkit
