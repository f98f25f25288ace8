/*
 * Turns the PC screen into escape sequences and UTF-8 text. render() picks a layout from the
 * terminal size, has build_image() compose the wanted cells, then walks them against shown_ and
 * emits the ones that differ. move_to() and set_attr() drop sequences that the tracked cursor
 * position and colours make needless. That tracked state changes as the string is built, not when
 * it is sent, so returned strings must reach the terminal complete and in order. farewell() ends
 * the drawing and forgets the layout, so a later render() starts from a cleared terminal.
 */
#include "platform/host/console/tty_screen_renderer.h"

#include <array>
#include <string_view>

#include "platform/pc/bios_data_area.h"
#include "platform/pc/pc_colours.h"
#include "support/cp437.h"

namespace platform {
namespace {

using colour::ansi_of_pc;

// Lock key bits of the BIOS keyboard flag byte, shown as lit labels in the frame.
struct LockLabel {
  std::uint8_t bit;
  std::string_view label;
  int column;  // 0-based, in the row below the screen
};
// clang-format off
constexpr LockLabel kLockLabels[] = {
    {kbd_flags::kNumLock,    "NUM",    64},
    {kbd_flags::kCapsLock,   "CAPS",   69},
    {kbd_flags::kScrollLock, "SCROLL", 75},
};
// clang-format on

constexpr std::string_view kClear = "\x1b[0m\x1b[H\x1b[2J";

// Leaves out the character, since a new glyph in the same colours needs no new SGR. The parameters
// are auto because TermCell is private to the renderer and can't be named here.
bool same_attr(const auto& a, const auto& b) {
  return a.fg == b.fg && a.bg == b.bg && a.blink == b.blink && a.underline == b.underline;
}

// Label text that stays readable on the light border colours.
std::uint8_t label_colour(std::uint8_t border) {
  // Black on 7 and 10 to 15, bright white on the rest: border 14 gives 0, border 1 gives 15.
  return (border == 7 || border >= 10) ? 0 : 15;
}

void append_number(std::string& out, int n) {
  out += std::to_string(n);
}

}  // namespace

TtyScreenRenderer::TermCell TtyScreenRenderer::term_cell(const ScreenView& view, Cell cell) {
  const std::uint8_t a = cell.attr;
  const bool top = (a & 0x80) != 0;
  TermCell t;
  t.ch = cell.ch;
  if (view.monochrome()) {
    // The monochrome adapter knows normal, bright, underlined, reverse and invisible.
    const int fg_bits = a & 0x07;
    const int bg_bits = (a >> 4) & 0x07;
    // Reverse video: 70h gives black on 7 and 78h gives 8 on 7. F0h blinks on 7 while blinking is
    // enabled, otherwise it is steady on 15.
    if (bg_bits == 7 && fg_bits == 0) {
      t.fg = a & 0x08;
      t.bg = (top && !view.blink_enabled()) ? 15 : 7;
    } else if (fg_bits == 0 && bg_bits == 0) {
      // Returns before blink is set, so 80h and 88h stay plain black like 00h.
      t.fg = 0;
      t.bg = 0;
      return t;
    } else {
      t.fg = (a & 0x08) ? 15 : 7;
      t.bg = 0;
      // Foreground bits 1 mean underline here, not blue: 01h is normal underlined, 09h bright
      // underlined.
      t.underline = fg_bits == 1;
    }
    t.blink = top && view.blink_enabled();
    return t;
  }
  t.fg = a & 0x0F;
  // The top bit is either blink or background brightness. 9Eh is yellow (14) on 1, blinking, or
  // steady yellow on 9.
  if (view.blink_enabled()) {
    t.bg = (a >> 4) & 0x07;
    t.blink = top;
  } else {
    t.bg = (a >> 4) & 0x0F;
  }
  return t;
}

// Relies on render() having set width_ and height_ for this layout, as they give the image its
// size and row stride.
void TtyScreenRenderer::build_image(const ScreenView& view, Layout layout,
                                    std::vector<TermCell>& image) const {
  const int rows = view.rows();
  image.assign(static_cast<std::size_t>(width_ * height_), TermCell{});
  const bool video = view.video_on();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < ScreenView::kColumns; ++c) {
      // Video off: the screen is dark whatever video memory holds.
      image[static_cast<std::size_t>(r * width_ + c)] =
          video ? term_cell(view, view.cell(r, c)) : TermCell{};
    }
  }
  if (layout != Layout::kFramed) return;
  const std::uint8_t border = view.border() & 0x0F;
  const TermCell frame{' ', label_colour(border), border, false, false};
  // Beside the screen only the columns from 80 on are filled, below it the whole row, so screen
  // cells are never overwritten.
  for (int r = 0; r < height_; ++r)
    for (int c = (r < rows ? ScreenView::kColumns : 0); c < width_; ++c)
      image[static_cast<std::size_t>(r * width_ + c)] = frame;
  const std::uint8_t flags = view.keyboard_flags();
  for (const auto& lock : kLockLabels) {
    if ((flags & lock.bit) == 0) continue;
    // Only the character changes, so the label keeps the frame's colours. SCROLL covers columns 75
    // to 80, which fits because a framed row is 82 wide.
    for (std::size_t i = 0; i < lock.label.size(); ++i)
      image[static_cast<std::size_t>(rows * width_ + lock.column) + i].ch =
          static_cast<std::uint8_t>(lock.label[i]);
  }
}

void TtyScreenRenderer::move_to(std::string& out, int row, int col) {
  // Neighbouring changed cells thus need no cursor move between them. An unknown position, -1,
  // matches no cell and forces one.
  if (row == term_row_ && col == term_col_) return;
  // CUP - Cursor Position
  out += "\x1b[";
  append_number(out, row + 1);
  out += ';';
  append_number(out, col + 1);
  out += 'H';
  term_row_ = row;
  term_col_ = col;
}

void TtyScreenRenderer::set_attr(std::string& out, const TermCell& cell) {
  if (sgr_ && same_attr(*sgr_, cell)) return;
  // SGR - Select Graphic Rendition, from a reset so nothing of the last one lingers
  out += "\x1b[0;";
  // Bases 30 and 90 select the dark and bright halves, 40 and 100 the same for backgrounds. The
  // colour is mapped because PC numbering has blue at 1 and red at 4, ANSI the reverse.
  append_number(out, (cell.fg < 8 ? 30 : 90) + ansi_of_pc(cell.fg));
  out += ';';
  append_number(out, (cell.bg < 8 ? 40 : 100) + ansi_of_pc(cell.bg));
  if (cell.underline) out += ";4";
  if (cell.blink) out += ";5";
  out += 'm';
  sgr_ = cell;
}

std::string TtyScreenRenderer::render(const ScreenView& view, TerminalSize size) {
  std::string out;
  const int rows = view.rows();
  Layout layout = Layout::kScreen;
  if (size.columns < ScreenView::kColumns || size.rows < rows)
    layout = Layout::kTooSmall;
  else if (size.columns >= ScreenView::kColumns + kFrameColumns && size.rows >= rows + kFrameRows)
    layout = Layout::kFramed;

  if (layout == Layout::kTooSmall) {
    // The message is written again only after a size change or invalidate().
    if (layout_ == Layout::kTooSmall && message_size_ == size) return out;
    out += kClear;
    out += "\x1b[?25l";
    out += "The local screen needs a terminal of at least " +
           std::to_string(ScreenView::kColumns) + " x " + std::to_string(rows) + ".\r\n";
    out += "This one is " + std::to_string(size.columns) + " x " + std::to_string(size.rows) +
           ": please enlarge it.";
    layout_ = layout;
    message_size_ = size;
    sgr_.reset();
    term_row_ = term_col_ = -1;
    cursor_shown_ = false;
    return out;
  }

  const int width = ScreenView::kColumns + (layout == Layout::kFramed ? kFrameColumns : 0);
  const int height = rows + (layout == Layout::kFramed ? kFrameRows : 0);
  if (layout != layout_ || width != width_ || height != height_) {
    out += kClear;
    layout_ = layout;
    width_ = width;
    height_ = height;
    // A cell no screen produces, so every cell counts as changed.
    shown_.assign(static_cast<std::size_t>(width * height), TermCell{0, 0xFF, 0xFF, false, false});
    sgr_.reset();
    // kClear has just homed the cursor, so its position is known.
    term_row_ = term_col_ = 0;
  }

  build_image(view, layout, image_);
  for (int r = 0; r < height_; ++r) {
    for (int c = 0; c < width_; ++c) {
      const auto i = static_cast<std::size_t>(r * width_ + c);
      if (image_[i] == shown_[i]) continue;
      move_to(out, r, c);
      set_attr(out, image_[i]);
      support::cp437::append_utf8(out, image_[i].ch);
      shown_[i] = image_[i];
      // In the terminal's last column the cursor waits to wrap: its place is unsure.
      if (c + 1 < size.columns)
        ++term_col_;
      else
        term_row_ = term_col_ = -1;
    }
  }

  const int cur_row = view.cursor_row();
  const int cur_col = view.cursor_col();
  const bool visible = view.video_on() && view.cursor_visible() && cur_row >= 0 && cur_row < rows &&
                       cur_col >= 0 && cur_col < ScreenView::kColumns;
  // While cursor_shown_ is empty it equals neither true nor false, so the first render always
  // sends an explicit show or hide.
  if (visible) {
    move_to(out, cur_row, cur_col);
    if (cursor_shown_ != true) out += "\x1b[?25h";  // DECTCEM - show the cursor
  } else if (cursor_shown_ != false) {
    out += "\x1b[?25l";
  }
  cursor_shown_ = visible;
  return out;
}

std::string TtyScreenRenderer::farewell(const ScreenView& view) {
  std::string out = "\x1b[0m\x1b[?25h";
  if (layout_ == Layout::kScreen || layout_ == Layout::kFramed) {
    // Forces move_to() to send the position even if it matches the tracked one.
    term_row_ = term_col_ = -1;
    move_to(out, height_ - 1, 0);
    out += "\r\n";
  } else if (layout_ == Layout::kTooSmall) {
    // The message left the cursor at the end of its last line, so two line breaks leave an empty
    // line before the text.
    out += "\r\n\r\n";
    std::vector<std::string> lines;
    for (int r = 0; r < view.rows(); ++r) {
      int end = ScreenView::kColumns;
      const auto blank = [](std::uint8_t ch) { return ch == ' ' || ch == 0; };
      while (end > 0 && blank(view.cell(r, end - 1).ch)) --end;
      std::string line;
      for (int c = 0; c < end; ++c) {
        const std::uint8_t ch = view.cell(r, c).ch;
        support::cp437::append_utf8(line, ch == 0 ? ' ' : ch);
      }
      lines.push_back(std::move(line));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (const std::string& line : lines) out += line + "\r\n";
  }
  layout_ = Layout::kUnknown;
  sgr_.reset();
  cursor_shown_ = true;
  term_row_ = term_col_ = -1;
  return out;
}

}  // namespace platform
