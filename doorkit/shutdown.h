// Ending the door at once from wherever it is: the watchdog's ends (lost
// carrier, time used up, inactivity, forced log-off) and the sysop's hang-up
// and exit keys. A door that runs to its end uses DoorClose instead.
#pragma once

#include <cstdint>

#include "support/short_string.h"

namespace doorkit {

struct Kit;

// clang-format off
inline constexpr char kShutdownBanner[]      = "ORVANE Doorkit Version 1.0Beta";
inline constexpr char kClosingComport[]      = "\xFE Closing Comport.";
inline constexpr char kClosedWithError[]     = "\xFE BBS closed with error: ";
inline constexpr std::uint8_t kSysopExitCode = 100;
// clang-format on

// Frees the node, drops the line when `hangUp` asks for it (remote sessions
// only), shows the closing screen, closes the port and the capture file,
// frees the kit's memory, tells the sysop `reason`, and ends the program with
// exit code `code` (platform::ProgramExit). Never returns.
[[noreturn]] void DoorShutdown(Kit& kit, std::uint8_t code, const support::ShortString& reason,
                               bool hangUp);

}  // namespace doorkit
