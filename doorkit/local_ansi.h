// The sysop's screen shows what the caller sees: every character of the
// local copy of the output passes through this small ANSI terminal on the
// PC console. Its quirks (two-digit parameters, a 50-character escape
// buffer, literal flushes, rows measured against the caller's screen) are
// the terminal's own and are kept.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/short_string.h"

namespace doorkit {

struct Kit;

struct LocalAnsiState {
  support::ShortString EscapeBuffer;
  std::int16_t SavedRow = -1;
  std::int16_t SavedCol = -1;
  std::uint16_t Foreground = 7;
  std::uint16_t Background = 0;
  bool AttrPending = false;
  bool Bold = false;
  bool Blink = false;
  bool Reverse = false;
};

// Interprets one output character on the local screen.
void LocalAnsiWrite(Kit& kit, char ch);
// Each character of `text` in turn, exactly as LocalAnsiWrite of each; runs
// of plain characters reach the console in one piece.
void LocalAnsiWrite(Kit& kit, std::string_view text);
// Clears the local screen and redraws the status bar when it is on; the
// cursor ends at the top-left of the text window.
void ClearLocalScreen(Kit& kit);
// Sets the text mode again from the line-mode flags: clears the screen,
// full-screen window, normal attribute.
void ResetTextMode(Kit& kit);

// The terminal's steps, exposed for the screen routines built on it.
void PutLocalChar(Kit& kit, char ch);
void FlushEscapeBuffer(Kit& kit, const support::ShortString& text);

}  // namespace doorkit
