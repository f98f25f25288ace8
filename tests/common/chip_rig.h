// An IoSide with no host lines and a fake line behind COM1's chip, plus a
// receive handler written the way the door's UART driver works.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/fake_serial_line.h"
#include "platform/core/door_clock.h"
#include "platform/io_side.h"
#include "platform/pc/uart_8250_registers.h"
#include "platform/core/waiter.h"

namespace platform::testing {

inline EnvLookup no_environment() {
  return [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
}

struct ChipRig {
  static constexpr std::uint16_t kBase = 0x3F8;
  static constexpr std::uint8_t kVector = 0x0C;  // IRQ 4

  ChipRig() { io.chip(1).set_backend(line); }

  std::uint8_t in(std::uint16_t offset) { return io.bus().in(kBase + offset); }
  void out(std::uint16_t offset, std::uint8_t value) { io.bus().out(kBase + offset, value); }

  // IER received data, OUT2 with DTR and RTS, IRQ 4 unmasked.
  void open_port() {
    out(uart8250::kIer, uart8250::kIerReceivedData);
    out(uart8250::kMcr, 0x0B);
    io.bus().out(0x21, io.pic().mask() & ~0x10);
  }

  // A handler that stores into a ring of `capacity` bytes, leaving the byte in
  // the chip when the ring is full, and makes one more port access on the way.
  void hook_receiver(std::size_t capacity) {
    ring_capacity = capacity;
    io.vectors().set(kVector, io.vectors().add_routine([this] {
      ++calls;
      ++depth;
      if (depth > max_depth) max_depth = depth;
      io.interrupts().enable();
      if (ring.size() < ring_capacity) ring += static_cast<char>(in(uart8250::kRbr));
      in(uart8250::kScr);
      io.interrupts().disable();
      if (send_eoi) io.bus().out(0x20, 0x20);
      --depth;
    }));
  }

  FakeClock clock;
  Waiter waiter{clock};
  std::vector<std::string> notices;
  test_common::FakeSerialLine line;
  IoSide io{no_environment(), waiter, [this](std::string_view l) { notices.emplace_back(l); }};

  std::string ring;
  std::size_t ring_capacity = 0;
  bool send_eoi = true;
  int calls = 0;
  int depth = 0;
  int max_depth = 0;
};

}  // namespace platform::testing
