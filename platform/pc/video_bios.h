// The video BIOS (INT 10h) functions the door kit calls, on the text screen
// (IBM PC/AT and VGA BIOS interface). Only page 0 exists; calls for other
// pages and functions not listed do nothing.
#pragma once

#include <cstdint>

#include "platform/pc/text_screen.h"

namespace platform {

// INT 10h function numbers (AH) and the subfunctions used.
namespace int10 {
// clang-format off
inline constexpr std::uint8_t kSetCursorShape    = 0x01;  // CH start line (bit 5: off), CL end line
inline constexpr std::uint8_t kSetCursorPosition = 0x02;  // BH page, DH row, DL column
inline constexpr std::uint8_t kGetCursorPosition = 0x03;  // out: CX shape, DH row, DL column
inline constexpr std::uint8_t kWriteCharAttr     = 0x09;  // AL char, BH page, BL attr, CX count
inline constexpr std::uint8_t kPalette           = 0x10;  // AL subfunction
inline constexpr std::uint8_t kPaletteBorder     = 0x01;  //   BH: border colour
inline constexpr std::uint8_t kPaletteBlink      = 0x03;  //   BL: 1 blink, 0 bright background
inline constexpr std::uint8_t kAlternateSelect   = 0x12;  // BL subfunction
inline constexpr std::uint8_t kVideoOutput       = 0x36;  //   AL: 0 on, 1 off
// clang-format on
}  // namespace int10

struct VideoRegisters {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
  std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
  std::uint8_t bl() const { return static_cast<std::uint8_t>(bx); }
  std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
  std::uint8_t dl() const { return static_cast<std::uint8_t>(dx); }
};

struct CursorPosition {
  int row = 0;  // 0-based screen coordinates, as the BIOS counts
  int col = 0;
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

class VideoBios {
 public:
  // clang-format off
  static constexpr std::uint16_t kCursorHidden = 0x2607;  // the kit's HideCursor
  static constexpr std::uint16_t kCursorNormal = 0x0506;  // the kit's ShowCursor
  // clang-format on

  explicit VideoBios(TextScreen& screen) : screen_(screen) {}

  // INT 10h with the registers as the caller loads them; results come back in `regs`.
  void int10(VideoRegisters& regs);

  void set_cursor_shape(std::uint16_t cx) { screen_.set_cursor_shape(cx); }
  // `count` copies of (ch, attr) from the cursor on, row after row, up to the
  // end of the screen; the cursor does not move.
  void write_char_attr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count);
  CursorPosition cursor_position() const { return {screen_.cursor_row(), screen_.cursor_col()}; }
  // The same cursor the console uses; a position off the screen is ignored.
  void set_cursor_position(CursorPosition pos) { screen_.set_cursor(pos.row, pos.col); }
  // true: attribute bit 7 blinks; false: it gives a bright background.
  void select_blink(bool blink) { screen_.set_blink(blink); }
  void set_border(std::uint8_t colour) { screen_.set_border(colour); }
  void set_video_output(bool on) { screen_.set_video_on(on); }

 private:
  TextScreen& screen_;
};

}  // namespace platform
