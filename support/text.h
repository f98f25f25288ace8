// String and time helpers of the door kit. Every helper takes and returns
// 255-character texts and leaves its arguments alone; clock texts are built
// from the one door clock.
#pragma once

#include <cstdint>

#include "support/clock.h"
#include "support/short_string.h"

namespace support {

// Without its last character when that is "\" (only one goes).
ShortString TrimTrailingBackslash(const ShortString& s);

// "a".."z" to upper case; everything else, accented letters too, unchanged.
ShortString UpperCaseStr(const ShortString& s);

// Cut to `width` characters; with `pad`, a shorter text is filled with blanks
// up to `width`. A width below 0 counts as 0, above 255 as 255.
ShortString FitWidth(const ShortString& s, int width, bool pad);

// The n-th blank-separated word (n of 1 or less: the first); empty when there is
// no such word. Only character 32 separates words.
ShortString ExtractWord(const ShortString& s, int n);

// The whole number of support/whole_number.h reduced to its low 16 bits; 0
// for anything else (trailing blanks included) and for values outside the
// 32-bit signed range. The report's StrToNum is the same conversion.
std::int16_t TextToInt(const ShortString& s);

// Decimal digits, "-" when negative, blanks on the left up to `width`; never cut.
ShortString IntToText(std::int16_t value, int width);
ShortString LongToText(std::int32_t value, int width);

// At least two digits: 7 -> "07", 100 -> "100".
ShortString TwoDigits(std::uint16_t value);

// The value rounded to a whole number, halves away from zero (2.5 -> "3",
// -2.5 -> "-3"), without a decimal point, blanks on the left up to `width`.
// Whole numbers of any size come out as their exact digits (a double above
// 2^63 is still an exact integer), cut at 255 characters like any text; -0
// shows as "0"; a NaN as "NAN" and infinities as "INF" and "-INF".
ShortString DoubleToText(double value, int width);

// Seconds from the HH:MM of `from` forward to the HH:MM of `to`, counted in
// whole minutes through midnight; the seconds of both texts play no part.
// A `to` that is not 8 characters long gives 2147483647 ("never"); so does a
// `to` that the minute stepping does not reach within one day (1440 steps),
// such as "24:00:59" or "ab:cd:ef". A `from` that is not 8 characters long
// gives 0.
std::int32_t SecondsUntil(const ShortString& from, const ShortString& to);

// "HH:MM:SS", "HH:MM" and "MM-DD-YY" of the clock's current reading (YY: the
// year minus 1900 before 2000, minus 2000 from then on, so 2100 gives "100").
ShortString ClockHHMMSS(const Clock& clock);
ShortString ClockHHMM(const Clock& clock);
ShortString DateMMDDYY(const Clock& clock);

}  // namespace support
