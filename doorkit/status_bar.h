// The two status rows above the door's window: the caller's name, time left
// and flags, and a second line whose page the sysop chooses.
#pragma once

#include <cstdint>

#include "support/short_string.h"

namespace doorkit {

struct Kit;

// Redraws both rows when the bar is on; otherwise only resets the cursor
// shape. The cursor, the text attribute and the window (rows 3 on when the
// bar is on) are left as they were.
void DrawStatusBar(Kit& kit);

// Video BIOS calls.
void HideCursor(Kit& kit);
void ShowCursor(Kit& kit);
void EnableBlink(Kit& kit);
// Each character with `attr` at the cursor, which then moves one column right
// (a move beyond column 80 is ignored).
void WriteAttrText(Kit& kit, std::uint8_t attr, const support::ShortString& text);

// The 50-character description of the next event.
support::ShortString EventStatusText(const Kit& kit);

// The free memory of the simulated DOS heap in kilobytes.
std::int32_t FreeHeapKilobytes(const Kit& kit);

}  // namespace doorkit
