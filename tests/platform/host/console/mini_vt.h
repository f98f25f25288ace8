// A tiny terminal for the renderer's tests: it understands exactly the
// sequences the renderer may send (CUP, ED 2, SGR, DECTCEM, CR, LF, UTF-8) and
// fails the test on anything else, so an unexpected byte cannot hide.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace terminal_test {

// Turns a stream of terminal output into a grid of styled cells that a test can inspect or
// compare. feed() splits the bytes into controls, escape sequences and UTF-8 glyphs; sequence()
// moves the cursor, clears the grid or changes the pen, and put() stamps the pen's style on the
// cell at the cursor. State carries over between calls, but an escape sequence or a glyph must
// arrive whole within one call.
class MiniVt {
 public:
  struct Cell {
    std::string glyph = " ";  // UTF-8
    int fg = 39;              // SGR colour number; 39/49: the terminal's default
    int bg = 49;
    bool blink = false;
    bool underline = false;
    friend bool operator==(const Cell&, const Cell&) = default;
  };

  MiniVt(int columns, int rows)
      : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

  void feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = sequence(bytes, i);
      } else if (b == '\r') {
        col_ = 0;
        wrap_ = false;
        ++i;
      } else if (b == '\n') {
        line_feed();
        ++i;
      } else if (b < 0x20 || b == 0x7F) {
        ADD_FAILURE() << "unexpected control byte " << int{b};
        ++i;
      } else {
        // The lead byte gives the length: 0xE2 means three bytes, stored together as one glyph in
        // one cell.
        const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        put(std::string(bytes.substr(i, len)));
        i += len;
      }
    }
  }

  const Cell& at(int row, int col) const {
    return cells_[static_cast<std::size_t>(row * columns_ + col)];
  }
  std::string text(int row, int col, int count) const {
    std::string s;
    for (int c = col; c < col + count; ++c) s += at(row, c).glyph;
    return s;
  }
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursor_visible() const { return cursor_visible_; }
  int scrolled() const { return scrolled_; }
  // Compares what a viewer would see. The cursor's position counts only while it is shown, and the
  // pen, the pending wrap and the scroll count are ignored.
  friend bool operator==(const MiniVt& a, const MiniVt& b) {
    return a.cells_ == b.cells_ && a.cursor_visible_ == b.cursor_visible_ &&
           (!a.cursor_visible_ || (a.row_ == b.row_ && a.col_ == b.col_));
  }

 private:
  // Moves down without touching the column; a line feed alone does not return to the left edge.
  void line_feed() {
    wrap_ = false;
    if (row_ + 1 < rows_) {
      ++row_;
      return;
    }
    // On the bottom row the top row is dropped and resize() appends a blank one in default
    // colours. The cursor stays where it is.
    cells_.erase(cells_.begin(), cells_.begin() + columns_);
    cells_.resize(static_cast<std::size_t>(columns_ * rows_));
    ++scrolled_;
  }

  void put(std::string glyph) {
    // Wrapping is deferred: in 80 columns the 80th glyph leaves the cursor in column 79 with wrap_
    // set, and only the next glyph moves to a new line. Filling the bottom right cell therefore
    // does not scroll.
    if (wrap_) {
      col_ = 0;
      line_feed();
    }
    Cell& c = cells_[static_cast<std::size_t>(row_ * columns_ + col_)];
    c = pen_;
    c.glyph = std::move(glyph);
    if (col_ + 1 < columns_)
      ++col_;
    else
      wrap_ = true;
  }

  // Handles the sequence whose ESC is at i and returns the index where feed() goes on. Every path
  // returns more than i, so the loop ends even on bad input.
  std::size_t sequence(std::string_view s, std::size_t i) {
    if (i + 1 >= s.size() || s[i + 1] != '[') {
      ADD_FAILURE() << "unexpected escape at " << i;
      return i + 1;
    }
    std::size_t j = i + 2;
    const bool priv = j < s.size() && s[j] == '?';
    if (priv) ++j;
    std::vector<int> params;
    int value = 0;
    bool any = false;
    for (; j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';'); ++j) {
      if (s[j] == ';') {
        // An omitted parameter counts as 0, so "0;;31" gives 0, 0, 31.
        params.push_back(any ? value : 0);
        value = 0;
        any = false;
      } else {
        value = value * 10 + (s[j] - '0');
        any = true;
      }
    }
    // Adds the last parameter, which no semicolon closes. With no parameters at all the list stays
    // empty, so each command can apply its own default.
    if (any || !params.empty()) params.push_back(any ? value : 0);
    if (j >= s.size()) {
      ADD_FAILURE() << "sequence cut short";
      return j;
    }
    const char f = s[j];
    if (priv && params == std::vector<int>{25} && (f == 'h' || f == 'l')) {
      cursor_visible_ = f == 'h';
    } else if (!priv && f == 'H') {
      // CUP counts from 1, so "5;10" becomes row 4, column 9, and missing parameters mean the top
      // left corner.
      row_ = (params.size() > 0 ? params[0] : 1) - 1;
      col_ = (params.size() > 1 ? params[1] : 1) - 1;
      wrap_ = false;
      EXPECT_TRUE(row_ >= 0 && row_ < rows_ && col_ >= 0 && col_ < columns_) << "CUP outside";
    } else if (!priv && f == 'J' && params == std::vector<int>{2}) {
      // Clears the cells but leaves the cursor and the pen as they are.
      for (auto& c : cells_) c = Cell{};
    } else if (!priv && f == 'm') {
      // A bare SGR is a reset, the same as parameter 0.
      if (params.empty()) params.push_back(0);
      // Parameters apply from left to right, so "0;5;31" resets first and then sets blink and red.
      for (int p : params) {
        if (p == 0) {
          pen_ = Cell{};
        } else if (p == 4) {
          pen_.underline = true;
        } else if (p == 5) {
          pen_.blink = true;
        } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
          pen_.fg = p;
        } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
          pen_.bg = p;
        } else {
          ADD_FAILURE() << "unexpected SGR " << p;
        }
      }
    } else {
      ADD_FAILURE() << "unexpected sequence ending in " << f;
    }
    return j + 1;
  }

  int columns_;
  int rows_;
  std::vector<Cell> cells_;
  // Carries only the style; its glyph is replaced whenever a cell is written.
  Cell pen_;
  int row_ = 0;
  int col_ = 0;
  bool wrap_ = false;
  bool cursor_visible_ = true;
  int scrolled_ = 0;
};

}  // namespace terminal_test
