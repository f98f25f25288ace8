/*
 * Converts calendar dates to a single count of milliseconds since 1970 and back, and runs the
 * door's clock on that count. A HostClock pins a starting count to a steady clock reading and adds
 * the real time elapsed since, scaled by its rate, so a later change of the host's wall clock does
 * not move it. The text setting is parsed into a start and a rate, and the factory falls back to
 * host local time when there is no usable setting.
 */
#include "platform/core/door_clock.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace platform {
namespace {

// Days from 1970-01-01 in the proleptic Gregorian calendar (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the year before, which puts the leap day last in its
  // year.
  y -= m <= 2;
  // Division truncates toward zero; taking off 399 first makes it round down for negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Months run from March = 0 to February = 11, and (153 * month + 2) / 5 gives the days before
  // each: April is 1, so 155 / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the year is 1969, era 4 and day 135080 of the era: 4 * 146097 + 135080 - 719468
  // = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing. The last term matters on the final day of an era:
  // 146096 - 100 + 4 would give year 400, and the extra 1 keeps it at 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// Seconds and milliseconds come from one reading, so they cannot fall on different sides of a
// second.
support::DateTime host_local_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
          tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
}

// Needs exactly `digits` digits; on failure neither the view nor `out` has changed.
bool take_number(std::string_view& s, std::size_t digits, int& out) {
  if (s.size() < digits) return false;
  int v = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  s.remove_prefix(digits);
  return true;
}

bool take_char(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

std::int64_t to_door_ms(const support::DateTime& t) {
  const std::int64_t days = days_from_civil(t.year, static_cast<unsigned>(t.month),
                                            static_cast<unsigned>(t.day));
  return ((days * 24 + t.hour) * 60 + t.minute) * 60000 + t.second * 1000 + t.millisecond;
}

support::DateTime from_door_ms(std::int64_t ms) {
  std::int64_t days = ms / 86400000;
  std::int64_t rest = ms % 86400000;
  // Remainders of negative counts are negative: -1 becomes day -1 with 86399999 ms, which is
  // 1969-12-31 23:59:59.999.
  if (rest < 0) {
    rest += 86400000;
    --days;
  }
  support::DateTime t;
  civil_from_days(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3600000);
  t.minute = static_cast<int>(rest / 60000 % 60);
  t.second = static_cast<int>(rest / 1000 % 60);
  t.millisecond = static_cast<int>(rest % 1000);
  return t;
}

// From 1 to 1000: exactly on a second it gives the whole next one, not 0.
std::int64_t DoorClock::ms_to_next_second() const {
  const std::int64_t ms = now_ms();
  std::int64_t into = ms % 1000;
  if (into < 0) into += 1000;
  return 1000 - into;
}

std::int64_t DoorClock::ms_to_next_minute() const {
  const std::int64_t ms = now_ms();
  std::int64_t into = ms % 60000;
  if (into < 0) into += 60000;
  return 60000 - into;
}

HostClock::HostClock() : HostClock(to_door_ms(host_local_now()), 1.0) {}

HostClock::HostClock(std::int64_t start_door_ms, double rate)
    : start_door_ms_(start_door_ms), start_real_(std::chrono::steady_clock::now()), rate_(rate) {}

std::int64_t HostClock::now_ms() const {
  const auto real = std::chrono::steady_clock::now() - start_real_;
  const double real_ms = std::chrono::duration<double, std::milli>(real).count();
  return start_door_ms_ + static_cast<std::int64_t>(std::floor(real_ms * rate_));
}

// Rounds up so that a wait does not end early: at rate 3, 100 door ms need 34 real ms, as 33 would
// advance the clock by only 99.
std::int64_t HostClock::real_ms_for(std::int64_t door_ms) const {
  if (door_ms <= 0) return 0;
  return static_cast<std::int64_t>(std::ceil(static_cast<double>(door_ms) / rate_));
}

std::optional<ClockSetting> parse_clock_setting(std::string_view s) {
  ClockSetting out;
  support::DateTime t;
  std::string_view rest = s;
  // A dash in fifth place selects the dated form; a bare time has a digit there.
  if (rest.size() >= 10 && rest[4] == '-') {
    if (!take_number(rest, 4, t.year) || !take_char(rest, '-') || !take_number(rest, 2, t.month) ||
        !take_char(rest, '-') || !take_number(rest, 2, t.day) || !take_char(rest, 'T'))
      return std::nullopt;
    // The month is checked first because days_in_month uses it as a table index.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month))
      return std::nullopt;
    out.date_given = true;
  }
  if (!take_number(rest, 2, t.hour) || !take_char(rest, ':') || !take_number(rest, 2, t.minute) ||
      !take_char(rest, ':') || !take_number(rest, 2, t.second))
    return std::nullopt;
  if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  if (!rest.empty()) {
    if (!take_char(rest, '*') || rest.empty()) return std::nullopt;
    const std::string rate_text(rest);
    char* end = nullptr;
    const double rate = std::strtod(rate_text.c_str(), &end);
    // Written as !(rate > 0) so that a NaN is refused as well.
    if (end == rate_text.c_str() || *end != '\0' || !(rate > 0) || !std::isfinite(rate))
      return std::nullopt;
    // strtod also accepts "1e3", "+2" and hex, which this loop turns away.
    for (char c : rate_text)  // a plain positive decimal, no exponents or signs
      if (!((c >= '0' && c <= '9') || c == '.')) return std::nullopt;
    out.rate = rate;
  }
  out.start = t;
  return out;
}

HostClock make_host_clock(const char* doorkit_clock, std::string* error_line) {
  if (doorkit_clock == nullptr) return HostClock();
  const auto setting = parse_clock_setting(doorkit_clock);
  if (!setting) {
    if (error_line)
      *error_line = std::string("DOORKIT_CLOCK: \"") + doorkit_clock +
                    "\" is not HH:MM:SS or YYYY-MM-DDTHH:MM:SS with an optional *RATE; "
                    "using the host clock";
    return HostClock();
  }
  support::DateTime start = *setting->start;
  // A time alone means that time today, by the host's local date.
  if (!setting->date_given) {
    const support::DateTime today = host_local_now();
    start.year = today.year;
    start.month = today.month;
    start.day = today.day;
  }
  return HostClock(to_door_ms(start), setting->rate);
}

}  // namespace platform
