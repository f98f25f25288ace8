/*
 * Dispatches a software video interrupt on AH to small operations on one text screen. Arguments
 * are unpacked from the register halves, and only the cursor query writes results back; the other
 * functions leave the registers as they were. A request that is ignored gives the caller no sign
 * of it.
 */
#include "platform/pc/video_bios.h"


namespace platform {

void VideoBios::int10(VideoRegisters& regs) {
  switch (regs.ah()) {
    case int10::kSetCursorShape:
      set_cursor_shape(regs.cx);
      break;
    case int10::kSetCursorPosition:
      if (regs.bh() == 0) set_cursor_position({regs.dh(), regs.dl()});
      break;
    case int10::kGetCursorPosition: {
      const CursorPosition pos = cursor_position();
      regs.cx = screen_.cursor_shape();
      // Row in the high byte, column in the low: row 12, column 5 comes back as 0C05h.
      regs.dx = static_cast<std::uint16_t>(pos.row << 8 | pos.col);
      break;
    }
    case int10::kWriteCharAttr:
      if (regs.bh() == 0) write_char_attr(regs.al(), regs.bl(), regs.cx);
      break;
    case int10::kPalette:
      if (regs.al() == int10::kPaletteBorder) set_border(regs.bh());
      if (regs.al() == int10::kPaletteBlink) select_blink(regs.bl() != 0);
      break;
    case int10::kAlternateSelect:
      if (regs.bl() == int10::kVideoOutput && regs.al() <= 1) set_video_output(regs.al() == 0);
      break;
    default:
      break;
  }
}

void VideoBios::write_char_attr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count) {
  if (count == 0) return;
  screen_.fill_from_cursor(count, Cell{ch, attr});
}

}  // namespace platform
