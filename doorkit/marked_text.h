// A text to be written, with each character marked as the door's own or as
// taken from the user base. Names and locations are chosen by users: in their
// characters only colour codes act, so a handle like "@HANGUP@" is shown as
// it stands instead of dropping every caller who views the list.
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

  MarkedText() = default;
  MarkedText(const support::ShortString& own) : text(own) {}  // NOLINT: the door's own text
  MarkedText(std::string_view own) : text(own) {}             // NOLINT
  MarkedText(const char* own) : text(own) {}                  // NOLINT
  MarkedText(const std::string& own) : text(own) {}           // NOLINT

  // Appends, cutting at 255 characters like any text.
  MarkedText& append(std::string_view s, bool user = false) {
    for (char c : s) {
      if (text.full()) break;
      from_user[text.size()] = user;
      text.push_back(c);
    }
    return *this;
  }
  MarkedText& append_user(std::string_view s) { return append(s, true); }
  bool user_at(std::size_t i) const { return i < text.size() && from_user[i]; }
  // A colour code that starts at user character `i` counts only when its
  // digits are the user's too (or missing at the end of the text), so it can
  // never swallow the door's own text behind a name.
  bool user_colour_code_at(std::size_t i) const {
    for (std::size_t k = i; k < i + 4 && k < text.size(); ++k)
      if (!from_user[k]) return false;
    return true;
  }
};

}  // namespace doorkit
