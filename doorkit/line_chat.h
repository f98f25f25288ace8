// The line chat: sysop and caller type into one shared text, line by line,
// each in a colour of their own, until the sysop presses ESC or F1. Long
// lines break at word boundaries, and the board's word list (WORDWRAP.CFG in
// SystemPath) mends typing as it happens.
#pragma once

#include <cstdint>

namespace doorkit {

struct Kit;

// clang-format off
inline constexpr std::uint8_t kChatStarScreen = 1;  // F1: the caller sees CHATSTAR
inline constexpr std::uint8_t kChatSta1Screen = 2;  // F2: the caller sees CHATSTA1
// clang-format on

// Runs one chat from its start screen (`mode`) to CHATEND, with a log line
// and the node at status 17 at its start (where the node record stays), a
// log line at its end and its length in the caller's chat statistics. The
// watchdog and the sysop's keys keep their powers meanwhile: carrier loss,
// the time limit, events, Alt-H and Alt-X end the door from inside it.
void LineChat(Kit& kit, std::uint8_t mode);

}  // namespace doorkit
