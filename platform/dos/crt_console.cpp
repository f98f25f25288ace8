/*
 * Writes text through a window onto a text screen, splitting strings into runs of glyphs and
 * single control characters. Runs reach up to the window's last column; a glyph in that column
 * wraps and scrolls the window when no row is left. Window coordinates count from 1 and the
 * screen's cursor from 0, hence the many subtractions. While a mirror stream is set, glyphs are
 * also collected in line_, with line_row_ and line_col_ holding where the next one must land to
 * belong to the same line. When the line ends, it goes to the mirror if it is a notice.
 */
#include "platform/dos/crt_console.h"

#include <algorithm>
#include <optional>

#include "platform/pc/keyboard.h"
#include "platform/core/signals.h"
#include "support/cp437.h"

namespace platform {
namespace {

using support::ascii::kBel;
using support::ascii::kBs;
using support::ascii::kCr;
using support::ascii::kLf;

constexpr std::string_view kNoticePrefix = "\xFE ";
constexpr std::string_view kRuntimeErrorPrefix = "Runtime error ";
// The longer of the two prefixes decides how many characters must be collected before a line can
// be judged.
static_assert(kRuntimeErrorPrefix.size() == CrtConsole::kNoticePrefixLength);
constexpr std::size_t kMaxNoticeLine = 4096;

bool is_notice(std::string_view line) {
  return line.starts_with(kNoticePrefix) || line.starts_with(kRuntimeErrorPrefix);
}

}  // namespace

CrtConsole::CrtConsole(TextScreen& screen, Speaker& speaker) : screen_(screen), speaker_(speaker) {
  window_.y2 = screen_.rows();
}

void CrtConsole::Window(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > ScreenView::kColumns || y2 > screen_.rows())
    return;
  window_ = {x1, y1, x2, y2};
  screen_.set_cursor(y1 - 1, x1 - 1);
}

void CrtConsole::GotoXY(int x, int y) {
  // With x1 = 11 and x2 = 20, x may be 1 to 10, and x = 1 lands in cursor column 11 + 1 - 2 = 10.
  if (x < 1 || y < 1 || x > window_.x2 - window_.x1 + 1 || y > window_.y2 - window_.y1 + 1) return;
  screen_.set_cursor(window_.y1 + y - 2, window_.x1 + x - 2);
}


void CrtConsole::control(char ch) {
  switch (ch) {
    case kBel:
      speaker_.beep();
      return;
    case kBs:
      // At the window's left edge a backspace moves nothing and leaves the collected line as it
      // is.
      if (screen_.cursor_col() > window_.x1 - 1) {
        screen_.set_cursor(screen_.cursor_row(), screen_.cursor_col() - 1);
        if (!line_.empty()) {
          line_.pop_back();
          // The expected position steps back with the cursor, so the next glyph still counts as
          // part of this line.
          line_row_ = screen_.cursor_row();
          line_col_ = screen_.cursor_col();
        }
      }
      return;
    case kLf:
      end_notice_line();
      line_feed();
      return;
    case kCr:
      end_notice_line();
      screen_.set_cursor(screen_.cursor_row(), window_.x1 - 1);
      return;
    default:
      return;
  }
}

void CrtConsole::Write(std::string_view text) {
  while (!text.empty()) {
    std::size_t n = 0;
    while (n < text.size() && !is_control(text[n])) ++n;
    if (n == 0) {
      Write(text.front());
      text.remove_prefix(1);
      continue;
    }
    write_glyphs(text.substr(0, n));
    text.remove_prefix(n);
  }
}

void CrtConsole::write_glyphs(std::string_view glyphs) {
  while (!glyphs.empty()) {
    // The glyphs left of the window's last column go to the screen in one
    // piece; one in that column (or right of the window) wraps on its own.
    const int col = screen_.cursor_col();
    // With x2 = 80 and the cursor in column 70, room is 9: columns 70 to 78 take the run and
    // column 79 is left to the wrapping path.
    const std::size_t room =
        col < window_.x2 - 1 ? static_cast<std::size_t>(window_.x2 - 1 - col) : 0;
    if (room == 0) {
      Write(glyphs.front());
      glyphs.remove_prefix(1);
      continue;
    }
    const std::string_view run = glyphs.substr(0, room);
    deliver_pending_signal();
    // Noting comes before the output because note_glyphs compares the cursor with the place where
    // the run is about to start.
    if (mirror_ && !continues_plain_line()) note_glyphs(run);
    screen_.put_glyphs(run, attr_);
    line_row_ = screen_.cursor_row();
    line_col_ = screen_.cursor_col();
    glyphs.remove_prefix(run.size());
  }
}

void CrtConsole::WriteLn(std::string_view text) {
  Write(text);
  Write(kCr);
  Write(kLf);
}

void CrtConsole::wrap_glyph(std::uint8_t ch) {
  screen_.put_glyph(Cell{ch, attr_}, window_.x1 - 1);
  line_feed();
  // A wrap does not end the collected line: its expected position moves to the new row, so a
  // notice wider than the window stays one line in the mirror.
  line_row_ = screen_.cursor_row();
  line_col_ = screen_.cursor_col();
}

void CrtConsole::line_feed() {
  const int row = screen_.cursor_row();
  // With y2 = 25, a feed from row 24 scrolls the window's contents and leaves the cursor in row
  // 24.
  if (row + 1 > window_.y2 - 1) {
    screen_.scroll_up(window_.y1 - 1, window_.x1 - 1, window_.y2 - 1, window_.x2 - 1, attr_);
    screen_.set_cursor(window_.y2 - 1, screen_.cursor_col());
  } else {
    screen_.set_cursor(row + 1, screen_.cursor_col());
  }
}

void CrtConsole::ClrScr() {
  screen_.fill(window_.y1 - 1, window_.x1 - 1, window_.y2 - 1, window_.x2 - 1,
               Cell{TextScreen::kBlank, attr_});
  screen_.set_cursor(window_.y1 - 1, window_.x1 - 1);
}

void CrtConsole::ClrEol() {
  const int row = screen_.cursor_row();
  screen_.fill(row, screen_.cursor_col(), row, window_.x2 - 1, Cell{TextScreen::kBlank, attr_});
}

void CrtConsole::TextMode(VideoMode mode, bool font_8x8) {
  end_notice_line();
  screen_.set_mode(mode, font_8x8);
  window_ = {1, 1, ScreenView::kColumns, screen_.rows()};
  attr_ = TextScreen::kNormalAttr;
}

support::ShortString CrtConsole::ReadLn(Keyboard& keyboard) {
  support::ShortString text;
  for (;;) {
    const std::optional<std::uint8_t> key = keyboard.ReadKeyWhileFed();
    const std::uint8_t ch = key.value_or(kCr);
    if (ch == 0) {
      keyboard.ReadKey();  // the scan code of an extended key
    } else if (ch == kCr) {
      WriteLn();
      return text;
    } else if (ch == kBs) {
      if (!text.empty()) {
        text.pop_back();
        Write("\b \b");
      }
    } else if (ch >= 0x20 && !text.full()) {
      text.push_back(static_cast<char>(ch));
      Write(static_cast<char>(ch));
    }
  }
}

void CrtConsole::note_glyphs(std::string_view run) {
  // A cursor that was moved elsewhere starts a new line, so what was collected before is finished
  // first.
  if (screen_.cursor_row() != line_row_ || screen_.cursor_col() != line_col_) end_notice_line();
  // Only notice lines are kept whole; of any other line its start is enough.
  // The start is judged once, when it is complete.
  if (line_.size() < kNoticePrefixLength) {
    // With 10 characters collected and a run of 20, 4 complete the start and the other 16 are kept
    // only if it is a notice.
    const std::size_t n = std::min(run.size(), kNoticePrefixLength - line_.size());
    line_.append(run.substr(0, n));
    run.remove_prefix(n);
    if (line_.size() == kNoticePrefixLength) line_is_notice_ = is_notice(line_);
  }
  if (line_is_notice_ && line_.size() >= kNoticePrefixLength)
    line_.append(run.substr(0, std::min(run.size(), kMaxNoticeLine - line_.size())));
}

void CrtConsole::end_notice_line() {
  // Most ends find no line begun (a line end meets two or three of them).
  if (!line_.empty()) {
    // Judged afresh from the text, since a short line such as "\xFE Ready" ends before
    // line_is_notice_ is ever set for it.
    if (mirror_ && is_notice(line_)) {
      *mirror_ << support::cp437::to_utf8(line_) << '\n';
      mirror_->flush();
    }
    line_.clear();
  }
  // No cursor position matches -1, so the next noted glyph begins a new line.
  line_row_ = -1;
  line_col_ = -1;
}

}  // namespace platform
