// The door's clock: host time, host time started elsewhere and running at a
// rate (DOORKIT_CLOCK), or a fake that tests set and advance. Door time is a
// naive local time counted in milliseconds; nothing here knows time zones.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/clock.h"

namespace platform {

// Milliseconds since 1970-01-01 00:00:00 of a naive calendar.
std::int64_t to_door_ms(const support::DateTime& t);
support::DateTime from_door_ms(std::int64_t ms);

class DoorClock : public support::Clock {
 public:
  support::DateTime now() const override { return from_door_ms(now_ms()); }
  virtual std::int64_t now_ms() const = 0;
  // Real milliseconds that `door_ms` of door time take (rounded up, at least 0).
  virtual std::int64_t real_ms_for(std::int64_t door_ms) const = 0;
  // A fake clock does not move by itself: waits advance it instead of blocking.
  virtual bool is_fake() const { return false; }
  virtual void advance_ms(std::int64_t) {}
  // Door milliseconds until the next whole second of the door's clock (1..1000).
  std::int64_t ms_to_next_second() const;
  // Door milliseconds until the clock's minute next changes (1..60000).
  std::int64_t ms_to_next_minute() const;
};

// The host's local time, optionally started at another moment and running
// `rate` times as fast.
class HostClock final : public DoorClock {
 public:
  HostClock();  // host local time, rate 1
  HostClock(std::int64_t start_door_ms, double rate);
  std::int64_t now_ms() const override;
  std::int64_t real_ms_for(std::int64_t door_ms) const override;
  double rate() const { return rate_; }

 private:
  std::int64_t start_door_ms_;
  std::chrono::steady_clock::time_point start_real_;
  double rate_;
};

// A clock that stands still until advanced; the test's clock.
class FakeClock final : public DoorClock {
 public:
  explicit FakeClock(support::DateTime start = {1999, 12, 31, 10, 0, 0, 0})
      : ms_(to_door_ms(start)) {}
  std::int64_t now_ms() const override { return ms_; }
  std::int64_t real_ms_for(std::int64_t) const override { return 0; }
  bool is_fake() const override { return true; }
  void advance_ms(std::int64_t ms) override { ms_ += ms; }
  void set(const support::DateTime& t) { ms_ = to_door_ms(t); }

 private:
  std::int64_t ms_;
};

struct ClockSetting {
  std::optional<support::DateTime> start;  // no date given: today's date of the host
  bool date_given = false;
  double rate = 1.0;
};

// Parses a DOORKIT_CLOCK value: "HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS", then
// optionally "*RATE". nullopt when malformed.
std::optional<ClockSetting> parse_clock_setting(std::string_view text);

// The door's clock for a DOORKIT_CLOCK value (nullptr: unset): host time, or
// host time started at the value's moment and running at its rate. A
// malformed value is reported once on `error_line` and ignored.
HostClock make_host_clock(const char* doorkit_clock, std::string* error_line);

}  // namespace platform
