// NODE.<node>: what the door tells the BBS about the node.
#pragma once

#include <cstdint>

#include "support/short_string.h"

namespace doorkit {

struct Kit;

// clang-format off
inline constexpr std::uint8_t kNodeDoorClosing = 0;
inline constexpr std::uint8_t kNodeSysopChat   = 17;
// clang-format on

// Rewrites NODE.<DoorNode> in DataPath as one record from the drop record and
// the configuration, `activity` cut or padded with blanks to 20 characters.
// A failure only means the file is not written: the old record stays whole,
// and a read-only NODE file stays as it is.
void NodeStatus(Kit& kit, std::uint8_t status, const support::ShortString& activity);

}  // namespace doorkit
