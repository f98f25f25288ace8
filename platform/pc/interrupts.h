// The CPU's side of hardware interrupts: the interrupt flag, the 256-entry
// vector table and the delivery of the 8259's requests to the hooked handlers.
//
// Delivery happens only at delivery points (after each port access, and in every
// wait), never in the middle of a statement of the main flow. At a point, while
// the interrupt flag is set, each request the 8259 lets through runs its
// vector's routine the way the CPU would: the flag is cleared on entry and
// restored on return (IRET), and the level stays in service until the handler
// writes its end of interrupt. A handler's own port accesses are delivery points
// too, but the in-service level keeps its own IRQ (and every lower one) out, so
// it is never re-entered.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pc/pic_8259.h"

namespace platform {

// A vector's contents: segment:offset of the routine, opaque to drivers, which
// only save it and write it back.
struct FarAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  friend bool operator==(const FarAddress&, const FarAddress&) = default;
};

class InterruptVectorTable {
 public:
  using Routine = std::function<void()>;

  // Hardware IRQ vectors hold the BIOS's handler for unexpected interrupts, the
  // others the BIOS's bare IRET.
  InterruptVectorTable();

  FarAddress get(std::uint8_t vector) const { return table_[vector]; }
  void set(std::uint8_t vector, FarAddress address) { table_[vector] = address; }

  // A new code address at which `routine` runs: what a driver points a vector
  // at. Make it once and keep it; addresses are never taken back.
  FarAddress add_routine(Routine routine);
  FarAddress add_routine(void (*routine)(void* context), void* context);

  // Runs the routine at `address`; false when no routine lives there (a BIOS
  // address or a stray value).
  bool run(FarAddress address) const;

  // clang-format off
  static constexpr FarAddress kBiosIret          {0xF000, 0xFF53};
  static constexpr FarAddress kBiosUnexpectedIrq {0xF000, 0xFF23};
  static constexpr std::uint16_t kRoutineSegment = 0x0C80;  // where added routines "live"
  // clang-format on

 private:
  std::array<FarAddress, 256> table_{};
  std::vector<Routine> routines_;
};

class Interrupts {
 public:
  Interrupts() = default;
  Interrupts(const Interrupts&) = delete;
  Interrupts& operator=(const Interrupts&) = delete;

  // CLI / STI. DOS runs programs with the flag set.
  void disable() { enabled_ = false; }
  void enable() { enabled_ = true; }
  bool enabled() const { return enabled_; }

  InterruptVectorTable& vectors() { return vectors_; }
  Pic8259& pic() { return pic_; }

  // A delivery point. At the main flow's points (no handler running) lines
  // still held high are sampled again first (see Pic8259::rearm). Every port
  // access is one, so the nothing-to-do case stays inline.
  void deliver() {
    if (depth_ == 0) pic_.rearm();
    if (enabled_ && pic_.may_request()) run_requests();
  }
  bool in_handler() const { return depth_ > 0; }
  // A handler ran since the last clear_taken(): it may have put something
  // where the door looks (a received byte in a driver's ring).
  bool taken() const { return taken_; }
  void clear_taken() { taken_ = false; }

 private:
  void run_requests();

  InterruptVectorTable vectors_;
  Pic8259 pic_;
  bool enabled_ = true;
  bool taken_ = false;
  int depth_ = 0;
};

}  // namespace platform
