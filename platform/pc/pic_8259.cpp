/*
 * Keeps the request, service and mask bits of eight interrupt lines and works out which request
 * the CPU would take. A rising line sets a request, pending() picks it, acknowledge() moves it
 * into service, and an end of interrupt written to the command port frees its level. Every change
 * of these bits ends in update_work_flag(), so the word tested at the delivery points stays
 * current.
 */
#include "platform/pc/pic_8259.h"

namespace platform {

using namespace pic8259;

// Leaves work_word_ and work_bit_ alone, so the registered flag survives a reset and is brought up
// to date at the end.
void Pic8259::reset() {
  drivers_.fill(0);
  high_ = 0;
  irr_ = 0;
  isr_ = 0;
  imr_ = kPowerOnMask;
  vector_base_ = kBiosVectorBase;
  read_isr_ = false;
  init_step_ = InitStep::None;
  icw3_needed_ = false;
  icw4_needed_ = false;
  update_work_flag();
}

void Pic8259::change_line(int irq, unsigned source, bool high) {
  if (irq < 0 || irq >= kLineCount || source >= 32) return;
  // The edge is that of the whole line: when source 1 joins source 0, drivers_ goes from 1 to 3
  // and no new request is set.
  const bool was_high = drivers_[irq] != 0;
  if (high) {
    drivers_[irq] |= 1u << source;
  } else {
    drivers_[irq] &= ~(1u << source);
  }
  const auto bit = static_cast<std::uint8_t>(1u << irq);
  if (drivers_[irq] != 0) {
    high_ |= bit;
    if (!was_high) irr_ |= bit;
  } else {
    // The irr_ bit stays, so a request already made outlives the fall of its line.
    high_ &= static_cast<std::uint8_t>(~bit);
  }
  update_work_flag();
}

bool Pic8259::line_high(int irq) const {
  return irq >= 0 && irq < kLineCount && drivers_[irq] != 0;
}

std::optional<int> Pic8259::pending() const {
  const std::uint8_t candidates = irr_ & static_cast<std::uint8_t>(~imr_);
  // Fixed priority: IRQ 0 highest; a level in service blocks itself and all below it.
  for (int irq = 0; irq < kLineCount; ++irq) {
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
    if (isr_ & bit) return std::nullopt;
    if (candidates & bit) return irq;
  }
  return std::nullopt;
}

// Needs irq in 0..7, as pending() returns it; there is no range check here.
void Pic8259::acknowledge(int irq) {
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
  irr_ &= static_cast<std::uint8_t>(~bit);
  isr_ |= bit;
  update_work_flag();
}

void Pic8259::mask_and_end(int irq) {
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
  imr_ |= bit;
  isr_ &= static_cast<std::uint8_t>(~bit);
  update_work_flag();
}

std::uint8_t Pic8259::in(std::uint16_t port) {
  if (port == kDataPort) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic8259::out(std::uint16_t port, std::uint8_t value) {
  write_register(port, value);
  update_work_flag();
}

void Pic8259::write_register(std::uint16_t port, std::uint8_t value) {
  if (port == kCommandPort) {
    // Bit 4 is tested first, so a value with bits 4 and 3 both set, such as 18h, starts
    // initialisation.
    if (value & kIcw1) {
      // Initialisation: the controller forgets its state and takes ICW2.. at 21h.
      irr_ = 0;
      isr_ = 0;
      imr_ = 0;
      read_isr_ = false;
      // 11h asks for ICW2, ICW3 and ICW4; 13h skips ICW3. Until the last of them has arrived,
      // writes to 21h do not reach the mask.
      icw3_needed_ = !(value & kIcw1Single);
      icw4_needed_ = (value & kIcw1NeedsIcw4) != 0;
      init_step_ = InitStep::Icw2;
    } else if (value & kOcw3) {
      if (value & kOcw3ReadRegister) read_isr_ = (value & kOcw3ReadIsr) != 0;
    } else {
      end_of_interrupt(value);
    }
    return;
  }
  switch (init_step_) {
    case InitStep::Icw2:
      // The low three bits are dropped: 0Fh gives base 08h.
      vector_base_ = value & 0xF8;
      init_step_ = icw3_needed_ ? InitStep::Icw3 : icw4_needed_ ? InitStep::Icw4 : InitStep::None;
      return;
    case InitStep::Icw3:
      init_step_ = icw4_needed_ ? InitStep::Icw4 : InitStep::None;
      return;
    case InitStep::Icw4:
      init_step_ = InitStep::None;
      return;
    case InitStep::None:
      imr_ = value;
      return;
  }
}

void Pic8259::end_of_interrupt(std::uint8_t command) {
  const std::uint8_t kind = command & kOcw2CommandMask;
  if (kind == kOcw2NonSpecificEoi) {
    // The lowest set bit is the highest priority, and one command ends one level: isr_ 12h becomes
    // 10h.
    for (int irq = 0; irq < kLineCount; ++irq) {
      const std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
      if (isr_ & bit) {
        isr_ &= static_cast<std::uint8_t>(~bit);
        return;
      }
    }
  } else if (kind == kOcw2SpecificEoi) {
    // 63h ends level 3, whatever else is in service.
    isr_ &= static_cast<std::uint8_t>(~(1u << (command & kOcw2LevelMask)));
  }
  // Rotation commands are not modelled: the PC runs fixed priority.
}

std::string_view Pic8259::register_name(std::uint16_t port, PortAccess access) const {
  if (port == kCommandPort) {
    if (access == PortAccess::Write) return "OCW";
    return read_isr_ ? "ISR" : "IRR";
  }
  switch (init_step_) {
    case InitStep::Icw2: return "ICW2";
    case InitStep::Icw3: return "ICW3";
    case InitStep::Icw4: return "ICW4";
    case InitStep::None: break;
  }
  return "IMR";
}

}  // namespace platform
