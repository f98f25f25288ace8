// The BIOS data area at segment 0040h: the 256 bytes the door reads and
// writes, of which the keyboard flag bytes matter (IBM PC/AT technical
// reference, BIOS data area map).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

namespace platform {

// Bits of the keyboard flag byte 0040:0017.
namespace kbd_flags {
// clang-format off
inline constexpr std::uint8_t kRightShift = 0x01;  // right Shift held
inline constexpr std::uint8_t kLeftShift  = 0x02;  // left Shift held
inline constexpr std::uint8_t kCtrl       = 0x04;  // Ctrl held
inline constexpr std::uint8_t kAlt        = 0x08;  // Alt held
inline constexpr std::uint8_t kScrollLock = 0x10;  // Scroll Lock on
inline constexpr std::uint8_t kNumLock    = 0x20;  // Num Lock on
inline constexpr std::uint8_t kCapsLock   = 0x40;  // Caps Lock on
inline constexpr std::uint8_t kInsert     = 0x80;  // Insert mode on
// clang-format on
}  // namespace kbd_flags

class BiosDataArea {
 public:
  static constexpr std::uint16_t kSegment = 0x0040;
  // clang-format off
  static constexpr std::uint8_t kKeyboardFlags  = 0x17;  // lock states and shift keys
  static constexpr std::uint8_t kKeyboardFlags2 = 0x18;  // keys held down (Sys Req, locks)
  // clang-format on

  std::uint8_t read(std::uint8_t offset) const { return bytes_[offset]; }
  void write(std::uint8_t offset, std::uint8_t value);
  // Sets or clears `mask` in the byte at `offset`, leaving its other bits.
  void set_bits(std::uint8_t offset, std::uint8_t mask, bool on);

  std::uint8_t keyboard_flags() const { return bytes_[kKeyboardFlags]; }

  // Called with the offset after each write that changed a byte (the screen
  // uses it to tell its observer that the lock lights changed).
  void set_on_change(std::function<void(std::uint8_t offset)> on_change) {
    on_change_ = std::move(on_change);
  }

 private:
  std::array<std::uint8_t, 256> bytes_{};
  std::function<void(std::uint8_t)> on_change_;
};

}  // namespace platform
