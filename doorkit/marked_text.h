// A text to be written, with each character marked as the door's own, as
// taken from the user base, or as typed in a chat. Names and locations are
// chosen by users: in their characters only colour codes act, so a handle
// like "@HANGUP@" is shown as it stands instead of dropping every caller who
// views the list. What a chat writes again of its typed text acts as no code
// at all, so it looks as it did when it was typed character by character.
#pragma once

#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>

#include "support/short_string.h"

namespace doorkit {

struct MarkedText {
  support::ShortString text;
  std::bitset<255> from_user;
  std::bitset<255> typed;  // a subset of from_user: not even a colour code acts

  MarkedText() = default;
  MarkedText(const support::ShortString& own) : text(own) {}  // NOLINT: the door's own text
  MarkedText(std::string_view own) : text(own) {}             // NOLINT
  MarkedText(const char* own) : text(own) {}                  // NOLINT
  MarkedText(const std::string& own) : text(own) {}           // NOLINT

  // Appends, cutting at 255 characters like any text.
  MarkedText& append(std::string_view s, bool user = false) { return add(s, user, false); }
  MarkedText& append_user(std::string_view s) { return add(s, true, false); }
  MarkedText& append_typed(std::string_view s) { return add(s, true, true); }
  // Character `i` of `other` with its marks.
  MarkedText& append_from(const MarkedText& other, std::size_t i) {
    return add(other.text.view().substr(i, 1), other.from_user[i], other.typed[i]);
  }
  bool user_at(std::size_t i) const { return i < text.size() && from_user[i]; }
  bool typed_at(std::size_t i) const { return i < text.size() && typed[i]; }
  // A colour code that starts at user character `i` counts only when its
  // digits are the user's too (or missing at the end of the text), so it can
  // never swallow the door's own text behind a name; in typed text none does.
  bool user_colour_code_at(std::size_t i) const {
    for (std::size_t k = i; k < i + 4 && k < text.size(); ++k)
      if (!from_user[k] || typed[k]) return false;
    return true;
  }

 private:
  MarkedText& add(std::string_view s, bool user, bool as_typed) {
    for (char c : s) {
      if (text.full()) break;
      from_user[text.size()] = user;
      typed[text.size()] = as_typed;
      text.push_back(c);
    }
    return *this;
  }
};

}  // namespace doorkit
