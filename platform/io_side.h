// The PC's I/O side as one aggregate for the Machine: the port bus, the 8259,
// the CPU's interrupt flag and vector table, the eight serial chips, the host
// lines behind them (DOORKIT_COM1..8) and the INT 14h substitute.
//
// Delivery points: after every port access, and in every wait (a wake source
// added after the lines, so bytes a pass has read reach their chips in the same
// pass). A wait that happens inside a port access (a line that opens and waits
// for its caller) runs no handlers: that would be the middle of a statement.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/host_line.h"
#include "platform/int14_fossil.h"
#include "platform/interrupts.h"
#include "platform/line_sink.h"
#include "platform/port_bus.h"
#include "platform/serial_backend.h"
#include "platform/uart_8250.h"
#include "platform/waiter.h"

namespace platform {

// Looks an environment variable up; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
EnvLookup host_environment();

class IoSide {
 public:
  static constexpr int kPortCount = 8;

  // Reads DOORKIT_COM1..8 through `env` (a malformed value gets one line on
  // `notices` and counts as unset) and adds the lines, then the delivery point,
  // to `waiter`. Nothing is opened yet. The Waiter must outlive the IoSide.
  IoSide(const EnvLookup& env, Waiter& waiter, LineSink notices = stderr_lines());
  IoSide(const IoSide&) = delete;
  IoSide& operator=(const IoSide&) = delete;
  // Leaves the waiter; the lines send what is left and close (no hang-up).
  ~IoSide();

  PortBus& bus() { return bus_; }
  Interrupts& interrupts() { return interrupts_; }
  InterruptVectorTable& vectors() { return interrupts_.vectors(); }
  Pic8259& pic() { return interrupts_.pic(); }
  Int14Fossil& int14() { return int14_; }
  // Port 1..8.
  Uart8250& chip(int port) { return *chips_.at(port - 1); }
  HostLine* line(int port) { return lines_.at(port - 1).get(); }

  // Called at the main flow's delivery points; it may throw (a pending signal
  // raised as SignalExit). Handlers' own accesses do not call it.
  void set_signal_check(std::function<void()> check);

  // One delivery point: chips look at their lines, pending interrupts run.
  void delivery_point();

 private:
  class DeliverySource final : public WakeSource {
   public:
    explicit DeliverySource(IoSide& io) : io_(io) {}
    void on_fds(std::span<const pollfd>) override;

   private:
    IoSide& io_;
  };

  Waiter& waiter_;
  LineSink notices_;
  std::function<void()> signal_check_;
  Interrupts interrupts_;
  PortBus bus_;
  NoLine no_line_;
  std::array<std::unique_ptr<HostLine>, kPortCount> lines_;
  std::array<std::unique_ptr<Uart8250>, kPortCount> chips_;
  std::uint8_t open_chips_ = 0;  // bit n-1: chip n has its line open
  Int14Fossil int14_;
  DeliverySource delivery_{*this};
};

}  // namespace platform
