// The keyboard BIOS buffer and the CRT unit's key reads. Front-ends and the
// key script push keystrokes; the door tests and reads them. The buffer has
// no type-ahead limit.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "platform/pc/screen_view.h"
#include "platform/core/waiter.h"

namespace platform {

class Keyboard final : public KeySink, public WakeSource {
 public:
  // Registers with `waiter`, so that a buffered key ends a wait at once.
  explicit Keyboard(Waiter& waiter);
  ~Keyboard() override;
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  void push_key(Keystroke key) override;

  // True when ReadKey would return at once. Polls the input sources first,
  // as the keyboard interrupt would have delivered their keys.
  bool KeyPressed();
  // The next key, waiting through the Waiter until one arrives; an extended
  // key yields 0 and then its scan code. On a fake clock (tests) a read with
  // nothing queued throws std::logic_error instead of hanging.
  std::uint8_t ReadKey();
  // As ReadKey, but nothing instead of a wait that could not end: the buffer
  // is empty and no key can come any more (see set_feed).
  std::optional<std::uint8_t> ReadKeyWhileFed();

  // Tells whether keys can still arrive (the sysop's terminal is open, a key
  // script has not reached its end). Unset: nothing feeds the buffer but
  // push_key.
  void set_feed(std::function<bool()> open) { feed_open_ = std::move(open); }
  bool feed_open() const { return feed_open_ && feed_open_(); }

  std::size_t buffered() const { return buffer_.size(); }
  bool ready() const override { return pending_scan_.has_value() || !buffer_.empty(); }

 private:
  Waiter& waiter_;
  std::deque<Keystroke> buffer_;
  // The second half of an extended key; it always comes, even a scan code 0,
  // so a reader of the second half never waits for a key that is not there.
  std::optional<std::uint8_t> pending_scan_;
  std::function<bool()> feed_open_;
};

}  // namespace platform
