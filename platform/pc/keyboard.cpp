#include "platform/pc/keyboard.h"

#include <stdexcept>

namespace platform {

Keyboard::Keyboard(Waiter& waiter) : waiter_(waiter) { waiter_.add(*this); }

Keyboard::~Keyboard() { waiter_.remove(*this); }

void Keyboard::push_key(Keystroke key) { buffer_.push_back(key); }

bool Keyboard::KeyPressed() {
  if (!ready()) waiter_.poll_now();
  return ready();
}

std::uint8_t Keyboard::ReadKey() {
  if (pending_scan_) {
    const std::uint8_t scan = *pending_scan_;
    pending_scan_.reset();
    return scan;
  }
  while (buffer_.empty()) {
    waiter_.wait(std::nullopt);
    // A fake clock cannot block: nothing more can come, and waiting again would spin.
    if (buffer_.empty() && waiter_.clock().is_fake())
      throw std::logic_error("ReadKey on a fake clock with no key queued");
  }
  const Keystroke key = buffer_.front();
  buffer_.pop_front();
  if (key.ascii == 0) pending_scan_ = key.scan;
  return key.ascii;
}

std::optional<std::uint8_t> Keyboard::ReadKeyWhileFed() {
  while (!pending_scan_ && buffer_.empty()) {
    if (!feed_open()) {
      // A source that ended may still have handed over its last keys.
      waiter_.poll_now();
      if (buffer_.empty()) return std::nullopt;
      break;
    }
    waiter_.wait(std::nullopt);
    if (buffer_.empty() && waiter_.clock().is_fake() && feed_open())
      throw std::logic_error("ReadKey on a fake clock with no key queued");
  }
  return ReadKey();
}

}  // namespace platform

