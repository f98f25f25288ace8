/*
 * Converts between the value texts of a board description and the values stored in record fields.
 * The parsers take a value only when its whole text fits and otherwise return nullopt or false, so
 * no partly read value gets through. The two setters add the limits of a field and a message for
 * the user, and leave the output untouched on failure. The writers produce text that the parsers
 * read back to the same value, except for masked texts.
 */
#include "board/field_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "board/board_text.h"

namespace board {

// Quotes inside a text need no escape, since only the outermost two count: "a"b" yields a"b. A
// pair with nothing between them yields an empty text.
std::optional<std::string_view> unquote(std::string_view value) {
  const std::size_t first = value.find('"');
  if (first == std::string_view::npos) return value;
  const std::size_t last = value.rfind('"');
  if (last == first) return std::nullopt;
  return value.substr(first + 1, last - first - 1);
}

std::string quoted_text(std::string_view cp437, bool masked) {
  if (masked) return "\"" + std::string(cp437.size(), '*') + "\"";
  return "\"" + description_from_cp437(cp437) + "\"";
}

std::string real_text(double value) {
  char buf[64];
  if (std::isfinite(value)) {
    // The shortest text that reads back as the same double.
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
  }
  // Infinities and NaNs are written as their bit pattern, which also keeps the payload of a NaN.
  // Positive infinity becomes bits:7FF0000000000000.
  std::snprintf(buf, sizeof buf, "bits:%016llX",
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
  return buf;
}

std::optional<double> parse_real(std::string_view value) {
  if (value.starts_with("bits:")) {
    const std::string_view hex = value.substr(5);
    std::uint64_t bits = 0;
    const auto res = std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16);
    // Exactly 16 digits are required, so a shortened pattern is refused instead of being read as a
    // different, smaller one.
    if (hex.size() != 16 || res.ec != std::errc() || res.ptr != hex.data() + hex.size())
      return std::nullopt;
    return std::bit_cast<double>(bits);
  }
  // from_chars does not accept a leading plus sign, so it is removed first.
  if (value.starts_with('+')) value.remove_prefix(1);
  double v = 0;
  const auto res = std::from_chars(value.data(), value.data() + value.size(), v);
  if (value.empty() || res.ec != std::errc() || res.ptr != value.data() + value.size())
    return std::nullopt;
  return v;
}

std::optional<std::int64_t> parse_integer(std::string_view value, std::int64_t min,
                                          std::int64_t max) {
  if (value.starts_with('+')) value.remove_prefix(1);
  std::int64_t v = 0;
  const auto res = std::from_chars(value.data(), value.data() + value.size(), v);
  // The whole text must be used up: "12x" is refused here, whereas the drop file reader takes 12
  // and warns.
  if (value.empty() || res.ec != std::errc() || res.ptr != value.data() + value.size())
    return std::nullopt;
  if (v < min || v > max) return std::nullopt;
  return v;
}

// Folds A-Z only, independent of the locale.
bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool set_text_value(std::string_view value, std::size_t capacity, std::string& out,
                    std::string& error) {
  const std::optional<std::string_view> raw = unquote(value);
  if (!raw) {
    error = "a text needs its closing double quote";
    return false;
  }
  std::optional<std::string> text = cp437_from_description(*raw, error);
  if (!text) return false;
  // Measured after the conversion, because the field stores code page 437 bytes: an "é" takes two
  // bytes in UTF-8 but only one here.
  if (text->size() > capacity) {
    error =
        std::to_string(text->size()) + " characters, the field holds " + std::to_string(capacity);
    return false;
  }
  out = std::move(*text);
  return true;
}

bool set_integer_value(std::string_view value, doorkit::FieldKind kind, std::int64_t& out,
                       std::string& error) {
  using doorkit::FieldKind;
  if (kind == FieldKind::Char) {
    std::string ch;
    if (!set_text_value(value, 1, ch, error)) return false;
    // An empty text stands for the zero byte, matching how format_field writes it. The cast keeps
    // characters above 127 positive: byte 82 hex becomes 130, not -126.
    out = ch.empty() ? 0 : static_cast<std::uint8_t>(ch[0]);
    return true;
  }
  // The range of one unsigned byte, which holds for each kind not widened below.
  std::int64_t min = 0;
  std::int64_t max = 255;
  if (kind == FieldKind::Int16) min = -32768, max = 32767;
  if (kind == FieldKind::Int32) min = -2147483648LL, max = 2147483647LL;
  const std::optional<std::int64_t> v = parse_integer(value, min, max);
  if (!v) {
    error = "\"" + std::string(value) + "\" is no whole number from " + std::to_string(min) +
            " to " + std::to_string(max);
    return false;
  }
  out = *v;
  return true;
}

}  // namespace board
