// The INT 14h FOSSIL interface as the door calls it (FidoNet technical standard
// revision 5, FSC-0015): function numbers in AH and the bits of the answers.
#pragma once

#include <cstdint>

namespace platform::fossil {

// clang-format off
inline constexpr std::uint8_t kSetLine        = 0x00;  // AL line byte; answers status
inline constexpr std::uint8_t kSendByte       = 0x01;  // AL byte, waits for room; answers status
inline constexpr std::uint8_t kReceiveByte    = 0x02;  // waits for a byte; AH 0, AL the byte
inline constexpr std::uint8_t kStatus         = 0x03;  // AH line status, AL modem status
inline constexpr std::uint8_t kInit           = 0x04;  // AX 1954h when a driver is loaded
inline constexpr std::uint8_t kDeinit         = 0x05;
inline constexpr std::uint8_t kSetDtr         = 0x06;  // AL 1 raise, 0 lower
inline constexpr std::uint8_t kFlushOutput    = 0x08;  // returns when the output is sent
inline constexpr std::uint8_t kPeek           = 0x0C;  // AX FFFFh, or AH 0 and AL the next byte

inline constexpr std::uint16_t kSignature     = 0x1954;  // AX after kInit
inline constexpr std::uint8_t kRevision       = 5;       // BH after kInit
inline constexpr std::uint8_t kHighestFunction = kPeek;  // BL after kInit
inline constexpr std::uint16_t kNothingWaiting = 0xFFFF; // AX after kPeek

// Line byte of kSetLine.
inline constexpr std::uint8_t kRateMask       = 0xE0;  // bits 7-5, table in int14_fossil.cpp
inline constexpr std::uint8_t kParityMask     = 0x18;
inline constexpr std::uint8_t kParityOdd      = 0x08;
inline constexpr std::uint8_t kParityEven     = 0x18;
inline constexpr std::uint8_t kTwoStopBits    = 0x04;
inline constexpr std::uint8_t kDataBitsMask   = 0x03;  // 00 5 bits .. 11 8 bits

// AH of a status answer: line status.
inline constexpr std::uint8_t kInputWaiting   = 0x01;
inline constexpr std::uint8_t kOverrun        = 0x02;
inline constexpr std::uint8_t kOutputRoom     = 0x20;
inline constexpr std::uint8_t kOutputEmpty    = 0x40;
inline constexpr std::uint8_t kTimeout        = 0x80;  // kReceiveByte: the line went down, no byte

// AL of a status answer: modem status.
inline constexpr std::uint8_t kAlwaysSet      = 0x08;
inline constexpr std::uint8_t kCts            = 0x10;
inline constexpr std::uint8_t kDsr            = 0x20;
inline constexpr std::uint8_t kRing           = 0x40;
inline constexpr std::uint8_t kCarrier        = 0x80;  // DCD
// clang-format on

}  // namespace platform::fossil
