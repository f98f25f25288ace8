// The bytes a serial chip (or the INT 14h substitute) has handed its line and
// the line has not sent yet. The door's flow is the one writer: push() is
// inline, a store and a compare. The line takes bytes from the other end,
// possibly on a thread of its own (a sender that must not let bytes wait while
// the door works), so the two ends meet through atomics; everything that takes
// bytes out runs under the line's own lock.
//
// push() leaves the fast path in three cases, all decided by one compare with
// `limit_`: the buffer is full (the owner makes room, or it grows: a byte of a
// live line is never dropped), the owner asked to hear of the next byte (it
// sends it at once: the first byte after a wait), or the line has no carrier
// (bytes are dropped, and there is always room).
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace platform {

class TransmitBuffer {
 public:
  // What the buffer's owner (the line) does when push() leaves the fast path.
  class Owner {
   public:
    // The buffer is full: send what can be sent now, and grow() the buffer
    // (with the sender kept out) when that left no room.
    virtual void make_room() = 0;
    // The byte asked for with notify_next_push() is in the buffer.
    virtual void next_push_done() = 0;

   protected:
    ~Owner() = default;
  };

  // `capacity_bytes` is rounded up to a power of two.
  explicit TransmitBuffer(std::size_t capacity_bytes, Owner* owner = nullptr)
      : capacity_(std::bit_ceil(capacity_bytes < 2 ? std::size_t{2} : capacity_bytes)),
        data_(std::make_unique<std::uint8_t[]>(capacity_)),
        owner_(owner) {
    update_limit();
  }
  TransmitBuffer(const TransmitBuffer&) = delete;
  TransmitBuffer& operator=(const TransmitBuffer&) = delete;

  void set_owner(Owner* owner) { owner_ = owner; }

  // ---- the writer's side (the door's flow) ----

  void push(std::uint8_t byte) {
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    if (head == limit_) [[unlikely]] {
      push_slowly(byte);
      return;
    }
    data_[head & (capacity_ - 1)] = byte;
    head_.store(head + 1, std::memory_order_release);
  }
  // push() when that stays on its fast path; false (nothing stored) when it
  // would leave it. True means the byte is kept: no dropping, no hold.
  bool push_if_fast(std::uint8_t byte) {
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    if (head >= limit_) [[unlikely]]
      return false;
    data_[head & (capacity_ - 1)] = byte;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }
  // Pushes of one stretch of the writer's flow in which nothing but these
  // pushes touches the writer's side (no switch, no slow push, no owner call):
  // the head and the limit stay here, as nobody else can move them, and a push
  // is a store. A run ends where has_room() is false: the buffer itself then
  // answers (and may move the limit on or grow). The sender may take bytes
  // meanwhile; it moves only the tail.
  class Run {
   public:
    explicit Run(TransmitBuffer& buffer)
        : buffer_(&buffer),
          data_(buffer.data_.get()),
          mask_(buffer.capacity_ - 1),
          head_(buffer.head_.load(std::memory_order_relaxed)),
          limit_(buffer.limit_) {}
    // The buffer's own has_room() answer whenever this is true.
    bool has_room() const { return head_ < limit_; }
    // push() on its fast path; only after has_room().
    void push(std::uint8_t byte) {
      data_[head_ & mask_] = byte;
      ++head_;
      buffer_->head_.store(head_, std::memory_order_release);
    }

   private:
    TransmitBuffer* buffer_;
    std::uint8_t* data_;
    std::uint64_t mask_;
    std::uint64_t head_;
    std::uint64_t limit_;
  };

  // Room for another byte: false while full, or while the owner holds the
  // transmitter off (hold()); always true while bytes are dropped. Below
  // `limit_` there is room for sure (the tail only moves on), so the common
  // case reads no atomic the sender writes.
  bool has_room() const {
    if (head_.load(std::memory_order_relaxed) < limit_) [[likely]]
      return true;
    return has_room_slowly();
  }
  bool empty() const {
    return head_.load(std::memory_order_relaxed) == tail_.load(std::memory_order_acquire);
  }

  // The owner's switches, set from the door's flow.
  // No carrier: bytes pushed from now on are dropped (see also clear()).
  void set_dropping(bool dropping) {
    dropping_ = dropping;
    update_limit();
  }
  bool dropping() const { return dropping_; }
  // The owner tells the chip there is no room although there is (a test
  // line stands for a caller who stops reading). Bytes pushed are still kept.
  void hold(bool held) {
    held_ = held;
    update_limit();
  }
  // The next push() calls Owner::next_push_done() once the byte is stored.
  void notify_next_push() {
    notify_next_ = true;
    update_limit();
  }

  // ---- the sender's side (under the owner's lock; any thread) ----

  std::uint64_t head() const { return head_.load(std::memory_order_acquire); }
  std::uint64_t tail() const { return tail_.load(std::memory_order_relaxed); }
  std::size_t pending() const { return static_cast<std::size_t>(head() - tail()); }
  // The oldest pending bytes that lie in one piece (all of them, or up to the
  // end of the storage).
  std::span<const std::uint8_t> front() const {
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t at = static_cast<std::size_t>(tail & (capacity_ - 1));
    const std::size_t pending = static_cast<std::size_t>(head() - tail);
    const std::size_t run = pending < capacity_ - at ? pending : capacity_ - at;
    return {data_.get() + at, run};
  }
  // All pending bytes, oldest first: `first` up to the end of the storage,
  // `second` (possibly empty) from its start.
  struct Pieces {
    std::span<const std::uint8_t> first;
    std::span<const std::uint8_t> second;
  };
  Pieces pieces() const {
    const std::span<const std::uint8_t> first = front();
    const std::size_t rest = pending() - first.size();
    return {first, {data_.get(), rest}};
  }
  // The oldest `count` bytes are sent.
  void pop(std::size_t count) {
    tail_.store(tail_.load(std::memory_order_relaxed) + count, std::memory_order_release);
  }
  // Everything pending is thrown away (the line lost its caller).
  void clear() { tail_.store(head(), std::memory_order_release); }
  // Doubles the storage; the writer's flow only, with the sender kept out.
  void grow();

  std::size_t capacity() const { return capacity_; }

 private:
  void push_slowly(std::uint8_t byte);
  bool has_room_slowly() const;
  // A held transmitter leaves the fast path too: push() still keeps the byte.
  void update_limit() const {
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    limit_ = dropping_ || notify_next_ || held_ ? head
                                                : tail_.load(std::memory_order_acquire) + capacity_;
  }

  std::size_t capacity_;
  std::unique_ptr<std::uint8_t[]> data_;
  Owner* owner_;
  std::atomic<std::uint64_t> head_{0};  // written by the writer only
  std::atomic<std::uint64_t> tail_{0};  // written by the sender only
  // The writer's own: where push() must leave the fast path, and below which
  // has_room() is true (moved on by has_room() itself as the tail moves).
  mutable std::uint64_t limit_ = 0;
  bool dropping_ = false;
  bool notify_next_ = false;
  bool held_ = false;
};

}  // namespace platform
