// The small PC services of the watchdog and the event runner: the screen
// border, the keyboard lock lights and the video output switch.
#pragma once

#include <cstdint>

namespace doorkit {

struct Kit;

// The border (overscan) colour through the video BIOS.
void SetBorder(Kit& kit, std::uint8_t colour);

// Each changes only its own bit of the keyboard flag byte at 0040:0017; the
// keyboard BIOS shows the new state on the lights at its next update.
void SetCapsLock(Kit& kit, bool on);
void SetNumLock(Kit& kit, bool on);
void SetScrollLock(Kit& kit, bool on);

// Video output off and on through the video BIOS; the screen memory stays.
void ScreenOff(Kit& kit);
void ScreenOn(Kit& kit);

}  // namespace doorkit
