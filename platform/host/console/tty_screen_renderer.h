// Draws the PC's text screen on an ANSI/xterm terminal: the 80-column screen at
// the terminal's top left (normal screen, no alternate screen), the 16 PC
// colours, blink or bright backgrounds, code page 437 glyphs in UTF-8, the
// cursor, and, where the terminal has room, a frame in the border colour with
// the lock keys in it. It keeps a copy of what the terminal shows and sends only
// the cells that differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/screen_view.h"

namespace platform {

struct TerminalSize {
  int columns = 0;
  int rows = 0;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

class TtyScreenRenderer {
 public:
  // The frame beside the screen: two columns to the right (a terminal cell is
  // about half as wide as high) and one row below, where the lock keys show.
  static constexpr int kFrameColumns = 2;
  static constexpr int kFrameRows = 1;

  // The bytes that bring a terminal of `size` from what it shows to what `view`
  // shows; empty when nothing differs.
  std::string render(const ScreenView& view, TerminalSize size);
  // What the terminal shows is unknown (resized, written to by someone else):
  // the next render clears it and draws everything.
  void invalidate() { layout_ = Layout::kUnknown; }
  // The bytes that hand the terminal back: colours reset, cursor visible and on
  // a fresh line below the drawing, so the last screen stays above the prompt.
  // A terminal too small for the screen keeps its message, and `view` follows
  // below it as plain lines (blanks at the ends dropped), which it can wrap.
  std::string farewell(const ScreenView& view);

 private:
  // One cell as the terminal shows it.
  struct TermCell {
    std::uint8_t ch = ' ';  // code page 437
    std::uint8_t fg = 7;    // PC colour 0..15
    std::uint8_t bg = 0;    // PC colour 0..15
    bool blink = false;
    bool underline = false;  // monochrome attribute 01h
    friend bool operator==(const TermCell&, const TermCell&) = default;
  };
  enum class Layout { kUnknown, kScreen, kFramed, kTooSmall };

  static TermCell term_cell(const ScreenView& view, Cell cell);
  void build_image(const ScreenView& view, Layout layout, std::vector<TermCell>& image) const;
  void move_to(std::string& out, int row, int col);
  void set_attr(std::string& out, const TermCell& cell);

  Layout layout_ = Layout::kUnknown;
  int width_ = 0;  // of the drawn area in terminal cells
  int height_ = 0;
  TerminalSize message_size_{};  // the size the too-small message was written for
  std::vector<TermCell> shown_;  // what the terminal shows, width_ x height_
  std::vector<TermCell> image_;  // scratch: what it should show
  std::optional<TermCell> sgr_;  // the terminal's current colours, if known
  int term_row_ = -1;            // the terminal's cursor, 0-based; -1: unknown
  int term_col_ = -1;
  std::optional<bool> cursor_shown_;
};

}  // namespace platform
