#include "platform/core/waiter.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace platform {

void Waiter::add(WakeSource& source) {
  if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end())
    sources_.push_back(&source);
}

void Waiter::remove(WakeSource& source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), &source), sources_.end());
}

bool Waiter::any_ready() const {
  return std::any_of(sources_.begin(), sources_.end(), [](const WakeSource* s) { return s->ready(); });
}

void Waiter::before_block() {
  // Copy: a source may remove itself while flushing (a line that just closed).
  const auto sources = sources_;
  for (WakeSource* s : sources) s->before_block();
}

void Waiter::poll_once(int timeout_ms) {
  // Sources with a deadline (a key script's sleep, a terminal's redraw) cap the timeout.
  const auto now = WakeSource::RealTime::clock::now();
  for (const WakeSource* s : sources_) {
    if (auto d = s->deadline()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*d - now).count();
      const int cap = static_cast<int>(std::clamp<std::int64_t>(left, 0, 1 << 30));
      timeout_ms = timeout_ms < 0 ? cap : std::min(timeout_ms, cap);
    }
  }
  // Member scratch, reused: this runs every few hundred bytes of bulk output.
  // The copy of the sources stays: one may remove itself in on_fds().
  fds_.clear();
  starts_.clear();
  polled_.assign(sources_.begin(), sources_.end());
  for (WakeSource* s : polled_) {
    starts_.push_back(fds_.size());
    s->collect_fds(fds_);
  }
  starts_.push_back(fds_.size());
  int rc;
  do {
    rc = ::poll(fds_.data(), fds_.size(), timeout_ms);
  } while (rc < 0 && errno == EINTR && timeout_ms == 0);
  if (rc < 0) {
    // Interrupted by a signal: the signal source's pipe is readable now; poll it at once.
    for (auto& f : fds_) f.revents = 0;
    ::poll(fds_.data(), fds_.size(), 0);
  }
  for (std::size_t i = 0; i < polled_.size(); ++i) {
    polled_[i]->on_fds(std::span<const pollfd>(fds_.data() + starts_[i], starts_[i + 1] - starts_[i]));
  }
}

void Waiter::poll_now() { poll_once(0); }

void Waiter::wait_until(const std::function<bool()>& done) {
  poll_once(0);
  while (!done()) {
    // Flushing may be all it took (a wait for the output to leave).
    before_block();
    if (done()) return;
    poll_once(-1);
  }
}

bool Waiter::wait_until(const std::function<bool()>& done, std::int64_t door_ms) {
  poll_once(0);
  if (done()) return true;
  if (clock_.is_fake()) {
    clock_.advance_ms(std::max<std::int64_t>(door_ms, 0));
    poll_once(0);
    return done();
  }
  const std::int64_t until = clock_.now_ms() + door_ms;
  for (;;) {
    const std::int64_t left = until - clock_.now_ms();
    if (left <= 0) return false;
    before_block();
    if (done()) return true;
    poll_once(static_cast<int>(std::min<std::int64_t>(clock_.real_ms_for(left), 1 << 30)));
    if (done()) return true;
  }
}

void Waiter::clear_ready() {
  for (WakeSource* s : sources_) s->clear_ready();
}

void Waiter::wait(std::optional<std::int64_t> door_ms) {
  poll_once(0);
  if (!any_ready()) {
    if (clock_.is_fake()) {
      if (door_ms) clock_.advance_ms(std::max<std::int64_t>(*door_ms, 0));
    } else {
      before_block();
      int timeout = -1;
      if (door_ms) {
        timeout = static_cast<int>(
            std::min<std::int64_t>(clock_.real_ms_for(std::max<std::int64_t>(*door_ms, 0)),
                                   std::numeric_limits<int>::max()));
      }
      poll_once(timeout);
    }
  }
  clear_ready();
}

void Waiter::delay(std::int64_t door_ms) {
  if (door_ms <= 0) return;
  if (clock_.is_fake()) {
    poll_once(0);
    clock_.advance_ms(door_ms);
    return;
  }
  const std::int64_t until = clock_.now_ms() + door_ms;
  before_block();
  for (;;) {
    const std::int64_t left = until - clock_.now_ms();
    if (left <= 0) break;
    // Input that arrives during a delay is buffered by its source, not taken;
    // so a ready source must not end the delay early, only the clock does.
    poll_once(static_cast<int>(std::min<std::int64_t>(clock_.real_ms_for(left), 1 << 30)));
  }
}

}  // namespace platform
