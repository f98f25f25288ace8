// Turns the bytes a terminal sends for the sysop's keys into the keystrokes a
// PC keyboard would have put in the BIOS buffer. The byte parser (plain bytes,
// ESC, CSI and SS3 sequences) is kept apart from the tables that give them
// their PC meaning. Sequences are those of xterm, tmux, GNU screen, rxvt and
// the Linux console; input is UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/screen_view.h"
#include "support/cp437.h"

namespace platform {

// Where the terminals disagree: ESC [23~ and ESC [24~ are F11/F12 on xterm (keys
// a PC BIOS read never yields) but Shift-F1/Shift-F2 on the Linux console and rxvt.
enum class KeyFlavour { kXterm, kShiftedF11 };

// The flavour for a TERM value.
KeyFlavour key_flavour_for_term(std::string_view term);

class TtyKeyDecoder {
 public:
  explicit TtyKeyDecoder(KeyFlavour flavour = KeyFlavour::kXterm) : flavour_(flavour) {}

  // Feeds bytes as they were read; finished keys go to `sink` in order.
  void feed(std::string_view bytes, KeySink& sink);
  // True while an ESC or the start of a sequence waits for the rest.
  bool pending() const { return state_ != State::kGround; }
  // Nothing more came in time: a lone ESC is the Esc key, a broken sequence is dropped.
  void timeout(KeySink& sink);

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction };
  static constexpr std::size_t kMaxSequence = 32;  // longer is garbage: swallowed, not typed

  void feed_byte(std::uint8_t b, KeySink& sink);
  void ground(std::uint8_t b, KeySink& sink);
  void finish_csi(std::uint8_t final_byte, KeySink& sink);
  void finish_ss3(std::uint8_t final_byte, KeySink& sink);

  KeyFlavour flavour_ = KeyFlavour::kXterm;
  State state_ = State::kGround;
  std::string params_;  // parameter and intermediate bytes of the sequence being read
  bool overlong_ = false;
  bool utf8_open_ = false;  // a multi-byte UTF-8 character is half read
  support::cp437::Utf8Decoder utf8_;
};

}  // namespace platform
