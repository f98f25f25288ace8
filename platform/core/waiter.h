// Waiting without spinning. Everything that can wake the door (the keyboard,
// the caller's line, signals, the terminal) is a WakeSource; every idle pass
// of the door ends in one Waiter call that blocks on all of them at once,
// until input arrives or the door's clock can next matter.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/door_clock.h"

namespace platform {

class WakeSource {
 public:
  using RealTime = std::chrono::steady_clock::time_point;
  virtual ~WakeSource() = default;

  // Descriptors to block on, appended to `fds` (events set, revents 0).
  virtual void collect_fds(std::vector<pollfd>& fds) { (void)fds; }
  // After poll: the entries this source added, with their revents (possibly 0).
  virtual void on_fds(std::span<const pollfd> fds) { (void)fds; }
  // True while the source holds something the door has not seen: wait() does not
  // block then. A level (a key in the buffer) or an edge (bytes came in some
  // pass since the latest wait() returned); an edge stays set across the passes
  // of delays and the platform's own waits until a wait() returns.
  virtual bool ready() const { return false; }
  // Called when a wait() returns: the door looks next, so an edge is cleared.
  virtual void clear_ready() {}
  // A real-time moment at which the source needs a call of on_fds even without input.
  virtual std::optional<RealTime> deadline() const { return std::nullopt; }
  // Called before the door blocks: flush buffered output, redraw the terminal.
  virtual void before_block() {}
};

class Waiter {
 public:
  explicit Waiter(DoorClock& clock) : clock_(clock) {}
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  void add(WakeSource& source);
  void remove(WakeSource& source);

  // One idle pass: returns as soon as a source is ready, at once if one already
  // is, or after `door_ms` of door time (nullopt: only input ends the wait).
  // A fake clock is advanced by `door_ms` instead of blocking. On return every
  // source's edge is cleared (clear_ready()).
  void wait(std::optional<std::int64_t> door_ms);
  // The idle pass of a polling loop: until input or the next second of the door's clock.
  void wait_for_next_second() { wait(clock_.ms_to_next_second()); }
  // Lets `door_ms` of door time pass (a delay), servicing the sources meanwhile.
  void delay(std::int64_t door_ms);
  // Services readable descriptors without blocking.
  void poll_now();
  // Blocks, servicing every source, until `done()` holds. Unlike wait(), a source
  // that is ready does not end it (its input stays buffered): the platform's own
  // waits (a caller to connect, room on the line) use it. Not timed: a fake clock
  // does not change it.
  void wait_until(const std::function<bool()>& done);
  // The same, for at most `door_ms` of door time; true when `done()` held. A
  // fake clock is advanced by `door_ms` when `done()` does not hold at once.
  bool wait_until(const std::function<bool()>& done, std::int64_t door_ms);
  // True when some source is ready.
  bool any_ready() const;

  DoorClock& clock() { return clock_; }

 private:
  // Polls once with the given real timeout (-1: none); services every source.
  void poll_once(int timeout_ms);
  void before_block();
  void clear_ready();

  DoorClock& clock_;
  std::vector<WakeSource*> sources_;
  // Scratch of poll_once(), kept for its capacity.
  std::vector<pollfd> fds_;
  std::vector<std::size_t> starts_;
  std::vector<WakeSource*> polled_;
};

}  // namespace platform
