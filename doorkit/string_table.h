// The caller's language string table: 200 numbered texts, read once at
// start-up into the four string blocks and handed out by number.
#pragma once

#include <cstdint>

#include "support/short_string.h"

namespace doorkit {

struct Kit;

// The text shown for a number outside 1..200.
inline constexpr char kStringIndexError[] = "STRINGBASE ERROR! INDEX OUT OF RANGE!";

// Reads STRS<language>.<node> from SystemPath into the string blocks.
// 0: read; the open's DOS error when the file cannot be opened (every string
// stays empty); 1 when one of strings 151..200 could not be read (those
// before it are kept). A file of fewer than 150 records ends the program
// with a runtime error (100).
std::uint8_t LoadStringTable(Kit& kit);

// String `index`, 1..200; the index error text for any other number (no
// caller passes one below 1, and 0 or a negative number is just as far out
// of range as 201). Empty before the blocks exist.
support::ShortString GetStr(const Kit& kit, std::int16_t index);

}  // namespace doorkit
