/*
 * Converts between code page 437 bytes and Unicode through one 256-entry glyph table. Encoding
 * indexes the table by byte and writes the glyph as UTF-8. Decoding gathers UTF-8 bytes into a
 * code point, then looks it up in a reverse map derived from the same table plus a few
 * look-alikes. The two directions differ below 20h: encoding shows a control byte as its glyph,
 * while decoding passes a plain control byte through.
 */
#include "support/cp437.h"

#include <array>
#include <unordered_map>

namespace support::cp437 {
namespace {

// clang-format off
constexpr std::array<char32_t, 256> kGlyphs = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};
// clang-format on

const std::unordered_map<char32_t, std::uint8_t>& reverse_map() {
  // Built on the first call and never deleted, so the reference stays valid even while other
  // statics are being destroyed.
  static const auto* map = [] {
    auto* m = new std::unordered_map<char32_t, std::uint8_t>();
    for (int b = 0x80; b <= 0xFF; ++b) m->emplace(kGlyphs[static_cast<std::size_t>(b)], static_cast<std::uint8_t>(b));
    // Starts at 01h because 00h shares its blank glyph with 20h. emplace keeps the first entry for
    // a key, so a later line cannot override an earlier one.
    for (int b = 0x01; b <= 0x1F; ++b) m->emplace(kGlyphs[static_cast<std::size_t>(b)], static_cast<std::uint8_t>(b));
    m->emplace(U'\u2302', 0x7F);
    // Glyphs that terminals and editors often use for the same characters.
    m->emplace(U'\u03B2', 0xE1);  // Greek beta for sharp s
    // These aliases work one way: U+2126 gives EAh, but EAh still encodes as U+03A9 from the
    // table.
    m->emplace(U'\u2126', 0xEA);  // ohm sign for omega
    m->emplace(U'\u2205', 0xED);  // empty set for phi
    m->emplace(U'\u2208', 0xEE);  // element of for epsilon
    return m;
  }();
  return *map;
}

}  // namespace

char32_t to_unicode(std::uint8_t b) { return kGlyphs[b]; }

std::optional<std::uint8_t> from_unicode(char32_t c) {
  // ASCII skips the map, so 0Dh stays a carriage return and a blank gives 20h, not 00h.
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  const auto& m = reverse_map();
  if (auto it = m.find(c); it != m.end()) return it->second;
  return std::nullopt;
}

void append_utf8(std::string& out, std::uint8_t b) {
  const char32_t c = kGlyphs[b];
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // 82h is U+00E9: C0h | 3 and 80h | 29h give C3 A9.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    // Three bytes suffice because no glyph in the table lies above U+FFFF. DBh, U+2588, becomes E2
    // 96 88.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  // The cast keeps bytes from 80h up from turning into negative indexes where char is signed.
  for (char ch : text) append_utf8(out, static_cast<std::uint8_t>(ch));
  return out;
}

// need_ counts the continuation bytes still due, and 0 means the next byte starts a character. An
// empty result can mean either "not complete yet" or "dropped"; callers cannot tell which.
std::optional<std::uint8_t> Utf8Decoder::feed(std::uint8_t b) {
  if (need_ == 0) {
    if (b < 0x80) return b;
    if ((b & 0xE0) == 0xC0) {
      code_ = b & 0x1F;
      need_ = 1;
      // The smallest code point this length may carry; it exposes overlong forms such as C0 80,
      // which would decode to 0.
      min_ = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      code_ = b & 0x0F;
      need_ = 2;
      min_ = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      code_ = b & 0x07;
      need_ = 3;
      min_ = 0x10000;
    }
    return std::nullopt;  // a stray continuation byte or an invalid lead is dropped
  }
  if ((b & 0xC0) != 0x80) {
    // The sequence broke off: drop it and take this byte as a new start.
    need_ = 0;
    // Recurses once at most, since need_ is now 0. In C3 41 the C3h is lost and 41h comes back as
    // "A".
    return feed(b);
  }
  code_ = (code_ << 6) | (b & 0x3F);
  if (--need_ > 0) return std::nullopt;
  // Refuses overlong forms, surrogates and values past U+10FFFF, which a lead such as F7h can
  // reach. need_ is already 0 here, so the next byte starts afresh.
  if (code_ < min_ || code_ > 0x10FFFF || (code_ >= 0xD800 && code_ <= 0xDFFF)) return std::nullopt;
  return from_unicode(code_);
}

// The decoder lives for this call only, so a sequence cut off at the end of the text yields
// nothing.
std::string from_utf8(std::string_view utf8) {
  Utf8Decoder d;
  std::string out;
  for (char ch : utf8)
    if (auto b = d.feed(static_cast<std::uint8_t>(ch))) out.push_back(static_cast<char>(*b));
  return out;
}

}  // namespace support::cp437
