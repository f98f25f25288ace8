#include "support/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "support/whole_number.h"

namespace support {
namespace {

constexpr char kBlank = ' ';
constexpr std::int32_t kNever = std::numeric_limits<std::int32_t>::max();
// A day has 1440 minutes: every reachable clock text is met within that many steps.
constexpr int kMinuteStepsPerDay = 1440;

int clamp_width(int width) {
  return std::clamp(width, 0, 255);
}

ShortString pad_left(std::string_view digits, int width) {
  const auto w = static_cast<std::size_t>(clamp_width(width));
  std::string out;
  if (digits.size() < w) out.assign(w - digits.size(), kBlank);
  out += digits;
  return ShortString(out);
}

}  // namespace

ShortString TrimTrailingBackslash(const ShortString& s) {
  ShortString out(s);
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

ShortString UpperCaseStr(const ShortString& s) {
  ShortString out(s);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
  }
  return out;
}

ShortString FitWidth(const ShortString& s, int width, bool pad) {
  const auto w = static_cast<std::size_t>(clamp_width(width));
  ShortString out(s);
  out.truncate(w);
  if (pad) {
    while (out.size() < w) out.push_back(kBlank);
  }
  return out;
}

ShortString ExtractWord(const ShortString& s, int n) {
  // The BBS's own scan, 1-based: p may run past the end by the skips below.
  const std::size_t len = s.size();
  auto at = [&](std::size_t p) { return s[p - 1]; };
  std::size_t p = 1;
  while (p < len && at(p) == kBlank) ++p;
  for (int k = 1; k < n && p <= len; ++k) {
    do {
      ++p;
    } while (!(p >= len || at(p) == kBlank));
    do {
      ++p;
    } while (!(p >= len || at(p) != kBlank));
  }
  ShortString word;
  if (p > len || at(p) == kBlank) return word;
  for (; p <= len && at(p) != kBlank; ++p) word.push_back(at(p));
  return word;
}

std::int16_t TextToInt(const ShortString& s) {
  return whole_number_to_int16(s.view());
}

ShortString IntToText(std::int16_t value, int width) {
  return LongToText(value, width);
}

ShortString LongToText(std::int32_t value, int width) {
  return pad_left(std::to_string(value), width);
}

ShortString TwoDigits(std::uint16_t value) {
  std::string digits = std::to_string(value);
  if (digits.size() < 2) digits.insert(0, 1, '0');
  return ShortString(digits);
}

ShortString DoubleToText(double value, int width) {
  if (std::isnan(value)) return pad_left("NAN", width);
  if (std::isinf(value)) return pad_left(value < 0 ? "-INF" : "INF", width);
  double whole = std::round(value);  // halves away from zero
  if (whole == 0.0) whole = 0.0;     // no "-0"
  // A rounded double is an exact integer; %.0f prints all of its digits
  // (at most 309), where a conversion to a 64-bit integer would overflow.
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", whole);
  return pad_left(digits, width);
}

std::int32_t SecondsUntil(const ShortString& from, const ShortString& to) {
  if (to.size() != 8) return kNever;
  if (from.size() != 8) return 0;
  ShortString cur = from.substr(0, 6) + to.substr(6, 2);
  int count = 0;
  while (!(cur == to) && count < kMinuteStepsPerDay) {
    int h = TextToInt(cur.substr(0, 2));
    int m = TextToInt(cur.substr(3, 2)) + 1;
    ++count;
    if (h == 23 && m > 59) {
      h = 0;
      m = 0;
    } else if (m > 59) {
      m = 0;
      ++h;
    }
    cur = TwoDigits(static_cast<std::uint16_t>(h)) + to[2] +
          TwoDigits(static_cast<std::uint16_t>(m)) + to.substr(5, 3);
  }
  // The 1440th step can still arrive (a `to` with other separators than the
  // `from` it started from); only a text that stepping never meets is "never".
  if (!(cur == to)) return kNever;
  return count * 60;
}

ShortString ClockHHMMSS(const Clock& clock) {
  const DateTime t = clock.now();
  return TwoDigits(static_cast<std::uint16_t>(t.hour)) + ':' +
         TwoDigits(static_cast<std::uint16_t>(t.minute)) + ':' +
         TwoDigits(static_cast<std::uint16_t>(t.second));
}

ShortString ClockHHMM(const Clock& clock) {
  const DateTime t = clock.now();
  return TwoDigits(static_cast<std::uint16_t>(t.hour)) + ':' +
         TwoDigits(static_cast<std::uint16_t>(t.minute));
}

ShortString DateMMDDYY(const Clock& clock) {
  const DateTime t = clock.now();
  const int yy = t.year < 2000 ? t.year - 1900 : t.year - 2000;
  return TwoDigits(static_cast<std::uint16_t>(t.month)) + '-' +
         TwoDigits(static_cast<std::uint16_t>(t.day)) + '-' +
         TwoDigits(static_cast<std::uint16_t>(yy));
}

}  // namespace support
