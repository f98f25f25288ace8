// DOS and runtime error numbers as the door reports them (I/O results and
// "Runtime error" exit codes).
#pragma once

#include <cstdint>

namespace platform::dos {

// clang-format off
inline constexpr std::uint16_t kOk              = 0;
inline constexpr std::uint16_t kFileNotFound    = 2;
inline constexpr std::uint16_t kPathNotFound    = 3;
inline constexpr std::uint16_t kTooManyOpen     = 4;
inline constexpr std::uint16_t kAccessDenied    = 5;
inline constexpr std::uint16_t kInvalidHandle   = 6;
inline constexpr std::uint16_t kInvalidDrive    = 15;
inline constexpr std::uint16_t kNoMoreFiles     = 18;
inline constexpr std::uint16_t kReadPastEof     = 100;  // also: disk read error
inline constexpr std::uint16_t kDiskWriteError  = 101;  // disk full, broken pipe
inline constexpr std::uint16_t kFileNotAssigned = 102;
inline constexpr std::uint16_t kFileNotOpen     = 103;
inline constexpr std::uint16_t kNotOpenForInput = 104;
inline constexpr std::uint16_t kNotOpenForOutput= 105;
inline constexpr std::uint16_t kHeapOverflow    = 203;
// clang-format on

}  // namespace platform::dos
