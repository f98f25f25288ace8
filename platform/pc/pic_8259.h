// The master 8259A interrupt controller at ports 20h/21h.
//
// Requests are edge-triggered, as the BIOS programs the PC's controller: a line
// going high sets its request bit. A line that stays high after its handler's
// end of interrupt (a byte the driver left in its chip because its ring was
// full) gets no new edge; `rearm()` samples such lines again. The IoSide calls
// it at each delivery point of the main flow, so a held byte is offered once per
// point until the driver takes it, and never in a loop within one point.
//
// IRQs 8-15 belong to a second controller that this PC does not model; lines
// driven there never reach the CPU.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/pc/pic_8259_registers.h"
#include "platform/pc/port_bus.h"

namespace platform {

class Pic8259 final : public PortDevice {
 public:
  Pic8259() { reset(); }

  // Power-on state as DOS leaves it: mask F8h, vector base 08h, nothing
  // requested or in service, reads of 20h return IRR.
  void reset();

  // Where the controller keeps, as `bit` of `*word`, whether a delivery point
  // has work here: a request the CPU may take, or a line to sample again.
  void set_work_flag(std::uint32_t* word, std::uint32_t bit) {
    work_word_ = word;
    work_bit_ = bit;
    update_work_flag();
  }

  // Device `source` (0..31) drives line `irq`; the line is high while any
  // source holds it high. A chip calls this after every register change, so
  // the case of no change stays inline.
  void set_line(int irq, unsigned source, bool high) {
    if (irq >= 0 && irq < pic8259::kLineCount && source < 32 &&
        ((drivers_[irq] >> source) & 1u) == static_cast<std::uint32_t>(high))
      return;
    change_line(irq, source, high);
  }
  bool line_high(int irq) const;

  // The request the CPU would take now: unmasked, of higher priority than every
  // level in service.
  std::optional<int> pending() const;
  // True when pending() may give a request: the cheap test of every delivery point.
  bool may_request() const { return (irr_ & static_cast<std::uint8_t>(~imr_)) != 0; }
  // The CPU's acknowledge: request -> in service.
  void acknowledge(int irq);
  // Lines still high with neither a request nor a service standing request again.
  void rearm() {
    const auto again = static_cast<std::uint8_t>(high_ & ~isr_ & ~irr_);
    if (again == 0) return;
    irr_ |= again;
    update_work_flag();
  }
  // What the BIOS does with an interrupt nobody hooked: mask it and end it.
  void mask_and_end(int irq);

  std::uint8_t mask() const { return imr_; }
  std::uint8_t requests() const { return irr_; }
  std::uint8_t in_service() const { return isr_; }
  std::uint8_t vector_base() const { return vector_base_; }

  // PortDevice
  std::uint8_t in(std::uint16_t port) override;
  void out(std::uint16_t port, std::uint8_t value) override;
  std::string_view register_name(std::uint16_t port, PortAccess access) const override;

 private:
  enum class InitStep { None, Icw2, Icw3, Icw4 };
  void change_line(int irq, unsigned source, bool high);
  void write_register(std::uint16_t port, std::uint8_t value);
  void end_of_interrupt(std::uint8_t command);
  // Called after every change of the request, service, mask or line bits.
  void update_work_flag() {
    if (!work_word_) return;
    const bool work = ((high_ & ~isr_ & ~irr_) | (irr_ & ~imr_)) != 0;
    *work_word_ = work ? (*work_word_ | work_bit_) : (*work_word_ & ~work_bit_);
  }

  std::array<std::uint32_t, pic8259::kLineCount> drivers_{};  // sources holding each line high
  std::uint8_t high_ = 0;  // one bit per line that some source holds high
  std::uint8_t irr_ = 0;
  std::uint8_t isr_ = 0;
  std::uint8_t imr_ = pic8259::kPowerOnMask;
  std::uint8_t vector_base_ = pic8259::kBiosVectorBase;
  bool read_isr_ = false;
  InitStep init_step_ = InitStep::None;
  bool icw3_needed_ = false;
  bool icw4_needed_ = false;
  std::uint32_t* work_word_ = nullptr;
  std::uint32_t work_bit_ = 0;
};

}  // namespace platform
