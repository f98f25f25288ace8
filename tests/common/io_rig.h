// The PC's I/O side as the machine builds it, on the test's own environment,
// clock and notice list. COM1's chip runs on the in-memory `line` unless the
// environment gives COM1 a host line of its own. Helpers address COM1's
// registers, make INT 14h calls, and hook a receive handler written the way the
// door's UART driver works.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fake_serial_line.h"
#include "platform/core/door_clock.h"
#include "platform/core/waiter.h"
#include "platform/io_side.h"
#include "platform/pc/int14_fossil.h"
#include "platform/pc/uart_8250_registers.h"

namespace test_common {

class IoRig {
 public:
  static constexpr std::uint16_t kBase = 0x3F8;  // COM1
  static constexpr std::uint8_t kVector = 0x0C;  // IRQ 4

  using Environment = std::map<std::string, std::string>;
  // The fake clock stands still and waits advance it; host lines whose waits
  // must block for real use the host's clock.
  enum class Clock { kFake, kHost };

  explicit IoRig(Environment environment = {}, Clock clock = Clock::kFake)
      : vars(std::move(environment)),
        waiter(clock == Clock::kFake ? static_cast<platform::DoorClock&>(fake_clock)
                                     : static_cast<platform::DoorClock&>(host_clock)),
        io([this](const std::string& name) { return lookup(name); }, waiter,
           [this](std::string_view l) { notices.emplace_back(l); }) {
    if (io.line(1) == nullptr) io.chip(1).set_backend(line);
  }
  IoRig(const IoRig&) = delete;
  IoRig& operator=(const IoRig&) = delete;

  // COM1's registers.
  std::uint8_t in(std::uint16_t offset) { return io.bus().in(kBase + offset); }
  void out(std::uint16_t offset, std::uint8_t value) { io.bus().out(kBase + offset, value); }

  // IER received data, OUT2 with DTR and RTS, IRQ 4 unmasked.
  void open_port() {
    namespace r = platform::uart8250;
    out(r::kIer, r::kIerReceivedData);
    out(r::kMcr, r::kMcrOut2 | r::kMcrDtr | r::kMcrRts);
    io.bus().out(0x21, io.pic().mask() & ~0x10);
  }

  // A handler on COM1's vector that stores into `ring`, at most `capacity`
  // bytes (a full ring leaves the byte in the chip), and makes one more port
  // access on the way.
  void hook_receiver(std::size_t capacity) {
    namespace r = platform::uart8250;
    ring_capacity = capacity;
    io.vectors().set(kVector, io.vectors().add_routine([this] {
      ++calls;
      ++depth;
      if (depth > max_depth) max_depth = depth;
      io.interrupts().enable();
      if (ring.size() < ring_capacity) ring += static_cast<char>(in(r::kRbr));
      in(r::kScr);
      io.interrupts().disable();
      if (send_eoi) io.bus().out(0x20, 0x20);
      --depth;
    }));
  }

  // One INT 14h call: AH `function`, AL `al`, DX the FOSSIL port (0 = COM1).
  platform::FossilRegs call(std::uint8_t function, std::uint16_t port, std::uint8_t al = 0) {
    platform::FossilRegs regs;
    regs.set_ah(function);
    regs.set_al(al);
    regs.dx = port;
    io.int14().call(regs);
    return regs;
  }

  Environment vars;
  platform::FakeClock fake_clock;
  platform::HostClock host_clock;
  platform::Waiter waiter;
  std::vector<std::string> notices;
  FakeSerialLine line;  // outlives the chip that points at it
  platform::IoSide io;

  // What the receive handler did.
  std::string ring;
  std::size_t ring_capacity = 0;
  bool send_eoi = true;
  int calls = 0;
  int depth = 0;
  int max_depth = 0;

 private:
  std::optional<std::string> lookup(const std::string& name) const {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace test_common
