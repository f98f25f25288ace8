// TEMPORARY: the conference lookups arrive with the start-up branch; until
// then these stand in so the expansion links. Remove on merging it.
#include "doorkit/conference.h"

namespace doorkit {
std::int16_t ConferenceOrdinal(Kit&, std::uint8_t) { return 0; }
support::ShortString ConferenceDir(Kit&, std::int16_t) { return {}; }
support::ShortString ConferenceName(Kit&, std::uint8_t) { return {}; }
std::uint8_t HighestFileArea(Kit&, std::uint8_t) { return 0; }
}  // namespace doorkit
