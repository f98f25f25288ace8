#include "platform/pc/interrupts.h"

namespace platform {

InterruptVectorTable::InterruptVectorTable() {
  table_.fill(kBiosIret);
  for (int irq = 0; irq < pic8259::kLineCount; ++irq) {
    table_[pic8259::kBiosVectorBase + irq] = kBiosUnexpectedIrq;
  }
}

FarAddress InterruptVectorTable::add_routine(Routine routine) {
  // Offsets step by 16 like paragraphs of a driver's code; 4096 routines fit.
  const auto offset = static_cast<std::uint16_t>(routines_.size() * 16);
  routines_.push_back(std::move(routine));
  return FarAddress{kRoutineSegment, offset};
}

FarAddress InterruptVectorTable::add_routine(void (*routine)(void* context), void* context) {
  return add_routine([routine, context] { routine(context); });
}

bool InterruptVectorTable::run(FarAddress address) const {
  if (address.segment != kRoutineSegment || address.offset % 16 != 0) return false;
  const std::size_t index = address.offset / 16;
  if (index >= routines_.size() || !routines_[index]) return false;
  routines_[index]();
  return true;
}

void Interrupts::run_requests() {
  // Ends: each pass takes a request, and requests only come from edges (a new
  // byte in a chip), rearm() having run once in deliver().
  while (enabled_) {
    const auto irq = pic_.pending();
    if (!irq) break;
    pic_.acknowledge(*irq);
    const FarAddress address = vectors_.get(static_cast<std::uint8_t>(pic_.vector_base() + *irq));
    const bool flag = enabled_;
    enabled_ = false;
    ++depth_;
    bool ran = false;
    try {
      ran = vectors_.run(address);
    } catch (...) {
      --depth_;
      enabled_ = flag;
      throw;
    }
    --depth_;
    enabled_ = flag;
    taken_ = taken_ || ran;
    if (!ran) pic_.mask_and_end(*irq);
  }
}

}  // namespace platform
