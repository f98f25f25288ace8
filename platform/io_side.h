// The PC's I/O side as one aggregate for the Machine: the port bus, the 8259,
// the CPU's interrupt flag and vector table, the eight serial chips, the host
// lines behind them (DOORKIT_COM1..8) and the INT 14h substitute.
//
// Delivery points: after every port access, and in every wait (a wake source
// added after the lines, so bytes a pass has read and pushed into their chips
// reach the handlers in the same pass). A wait that happens inside a port
// access (a line that opens and waits for its caller) runs no handlers: that
// would be the middle of a statement. A handler that ran (at any point) makes
// the next wait() return at once: what it stored is the door's to look at.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/line/host_line.h"
#include "platform/pc/int14_fossil.h"
#include "platform/pc/interrupts.h"
#include "platform/core/notice_sink.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/serial_backend.h"
#include "platform/pc/uart_8250.h"
#include "platform/core/waiter.h"

namespace platform {

// Looks an environment variable up; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
EnvLookup host_environment();

class IoSide {
 public:
  static constexpr int kPortCount = static_cast<int>(kComPortTable.size());

  // Reads DOORKIT_COM1..8 through `env` (a malformed value gets one line on
  // `notices` and counts as unset) and adds the lines, then the delivery point,
  // to `waiter`. Nothing is opened yet. The Waiter must outlive the IoSide.
  IoSide(const EnvLookup& env, Waiter& waiter, NoticeSink notices = stderr_lines());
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
  // raised as SignalExit). Handlers' own accesses do not call it. With
  // `pending`, the check has nothing to do while `*pending` is 0, and port
  // accesses skip it then; without, it runs at every point. The lines' own
  // waits and the INT 14h substitute's call it too.
  void set_signal_check(std::function<void()> check, const std::atomic<int>* pending = nullptr);

  // One delivery point: pending interrupts run. Port accesses call it only
  // when there is work (see PortBus).
  void delivery_point();

 private:
  class DeliverySource final : public WakeSource {
   public:
    explicit DeliverySource(IoSide& io) : io_(io) {}
    void on_fds(std::span<const pollfd>) override;
    bool ready() const override { return io_.interrupts_.taken(); }
    void clear_ready() override { io_.interrupts_.clear_taken(); }

   private:
    IoSide& io_;
  };

  // Bits of `work_`: what the next delivery point has to do.
  // clang-format off
  static constexpr std::uint32_t kPicWork     = 1u << 0;    // a request to take, a line to rearm
  static constexpr std::uint32_t kCheckAlways = 1u << 1;    // a signal check without a pending word
  // clang-format on

  Waiter& waiter_;
  NoticeSink notices_;
  std::function<void()> signal_check_;
  std::uint32_t work_ = 0;
  Interrupts interrupts_;
  PortBus bus_;
  // What a port without a line tells the sysop when a driver first uses it.
  std::string missing_line_text(int port, bool fossil) const;

  std::array<NoLine, kPortCount> no_lines_;
  std::array<bool, kPortCount> malformed_{};  // a DOORKIT_COM<n> that was set but unusable
  std::array<std::unique_ptr<HostLine>, kPortCount> lines_;
  std::array<std::unique_ptr<Uart8250>, kPortCount> chips_;
  Int14Fossil int14_;
  DeliverySource delivery_{*this};
};

}  // namespace platform
