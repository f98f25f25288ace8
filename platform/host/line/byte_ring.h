// A fixed-capacity FIFO of bytes: a line's input waiting for the door.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

class ByteRing {
 public:
  explicit ByteRing(std::size_t capacity) : slots_(capacity) {}

  std::size_t size() const { return count_; }
  std::size_t capacity() const { return slots_.size(); }
  std::size_t room() const { return slots_.size() - count_; }
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == slots_.size(); }

  // False (and nothing stored) when full: held bytes are never overwritten.
  bool push(std::uint8_t byte) {
    if (full()) return false;
    slots_[(head_ + count_) % slots_.size()] = byte;
    ++count_;
    return true;
  }
  std::optional<std::uint8_t> front() const {
    if (empty()) return std::nullopt;
    return slots_[head_];
  }
  std::optional<std::uint8_t> pop() {
    if (empty()) return std::nullopt;
    const std::uint8_t byte = slots_[head_];
    head_ = (head_ + 1) % slots_.size();
    --count_;
    return byte;
  }
  void clear() {
    head_ = 0;
    count_ = 0;
  }

 private:
  std::vector<std::uint8_t> slots_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace platform
