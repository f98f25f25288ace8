// DOS file name splitting (FSplit of the runtime's Dos unit).
#pragma once

#include <string_view>

#include "support/short_string.h"

namespace platform {

struct SplitName {
  support::Text<67> dir;  // up to and including the last "\", "/" or ":"
  support::Text<8> name;
  support::Text<4> ext;  // from the last dot of the name on, the dot included
};

// Each part is cut to its capacity, as the runtime's string types cut it.
// "/" separates like "\": DOS itself accepts it, and host paths use it. The
// whole path is split (the runtime cut it at 79 characters first), so that a
// long host path still shows whether its file name has an extension.
SplitName FSplit(std::string_view path);

}  // namespace platform
