// The text console in the manner of the CRT unit: a window on the text
// screen with 1-based coordinates relative to it, the text attribute, and
// writing with wrap and scroll. The local ANSI terminal and the kit's screens
// are built on these rules.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/core/signals.h"
#include "platform/pc/speaker.h"
#include "platform/pc/text_screen.h"
#include "support/ascii.h"
#include "support/short_string.h"

namespace platform {

class Keyboard;

// A window in screen coordinates, 1-based and inclusive.
struct WindowRect {
  int x1 = 1;
  int y1 = 1;
  int x2 = ScreenView::kColumns;
  int y2 = 25;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

class CrtConsole {
 public:
  // How many characters of a line tell whether it is a notice line.
  static constexpr std::size_t kNoticePrefixLength = 14;

  CrtConsole(TextScreen& screen, Speaker& speaker);
  CrtConsole(const CrtConsole&) = delete;
  CrtConsole& operator=(const CrtConsole&) = delete;

  // Ignored unless 1 <= x1 <= x2 <= ScreenView::kColumns and 1 <= y1 <= y2 <=
  // rows; an accepted window homes the cursor.
  void Window(int x1, int y1, int x2, int y2);
  WindowRect window() const { return window_; }
  // Relative to the window; a target outside it is ignored.
  void GotoXY(int x, int y);
  int WhereX() const { return screen_.cursor_col() - window_.x1 + 2; }
  int WhereY() const { return screen_.cursor_row() - window_.y1 + 2; }

  // 0..15; 16 and above also set blink (80h) and keep the low four bits.
  void TextColor(int colour) {
    std::uint8_t fg = static_cast<std::uint8_t>(colour & 0x0F);
    if (colour > 0x0F) fg |= 0x80;
    attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | fg);
  }
  // The low three bits of `colour`.
  void TextBackground(int colour) {
    attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4));
  }
  std::uint8_t TextAttr() const { return attr_; }
  void SetTextAttr(std::uint8_t attr) { attr_ = attr; }

  // One character at the cursor: CR, LF, BS and BEL act, every other byte
  // (ESC too) is a glyph; wraps at the window's right edge, scrolls past its
  // bottom.
  void Write(char ch) {
    deliver_pending_signal();
    if (is_control(ch)) {
      control(ch);
    } else {
      glyph(static_cast<std::uint8_t>(ch));
    }
  }
  void Write(std::string_view text);
  // As Write, for a text known to hold no CR, LF, BS or BEL: glyphs only,
  // which go to the screen a row at a time.
  void write_glyphs(std::string_view glyphs);
  void WriteLn(std::string_view text = {});
  // The window in the text attribute; cursor home.
  void ClrScr();
  // From the cursor to the window's right edge, in the text attribute.
  void ClrEol();
  // Clears the whole screen, window = full screen, attribute 07h.
  void TextMode(VideoMode mode, bool font_8x8 = false);

  // A line from the keyboard, like ReadLn on the CRT: echo, BS takes back
  // the last character, Enter ends it (and writes a line end), extended keys
  // and other control keys are ignored, at most 255 characters. When no key
  // can come any more the line ends as at Enter.
  support::ShortString ReadLn(Keyboard& keyboard);

  // Headless, every console line that begins with "■ " or "Runtime error "
  // is also written here, in UTF-8 (nullptr: nowhere).
  void set_notice_mirror(std::ostream* out) { mirror_ = out; }
  // Ends the line being collected for the mirror (at the end of the program).
  void end_notice_line();

 private:
  static bool is_control(char ch) {
    namespace ascii = support::ascii;
    return ch == ascii::kBel || ch == ascii::kBs || ch == ascii::kLf || ch == ascii::kCr;
  }
  // The next glyph continues a line already known to be no notice: nothing to note.
  bool continues_plain_line() const {
    return line_.size() >= kNoticePrefixLength && !line_is_notice_ &&
           screen_.cursor_row() == line_row_ && screen_.cursor_col() == line_col_;
  }
  void control(char ch);
  void line_feed();
  // Runs for every character the door shows: kept inline and cheap.
  void glyph(std::uint8_t ch) {
    if (mirror_ && !continues_plain_line()) {
      const char c = static_cast<char>(ch);
      note_glyphs(std::string_view(&c, 1));
    }
    const int col = screen_.cursor_col();
    if (col + 1 > window_.x2 - 1) {
      wrap_glyph(ch);
      return;
    }
    screen_.put_glyph(Cell{ch, attr_}, col + 1);
    line_row_ = screen_.cursor_row();
    line_col_ = col + 1;
  }
  // A glyph in the window's last column: the cursor goes on to the next row.
  void wrap_glyph(std::uint8_t ch);
  // Glyphs about to be written from the cursor on, in one row.
  void note_glyphs(std::string_view run);

  TextScreen& screen_;
  Speaker& speaker_;
  WindowRect window_;
  std::uint8_t attr_ = TextScreen::kNormalAttr;

  std::ostream* mirror_ = nullptr;
  std::string line_;             // glyphs written since the line began, for the mirror
  bool line_is_notice_ = false;  // what the line's start says, once it is long enough to tell
  int line_row_ = -1;            // where the next glyph of that line would land
  int line_col_ = -1;
};

}  // namespace platform
