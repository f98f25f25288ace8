// Record fields as the board description writes them: "Name = value" with
// texts in double quotes, numbers in decimal, reals in decimal or as
// "bits:" and 16 hex digits of the IEEE double.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doorkit/records.h"

namespace board {

// The text between the first and the last double quote of a value, or
// the value as it stands when it is not quoted. nullopt: only one quote.
std::optional<std::string_view> unquote(std::string_view value);

std::string quoted_text(std::string_view cp437, bool masked);
std::string real_text(double value);
std::optional<double> parse_real(std::string_view value);
std::optional<std::int64_t> parse_integer(std::string_view value, std::int64_t min,
                                          std::int64_t max);
// A key compared without regard to letter case.
bool same_key(std::string_view a, std::string_view b);

template <class Record>
struct FieldRef {
  const doorkit::FieldDef<Record>* def = nullptr;
  std::size_t index = 0;
};

// "Name" for a plain field, "Name[i]" for an element of an array field.
template <class Record>
std::string field_key(const doorkit::FieldDef<Record>& f, std::size_t index) {
  std::string key(f.name);
  if (f.is_array()) key += "[" + std::to_string(index) + "]";
  return key;
}

// The field a key names; nullopt for an unknown name or an index outside
// the stored elements.
template <class Record>
std::optional<FieldRef<Record>> find_field(std::string_view key) {
  std::string_view name = key;
  std::optional<std::size_t> index;
  if (const std::size_t open = key.find('['); open != std::string_view::npos && key.back() == ']') {
    name = key.substr(0, open);
    const std::string_view digits = key.substr(open + 1, key.size() - open - 2);
    const std::optional<std::int64_t> i = parse_integer(digits, 0, 255);
    if (!i) return std::nullopt;
    index = static_cast<std::size_t>(*i);
  }
  for (const auto& f : doorkit::RecordLayout<Record>::fields()) {
    if (!same_key(f.name, name) || f.is_array() != index.has_value()) continue;
    const std::size_t i = index.value_or(f.first_index);
    if (i < f.first_index || i >= f.first_index + f.count) return std::nullopt;
    return FieldRef<Record>{&f, i};
  }
  return std::nullopt;
}

// The value as a description writes it; `masked` shows a text as one "*"
// per character.
template <class Record>
std::string format_field(const doorkit::FieldDef<Record>& f, const Record& r, std::size_t index,
                         bool masked) {
  using doorkit::FieldKind;
  switch (f.kind) {
    case FieldKind::Text:
      return quoted_text(f.get_text(r, index), masked);
    case FieldKind::Char: {
      const auto b = static_cast<char>(f.get_integer(r, index));
      return quoted_text(b == '\0' ? std::string_view() : std::string_view(&b, 1), masked);
    }
    case FieldKind::Real:
      return real_text(f.get_real(r, index));
    default:
      return std::to_string(f.get_integer(r, index));
  }
}

// Sets the field from a description value; false and `error` set when the
// value does not fit the field.
bool set_text_value(std::string_view value, std::size_t capacity, std::string& out,
                    std::string& error);
bool set_integer_value(std::string_view value, doorkit::FieldKind kind, std::int64_t& out,
                       std::string& error);

template <class Record>
bool set_field(const doorkit::FieldDef<Record>& f, Record& r, std::size_t index,
               std::string_view value, std::string& error) {
  using doorkit::FieldKind;
  if (f.kind == FieldKind::Text) {
    std::string text;
    if (!set_text_value(value, f.capacity, text, error)) return false;
    f.set_text(r, index, text);
  } else if (f.kind == FieldKind::Real) {
    const std::optional<double> v = parse_real(value);
    if (!v) {
      error = "\"" + std::string(value) + "\" is no real number";
      return false;
    }
    f.set_real(r, index, *v);
  } else {
    std::int64_t v = 0;
    if (!set_integer_value(value, f.kind, v, error)) return false;
    f.set_integer(r, index, v);
  }
  return true;
}

}  // namespace board
