// The one clock every part of the door reads. The platform implements it:
// the host clock, an accelerated clock (DOORKIT_CLOCK) or a test's fake.
#pragma once

#include <cstdint>

namespace support {

struct DateTime {
  int year = 1980;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime now() const = 0;
};

}  // namespace support
