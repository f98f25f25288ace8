// ASCII control characters by their standard names (ECMA-6 / ISO 646, the
// C0 set and DEL). `char` so they sit in texts; a byte compares equal too.
#pragma once

namespace support::ascii {

// clang-format off
inline constexpr char kNul  = 0x00;
inline constexpr char kBel  = 0x07;
inline constexpr char kBs   = 0x08;
inline constexpr char kTab  = 0x09;  // HT
inline constexpr char kLf   = 0x0A;
inline constexpr char kVt   = 0x0B;
inline constexpr char kFf   = 0x0C;
inline constexpr char kCr   = 0x0D;
inline constexpr char kXon  = 0x11;  // DC1
inline constexpr char kXoff = 0x13;  // DC3
inline constexpr char kSub  = 0x1A;  // Ctrl-Z, DOS's end-of-file mark
inline constexpr char kEsc  = 0x1B;
inline constexpr char kDel  = 0x7F;
// clang-format on

}  // namespace support::ascii
