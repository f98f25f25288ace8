// Scan codes follow the IBM PC/AT keyboard with the BIOS's INT 16h function 00h
// read: keys that only the enhanced keyboard's function 10h reports (F11, F12,
// Ctrl-Up and the like) arrive as their plain form or not at all.
#include "platform/host/console/tty_key_decoder.h"

#include <array>
#include <optional>

#include "platform/pc/pc_keys.h"
#include "support/ascii.h"

namespace platform {
namespace {

namespace ascii = support::ascii;

constexpr Keystroke kEscKey{ascii::kEsc, scan::kEsc};

// The keys the sequences name, before modifiers are applied.
// clang-format off
enum class Key { kNone, kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10,
                 kHome, kEnd, kUp, kDown, kLeft, kRight, kPgUp, kPgDn, kIns, kDel, kBackTab };
// clang-format on

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

// xterm's modifier parameter: 1 + (shift 1, alt 2, ctrl 4, meta 8).
Modifiers xterm_modifiers(int param) {
  const int bits = param > 1 ? param - 1 : 0;
  return {(bits & 1) != 0, (bits & (2 | 8)) != 0, (bits & 4) != 0};
}

// Editing and cursor keys: plain scan code, and the Ctrl form where the PC/AT
// BIOS has one (0: Ctrl gives the plain code).
struct EditKey {
  Key key;
  std::uint8_t plain;
  std::uint8_t ctrl;
};
// clang-format off
constexpr EditKey kEditKeys[] = {
    {Key::kHome,  scan::kHome,  scan::kCtrlHome},
    {Key::kEnd,   scan::kEnd,   scan::kCtrlEnd},
    {Key::kUp,    scan::kUp,    0},
    {Key::kDown,  scan::kDown,  0},
    {Key::kLeft,  scan::kLeft,  scan::kCtrlLeft},
    {Key::kRight, scan::kRight, scan::kCtrlRight},
    {Key::kPgUp,  scan::kPgUp,  scan::kCtrlPgUp},
    {Key::kPgDn,  scan::kPgDn,  scan::kCtrlPgDn},
    {Key::kIns,   scan::kIns,   0},
    {Key::kDel,   scan::kDel,   0},
};

// ESC [ n ~ (and rxvt's ESC [ n $ / ^ / @).
struct TildeKey {
  int number;
  Key key;
  bool shifted;  // the code itself means Shift (rxvt and the Linux console: Shift-Fn = F(n+10))
};
constexpr TildeKey kTildeKeys[] = {
    {1,  Key::kHome,  false}, {2,  Key::kIns,   false}, {3,  Key::kDel,  false},
    {4,  Key::kEnd,   false}, {5,  Key::kPgUp,  false}, {6,  Key::kPgDn, false},
    {7,  Key::kHome,  false}, {8,  Key::kEnd,   false},
    {11, Key::kF1,    false}, {12, Key::kF2,    false}, {13, Key::kF3,   false},
    {14, Key::kF4,    false}, {15, Key::kF5,    false}, {17, Key::kF6,   false},
    {18, Key::kF7,    false}, {19, Key::kF8,    false}, {20, Key::kF9,   false},
    {21, Key::kF10,   false},
    {25, Key::kF3,    true},  {26, Key::kF4,    true},  {28, Key::kF5,   true},
    {29, Key::kF6,    true},  {31, Key::kF7,    true},  {32, Key::kF8,   true},
    {33, Key::kF9,    true},  {34, Key::kF10,   true},
};

// Final bytes of CSI and SS3 that name a key by themselves.
struct FinalKey {
  char final_byte;
  Key key;
};
constexpr FinalKey kFinalKeys[] = {
    {'A', Key::kUp},   {'B', Key::kDown}, {'C', Key::kRight}, {'D', Key::kLeft},
    {'H', Key::kHome}, {'F', Key::kEnd},
    {'P', Key::kF1},   {'Q', Key::kF2},   {'R', Key::kF3},    {'S', Key::kF4},
    {'Z', Key::kBackTab},
};
// clang-format on

Key final_key(char final_byte) {
  for (const auto& f : kFinalKeys)
    if (f.final_byte == final_byte) return f.key;
  return Key::kNone;
}

void push_key(Key key, Modifiers mods, KeySink& sink) {
  if (key == Key::kNone) return;
  if (key == Key::kBackTab) {
    sink.push_key({0, scan::kTab});  // Shift-Tab
    return;
  }
  if (key >= Key::kF1 && key <= Key::kF10) {
    const int n = static_cast<int>(key) - static_cast<int>(Key::kF1);
    std::uint8_t base = scan::kF1;
    if (mods.ctrl)
      base = scan::kCtrlF1;
    else if (mods.alt)
      base = scan::kAltF1;
    else if (mods.shift)
      base = scan::kShiftF1;
    sink.push_key({0, static_cast<std::uint8_t>(base + n)});
    return;
  }
  for (const auto& e : kEditKeys) {
    if (e.key != key) continue;
    sink.push_key({0, mods.ctrl && e.ctrl != 0 ? e.ctrl : e.plain});
    return;
  }
}

// Control bytes other than ESC.
Keystroke control_key(std::uint8_t b) {
  // clang-format off
  switch (b) {
    case ascii::kNul: return {0x00, scan::kCtrl2};            // Ctrl-@ is Ctrl-2: an extended key
    case ascii::kBs:  return {ascii::kBs, scan::kBackspace};
    case ascii::kTab: return {ascii::kTab, scan::kTab};
    case ascii::kCr:  return {ascii::kCr, scan::kEnter};
    case 0x1C:        return {0x1C, scan::of_char('\\')};    // Ctrl-Backslash
    case 0x1D:        return {0x1D, scan::of_char(']')};     // Ctrl-]
    case 0x1E:        return {0x1E, scan::of_char('6')};     // Ctrl-^ (Ctrl-6)
    case 0x1F:        return {0x1F, scan::of_char('-')};     // Ctrl-_ (Ctrl-minus)
    case ascii::kDel: return {ascii::kBs, scan::kBackspace};  // the Backspace key of most terminals
    default:          return {b, scan::letter(static_cast<char>('A' + b - 1))};
  }
  // clang-format on
}

// Splits "1;5" into numbers; nullopt for private or malformed parameters.
std::optional<std::array<int, 2>> two_params(std::string_view p) {
  std::array<int, 2> out{1, 1};
  std::size_t index = 0;
  bool any_digit = false;
  int value = 0;
  bool in_sub = false;  // ':' sub-parameters are ignored
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      if (in_sub) continue;
      value = value * 10 + (c - '0');
      if (value > 9999) return std::nullopt;
      any_digit = true;
    } else if (c == ';') {
      if (index < out.size() && any_digit) out[index] = value;
      ++index;
      value = 0;
      any_digit = false;
      in_sub = false;
    } else if (c == ':') {
      in_sub = true;
    } else {
      return std::nullopt;  // '?', '<', intermediates: not a key
    }
  }
  if (index < out.size() && any_digit) out[index] = value;
  return out;
}

}  // namespace

KeyFlavour key_flavour_for_term(std::string_view term) {
  if (term == "linux" || term.starts_with("linux-") || term.starts_with("rxvt"))
    return KeyFlavour::kShiftedF11;
  return KeyFlavour::kXterm;
}

void TtyKeyDecoder::feed(std::string_view bytes, KeySink& sink) {
  for (char c : bytes) feed_byte(static_cast<std::uint8_t>(c), sink);
}

void TtyKeyDecoder::timeout(KeySink& sink) {
  const bool bare = params_.empty();
  const State state = state_;
  state_ = State::kGround;
  params_.clear();
  overlong_ = false;
  if (state == State::kEscape) {
    sink.push_key(kEscKey);
  } else if (state == State::kCsi && bare) {
    sink.push_key(kEscKey);
    ground('[', sink);
  } else if (state == State::kSs3 && bare) {
    sink.push_key({0, scan::letter('O')});  // Alt-O
  }
  // Anything else was a sequence cut short: its pieces are no keys.
}

void TtyKeyDecoder::ground(std::uint8_t b, KeySink& sink) {
  if (b >= 0x80) {
    const auto ch = utf8_.feed(b);
    utf8_open_ = !ch;
    if (ch) sink.push_key({*ch, 0});
    return;
  }
  if (utf8_open_) {
    utf8_ = {};  // a character broken off by a plain byte is dropped
    utf8_open_ = false;
  }
  if (b == ascii::kEsc) {
    state_ = State::kEscape;
  } else if (b < 0x20 || b == ascii::kDel) {
    sink.push_key(control_key(b));
  } else {
    sink.push_key({b, scan::of_char(static_cast<char>(b))});
  }
}

void TtyKeyDecoder::feed_byte(std::uint8_t b, KeySink& sink) {
  switch (state_) {
    case State::kGround:
      ground(b, sink);
      return;

    case State::kEscape:
      if (b == '[') {
        state_ = State::kCsi;
      } else if (b == 'O') {
        state_ = State::kSs3;
      } else if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
        state_ = State::kGround;
        sink.push_key({0, scan::letter(static_cast<char>(b & ~0x20))});  // Alt-letter
      } else if (b >= '1' && b <= '9') {
        state_ = State::kGround;
        sink.push_key({0, static_cast<std::uint8_t>(scan::kAlt1 + (b - '1'))});
      } else if (b == '0') {
        state_ = State::kGround;
        sink.push_key({0, scan::kAlt0});
      } else {
        // ESC and then an ordinary key (or ESC ESC): the Esc key, and that key.
        state_ = State::kGround;
        sink.push_key(kEscKey);
        ground(b, sink);
      }
      return;

    case State::kCsi:
      if (b == '[' && params_.empty()) {
        state_ = State::kLinuxFunction;
      } else if (b >= 0x30 && b <= 0x3F) {
        if (params_.size() < kMaxSequence)
          params_.push_back(static_cast<char>(b));
        else
          overlong_ = true;
      } else if (b == '$' && !params_.empty() &&
                 params_.find_first_not_of("0123456789") == std::string::npos) {
        finish_csi(b, sink);  // rxvt's Shift-function keys end in '$'
      } else if (b >= 0x20 && b <= 0x2F) {
        overlong_ = true;  // intermediates: a report, not a key; read to its end
      } else if (b >= 0x40 && b <= 0x7E) {
        finish_csi(b, sink);
      } else {
        // Not part of a sequence: what was read so far is dropped.
        state_ = State::kGround;
        params_.clear();
        overlong_ = false;
        ground(b, sink);
      }
      return;

    case State::kSs3:
      if (b >= '0' && b <= '9' && params_.size() < 2) {
        params_.push_back(static_cast<char>(b));  // old xterm: ESC O 5 P is Ctrl-F1
      } else if (b >= 0x40 && b <= 0x7E) {
        finish_ss3(b, sink);
      } else {
        state_ = State::kGround;
        params_.clear();
        ground(b, sink);
      }
      return;

    case State::kLinuxFunction:
      state_ = State::kGround;
      if (b >= 'A' && b <= 'E') {
        push_key(static_cast<Key>(static_cast<int>(Key::kF1) + (b - 'A')), {}, sink);
      } else if (b < 0x20 || b >= 0x7F) {
        ground(b, sink);
      }
      return;
  }
}

void TtyKeyDecoder::finish_csi(std::uint8_t final_byte, KeySink& sink) {
  state_ = State::kGround;
  const std::string params = std::move(params_);
  params_.clear();
  if (overlong_) {
    overlong_ = false;
    return;
  }
  const auto p = two_params(params);
  if (!p) return;
  const char f = static_cast<char>(final_byte);
  if (f == '~' || f == '$' || f == '^' || f == '@') {
    Modifiers mods = xterm_modifiers((*p)[1]);
    if (f == '$' || f == '@') mods.shift = true;
    if (f == '^' || f == '@') mods.ctrl = true;
    const int n = (*p)[0];
    if ((n == 23 || n == 24) && flavour_ == KeyFlavour::kShiftedF11) {
      mods.shift = true;
      push_key(n == 23 ? Key::kF1 : Key::kF2, mods, sink);
      return;
    }
    for (const auto& t : kTildeKeys) {
      if (t.number != n) continue;
      if (t.shifted) mods.shift = true;
      push_key(t.key, mods, sink);
      return;
    }
    return;
  }
  if (f >= 'a' && f <= 'd') {  // rxvt: Shift and a cursor key, which the PC reports plainly
    push_key(final_key(static_cast<char>(f - 'a' + 'A')), {}, sink);
    return;
  }
  // Keys carry 1 as the first parameter; anything else is a report (a cursor
  // position report ends in 'R' too), which we never ask for.
  if ((*p)[0] != 1) return;
  push_key(final_key(f), xterm_modifiers((*p)[1]), sink);
}

void TtyKeyDecoder::finish_ss3(std::uint8_t final_byte, KeySink& sink) {
  state_ = State::kGround;
  const int mod_param = params_.empty() ? 1 : std::stoi(params_);
  params_.clear();
  const char f = static_cast<char>(final_byte);
  if (f >= 'a' && f <= 'd') {  // rxvt: Ctrl and a cursor key
    push_key(final_key(static_cast<char>(f - 'a' + 'A')), {false, false, true}, sink);
    return;
  }
  push_key(final_key(f), xterm_modifiers(mod_param), sink);
}

}  // namespace platform
