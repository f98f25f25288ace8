// The node's event schedule (EVENTS.<node> in the data directory): finding
// the event that falls due next, and carrying it out when the watchdog finds
// it due.
#pragma once

#include <cstdint>

namespace doorkit {

struct Kit;

// Bits of EventRecord.Flags: the kind in the low four bits, then modifiers.
namespace event_flags {
// clang-format off
inline constexpr std::uint8_t kKindMask = 0x0F;  // 0 none .. 9 forced logoff
inline constexpr std::uint8_t kNo       = 0x10;  // caller column No; blocks showing a file
inline constexpr std::uint8_t kYes      = 0x20;  // caller column Yes; needed to show a file
inline constexpr std::uint8_t kHangUp   = 0x40;  // hang the line up
inline constexpr std::uint8_t kOffHook  = 0x80;  // send the BBS's busy string
// clang-format on
}  // namespace event_flags

// Sets NextEvent to the line whose time comes first after the current
// minute (through midnight; ties to the later line), passing over the current
// minute and LastEvent's time. A missing file changes nothing; one that
// exists but cannot be read ends the program (raised).
void LoadNextEvent(Kit& kit);

// Carries NextEvent out and remembers it in LastEvent: the border turns red,
// then busy string, hang-up, forced logoff, beeps or the file display (only
// with `displays_allowed`), and the border back to black for the kinds that
// leave nothing running.
void RunEvent(Kit& kit, bool displays_allowed);

}  // namespace doorkit
