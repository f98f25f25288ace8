// The local screen put back as it was: a copy of the text screen out of
// video memory (B800h, or B000h on a monochrome display) and back, around
// the local file view (Alt-V), which asks for the name on the sysop's screen
// only, and the switch between 25 and 50 lines (Alt-M), which keeps the
// screen's contents across the mode change.
#pragma once

#include <cstddef>

namespace doorkit {

struct Kit;

// The bytes of video memory a save copies: 80 columns x 2 bytes x the rows
// of the first line-mode flag set (25, 30, 34, 43, 50, 60); with none set,
// the rows the screen has now.
std::size_t ScreenBytes(const Kit& kit);

// Copies the screen and the cursor (window coordinates) into the door's one
// save buffer, taken from the simulated heap; a buffer still held is
// replaced.
void SaveScreen(Kit& kit);
// Copies the saved cells back (the current mode's size, never more than was
// saved), moves the cursor to the saved place (ignored outside the window)
// and releases the buffer. Without a saved screen it does nothing.
void RestoreScreen(Kit& kit);

// Alt-V: string 73 to the caller; on the local screen only, a prompt and the
// sysop's typed name (the console's own line input, no watchdog meanwhile;
// it ends as at Enter once no local key can come); the screen as it was;
// string 74 and the named file to the caller, then the press-a-key prompt.
void LocalFileView(Kit& kit);

// Alt-M: 25 <-> 50 lines through the text mode set (the 8x8 font gives 50),
// the window under the status bar or the whole screen, the saved rows back
// on top, the cursor kept (moved up by 25 rows when it was below row 25).
void ToggleScreenLines(Kit& kit);

}  // namespace doorkit
