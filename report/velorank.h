// Velorank, the door's own program: the row count and the colour file, the
// scan of the user base, and the report written from them.
#pragma once

#include <cstdint>
#include <string_view>

#include "report/top_table.h"
#include "support/short_string.h"

namespace doorkit {
struct Kit;
}
namespace platform {
class DosFileSystem;
}

namespace report {

// Read from the current directory: no path goes in front of it.
inline constexpr char kColourFile[] = "KVL-VELO.INI";

// Parameter 2 as the row count: 1 to 30, anything else gives 15.
std::int16_t RowCountFrom(const support::ShortString& parameter);

// The eight slots' default colour codes.
void SetDefaultColours(Report& report);

// Fills the slots in order from the file's lines: the first 4 characters of
// each line that is no ";" comment, until slot 8 is filled. No file: no change.
void ReadColourFile(platform::DosFileSystem& fs, Report& report,
                    std::string_view name = kColourFile);

// Offers every user of DataPath\USERS.DAT who is not hidden to the table.
// False, after the file-not-found notice on the local screen, when the file
// cannot be opened; a file that can be read but not opened for writing, or a
// short last record, ends the program (raised I/O error).
bool ScanUserBase(doorkit::Kit& kit, Report& report);

// Everything between the start-up and the close: settings, scan, report.
void RunReport(doorkit::Kit& kit);

// The whole door: start-up, report, close. Returns at a normal end (exit 0).
void Velorank(doorkit::Kit& kit);

}  // namespace report
