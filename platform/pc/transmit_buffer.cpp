/*
 * Handles the pushes and room checks that the inline compare with `limit_` turns away. Head and
 * tail are running counts, masked to a storage slot only on access, so their difference is the
 * fill level. A push that stores its byte here then recomputes the limit.
 */
#include "platform/pc/transmit_buffer.h"

#include <utility>

namespace platform {

void TransmitBuffer::push_slowly(std::uint8_t byte) {
  if (dropping_) return;
  const std::uint64_t head = head_.load(std::memory_order_relaxed);
  if (head - tail_.load(std::memory_order_acquire) >= capacity_) {
    if (owner_) owner_->make_room();
    if (dropping_) return;  // sending found the caller gone
    // Without an owner nobody else takes bytes out: growing needs no lock.
    if (head - tail_.load(std::memory_order_acquire) >= capacity_) grow();
  }
  data_[head & (capacity_ - 1)] = byte;
  head_.store(head + 1, std::memory_order_release);
  // Cleared before update_limit(), which would otherwise keep the limit at the head.
  const bool notify = std::exchange(notify_next_, false);
  update_limit();
  if (notify && owner_) owner_->next_push_done();
}

bool TransmitBuffer::has_room_slowly() const {
  if (dropping_) return true;
  if (held_) return false;
  update_limit();
  return head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire) < capacity_;
}

void TransmitBuffer::grow() {
  const std::size_t capacity = capacity_ * 2;
  auto data = std::make_unique<std::uint8_t[]>(capacity);
  const std::uint64_t head = head_.load(std::memory_order_relaxed);
  // Counts stay and slots move: growing from 4 to 8 takes byte 5 from slot 1 to slot 5.
  for (std::uint64_t at = tail_.load(std::memory_order_relaxed); at != head; ++at)
    data[at & (capacity - 1)] = data_[at & (capacity_ - 1)];
  data_ = std::move(data);
  capacity_ = capacity;
  update_limit();
}

}  // namespace platform
