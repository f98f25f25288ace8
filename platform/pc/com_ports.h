// Where the PC's serial ports sit: the usual I/O base address and IRQ line
// of COM1..COM8. The virtual chips are placed by it and the UART driver
// programs the chip it names, so both always agree.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

struct ComPortPlace {
  std::uint16_t base = 0;
  int irq = 0;
};

// clang-format off
inline constexpr std::array<ComPortPlace, 8> kComPortTable = {{
    {0x3F8, 4},   // COM1
    {0x2F8, 3},   // COM2
    {0x3E8, 4},   // COM3
    {0x2E8, 3},   // COM4
    {0x4220, 3},  // COM5
    {0x4228, 3},  // COM6
    {0x5220, 3},  // COM7
    {0x5228, 3},  // COM8
}};
// clang-format on

// The place of port `port` (1-based); nullptr outside 1..8.
constexpr const ComPortPlace* com_port_place(int port) {
  if (port < 1 || port > static_cast<int>(kComPortTable.size())) return nullptr;
  return &kComPortTable[static_cast<std::size_t>(port - 1)];
}

}  // namespace platform
