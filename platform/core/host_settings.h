// The DOORKIT_ variables the platform reads, named in one place, and the check
// that finds any other DOORKIT_ name in the environment (a misspelling such as
// DOORKIT_COMM1 would otherwise go unnoticed).
#pragma once

#include <string>
#include <string_view>

namespace platform::host_settings {

// clang-format off
inline constexpr std::string_view kPrefix      = "DOORKIT_";
inline constexpr std::string_view kDrivePrefix = "DOORKIT_DRIVE_";   // + a letter A..Z
inline constexpr std::string_view kComPrefix   = "DOORKIT_COM";      // + a port 1..kComPorts
inline constexpr std::string_view kConsole     = "DOORKIT_CONSOLE";
inline constexpr std::string_view kKeys        = "DOORKIT_KEYS";
inline constexpr std::string_view kScreenDump  = "DOORKIT_SCREEN_DUMP";
inline constexpr std::string_view kClock       = "DOORKIT_CLOCK";
inline constexpr int              kComPorts    = 8;
// clang-format on

// "DOORKIT_COM<port>".
std::string com_variable(int port);

// True for a name the platform reads.
bool is_known(std::string_view name);

// The line that reports `name`, a DOORKIT_ name the platform does not read:
// the known name it was probably meant to be, else the known names.
std::string unknown_line(std::string_view name);

}  // namespace platform::host_settings
