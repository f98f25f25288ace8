// Conference lookups in the BBS's conference files.
#pragma once

#include <cstdint>

#include "support/short_string.h"

namespace doorkit {

struct Kit;

std::int16_t ConferenceOrdinal(Kit& kit, std::uint8_t conf);
support::ShortString ConferenceDir(Kit& kit, std::int16_t conf);
support::ShortString ConferenceName(Kit& kit, std::uint8_t conf);
std::uint8_t HighestFileArea(Kit& kit, std::uint8_t conf);

}  // namespace doorkit
