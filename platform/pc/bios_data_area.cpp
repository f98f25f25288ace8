/*
 * Keeps a byte store where set_bits() goes through write(), so both skip equal values and report a
 * change only after storing it.
 */
#include "platform/pc/bios_data_area.h"

namespace platform {

void BiosDataArea::write(std::uint8_t offset, std::uint8_t value) {
  if (bytes_[offset] == value) return;
  bytes_[offset] = value;
  if (on_change_) on_change_(offset);
}

void BiosDataArea::set_bits(std::uint8_t offset, std::uint8_t mask, bool on) {
  const std::uint8_t old = bytes_[offset];
  write(offset, static_cast<std::uint8_t>(on ? old | mask : old & ~mask));
}

}  // namespace platform
