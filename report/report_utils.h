// The report's own small text and file routines. They stand apart from the
// kit's string helpers and call none of them; the whole-number grammar that
// StrToNum reads is the runtime's, the same one as the kit's TextToInt, so
// both rest on support/whole_number.h.
#pragma once

#include <cstdint>

#include "support/short_string.h"

namespace platform {
class CrtConsole;
class DosFileSystem;
}  // namespace platform

namespace report {

// True when the file opens as a text file for reading (hidden and system
// files too; a directory or a missing file does not). Leaves no error pending.
bool CanOpenFile(platform::DosFileSystem& fs, const support::ShortString& name);

// The shortest decimal text, "-" for negatives.
support::ShortString NumToStr(std::int32_t n);

// A whole number as the runtime reads one into 32 bits (leading blanks, a
// sign, "$" for hexadecimal), then its low 16 bits as a signed value; 0 for
// anything else, trailing blanks included, and for values outside 32 bits.
// The same conversion as the kit's TextToInt.
std::int16_t StrToNum(const support::ShortString& text);

// Exactly `width` characters (1..255): blanks appended, or the first `width` kept.
support::ShortString PadRight(const support::ShortString& text, int width);
// Exactly `width` characters (1..255): blanks in front, or the last `width` kept.
support::ShortString PadLeft(const support::ShortString& text, int width);

// Clears the local screen and shows the kit's banner, a rule and
// "■ File not found [path]" in the console's current colours. Local only.
void ShowFileNotFound(platform::CrtConsole& console, const support::ShortString& path);

}  // namespace report
