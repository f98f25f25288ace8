// Taking over the node for the door, and giving it back at a normal end.
#pragma once

#include <string_view>

#include "support/short_string.h"

namespace doorkit {

struct Kit;

// clang-format off
inline constexpr char kKitBanner[]      = "ORVANE UART doorkit Version 1.0Beta";
inline constexpr char kNoHomeNotice[]   = "\xFE Set enviromentstring (e.g. SET ORVANE=C:\\ORVANE)";
inline constexpr char kBadNodeNotice[]  = "\xFE Nodenumber expected on Commandline [1-225]";
inline constexpr int  kStartupErrorExit = 1;
// clang-format on

// The highest node number a door takes on its command line.
inline constexpr int kLastNode = 225;

// Finds the BBS, checks the node, loads the configuration, the drop record
// and the string table, opens the comm port and the capture file, draws the
// status bar and sets the door's window (rows 3 to ScreenRows - 2). Returns
// only when the door is ready; a start-up error shows the error screen and
// ends the program with exit code 1.
void DoorStartup(Kit& kit);

// The normal end: frees the kit's blocks, closes the capture file and the
// port (the line stays up). The program's exit is the caller's.
void DoorClose(Kit& kit);

// A directory search with the archive mask finds `name`: normal, read-only
// and archive files count; hidden and system files and directories do not.
bool FileExists(Kit& kit, std::string_view name);

// CONFIG.<DoorNode> into BbsConfig; cleared when it cannot be opened.
void LoadConfig(Kit& kit);
// ORVDOOR.<DoorNode> into DropRecord (cleared when it cannot be opened),
// replaced by SXDOOR.<DoorNode> when the configuration allows it and its time
// stamp is new.
void LoadDropRecord(Kit& kit);

// LogPath\ORVCAP.<node> in file mode 42h (read/write, deny none): appended
// to when it exists, else created. A failure ends the program (raised).
void OpenCaptureFile(Kit& kit);

// Withdraws the exit guard's start-up cleanups once the door has given the
// port and node back itself (DoorClose, DoorShutdown).
void ReleaseExitCleanups(Kit& kit);

}  // namespace doorkit
