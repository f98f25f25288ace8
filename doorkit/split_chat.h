// The split-screen chat (F3): a screen file draws a frame with two windows,
// the sysop types in the upper one (rows 2-10), the caller in the lower one
// (rows 12-21), each in their own colour. Every character is placed by
// cursor position, so the caller's screen and the sysop's show the same
// picture. ESC or F1 at the local keyboard ends it and clears both screens.
#pragma once

#include <cstdint>

#include "support/short_string.h"

namespace doorkit {

struct Kit;

// One party's window.
struct ChatWindow {
  int FirstRow = 0;
  int LastRow = 0;
  int Col = 2;  // where the party's next character goes
  int Row = 0;
  support::ShortString Line;      // the current line as typed (columns 2 to 78)
  support::ShortString PrevLine;  // the line before it
};

// Runs one chat from the SPLIT frame to the cleared screens, with a log line
// and the node at status 17 at its start, a log line at its end and its
// length in the caller's chat statistics. The watchdog keeps its powers
// (carrier loss, the time limit, events); inside it the sysop's keys are
// Alt-V (a local file, then the frame again), Alt-R (the frame again, without
// the windows' text), Alt-Q (capture on or off), and ESC or F1 to end.
void SplitChat(Kit& kit);

}  // namespace doorkit
