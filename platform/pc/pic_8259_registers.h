// The master 8259A programmable interrupt controller of the PC (Intel 8259A
// data sheet; IBM PC/AT technical reference for the ports and vector base).
#pragma once

#include <cstdint>

namespace platform::pic8259 {

// clang-format off
inline constexpr std::uint16_t kCommandPort     = 0x20;  // ICW1, OCW2, OCW3; reads IRR or ISR
inline constexpr std::uint16_t kDataPort        = 0x21;  // IMR (OCW1); ICW2-4 during initialisation

// ICW1 (command port, bit 4 set).
inline constexpr std::uint8_t kIcw1             = 0x10;
inline constexpr std::uint8_t kIcw1NeedsIcw4    = 0x01;
inline constexpr std::uint8_t kIcw1Single       = 0x02;  // no ICW3

// OCW2 (command port, bits 4 and 3 clear): end of interrupt.
inline constexpr std::uint8_t kOcw2CommandMask  = 0xE0;
inline constexpr std::uint8_t kOcw2NonSpecificEoi = 0x20;  // ends the highest level in service
inline constexpr std::uint8_t kOcw2SpecificEoi  = 0x60;  // | level: ends that level
inline constexpr std::uint8_t kOcw2LevelMask    = 0x07;

// OCW3 (command port, bit 3 set, bit 4 clear): which register reads of 20h return.
inline constexpr std::uint8_t kOcw3             = 0x08;
inline constexpr std::uint8_t kOcw3ReadRegister = 0x02;  // bit 0 then selects: 0 IRR, 1 ISR
inline constexpr std::uint8_t kOcw3ReadIsr      = 0x01;

inline constexpr std::uint8_t kLineCount        = 8;
inline constexpr std::uint8_t kBiosVectorBase   = 0x08;  // IRQ 0 -> INT 08h, as the BIOS sets it
// As DOS leaves it with our devices: timer, keyboard and cascade open, the rest masked.
inline constexpr std::uint8_t kPowerOnMask      = 0xF8;
// clang-format on

}  // namespace platform::pic8259
