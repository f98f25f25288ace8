/*
 * Turns the written name of a key into a keystroke, an ASCII code with a scan code, where ASCII 0
 * marks an extended key. The forms are tried in turn: a single character, a table of fixed names,
 * function keys, then Alt and Ctrl combinations. A name that fits none, the empty one included,
 * gives nullopt.
 */
#include "platform/pc/pc_keys.h"

#include <array>
#include <cctype>
#include <string>

namespace platform::scan {

std::uint8_t letter(char upper) {
  // clang-format off
  static constexpr std::array<std::uint8_t, 26> kLetters = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A..M
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N..Z
  };
  // clang-format on
  if (upper < 'A' || upper > 'Z') return 0;
  return kLetters[static_cast<std::size_t>(upper - 'A')];
}

}  // namespace platform::scan

namespace platform {
namespace {

std::string lower(std::string_view s) {
  std::string r(s);
  // The cast to unsigned char matters: tolower is undefined for the negative values a signed char
  // can hold.
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Parses "<prefix>N" with N in 1..10; returns N or 0.
int function_number(std::string_view s, std::string_view prefix) {
  if (s.substr(0, prefix.size()) != prefix) return 0;
  s.remove_prefix(prefix.size());
  // Whole-string matches, so "f0", "f01" and "f11" all give 0, which callers take as no match.
  if (s == "10") return 10;
  if (s.size() == 1 && s[0] >= '1' && s[0] <= '9') return s[0] - '0';
  return 0;
}

}  // namespace

std::optional<Keystroke> key_from_name(std::string_view name) {
  if (name.size() == 1) {
    const auto c = static_cast<std::uint8_t>(name[0]);
    // A zero byte must carry a scan code, since a reader fetches one after ASCII 0.
    if (c == 0) return Keystroke{0, scan::kCtrl2};
    // Taken before lowercasing, so "A" and "a" stay different keys.
    return Keystroke{c, 0};
  }
  const std::string n = lower(name);
  // clang-format off
  struct Named { std::string_view name; Keystroke key; };
  static constexpr Named kNamed[] = {
      {"enter",     {0x0D, scan::kEnter}},
      {"esc",       {0x1B, scan::kEsc}},
      {"backspace", {0x08, scan::kBackspace}},
      {"tab",       {0x09, scan::kTab}},
      {"space",     {0x20, scan::kSpace}},
      {"pgup",      {0, scan::kPgUp}},
      {"pgdn",      {0, scan::kPgDn}},
      {"home",      {0, scan::kHome}},
      {"end",       {0, scan::kEnd}},
      {"up",        {0, scan::kUp}},
      {"down",      {0, scan::kDown}},
      {"left",      {0, scan::kLeft}},
      {"right",     {0, scan::kRight}},
      {"ins",       {0, scan::kIns}},
      {"del",       {0, scan::kDel}},
  };
  // clang-format on
  for (const auto& k : kNamed)
    if (n == k.name) return k.key;
  // Numbers count from 1, the codes from F1: "f10" gives 3Bh + 9 = 44h.
  if (int f = function_number(n, "f")) return Keystroke{0, static_cast<std::uint8_t>(scan::kF1 + f - 1)};
  if (int f = function_number(n, "shift-f"))
    return Keystroke{0, static_cast<std::uint8_t>(scan::kShiftF1 + f - 1)};
  if (int f = function_number(n, "ctrl-f"))
    return Keystroke{0, static_cast<std::uint8_t>(scan::kCtrlF1 + f - 1)};
  if (n.size() == 5 && n.substr(0, 4) == "alt-") {
    const char c = n[4];
    if (c >= 'a' && c <= 'z')
      return Keystroke{0, scan::letter(static_cast<char>(c - 'a' + 'A'))};
    if (c == '0') return Keystroke{0, scan::kAlt0};
    // "alt-9" gives 78h + 8 = 80h; Alt-0 follows it at 81h, hence its own case.
    if (c >= '1' && c <= '9') return Keystroke{0, static_cast<std::uint8_t>(scan::kAlt1 + (c - '1'))};
  }
  if (n.size() == 6 && n.substr(0, 5) == "ctrl-") {
    const char c = n[5];
    if (c >= 'a' && c <= 'z') {
      const char upper = static_cast<char>(c - 'a' + 'A');
      // Control codes count from 1 at A: "ctrl-c" gives ASCII 3 with scan code 2Eh.
      return Keystroke{static_cast<std::uint8_t>(upper - 'A' + 1), scan::letter(upper)};
    }
  }
  return std::nullopt;
}

}  // namespace platform
