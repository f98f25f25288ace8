// What a caller's ANSI terminal shows for the bytes a door sent: an 80 x 25
// screen of code page 437 characters with PC attributes, fed byte by byte.
// It knows what the kit sends (cursor position and moves, erase, colours,
// CR, LF, BS) and lets a test set the caller's picture beside the sysop's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_common {

// Each byte either continues an open escape sequence or acts on the screen at once. The open
// sequence is kept in members, so a test may split it between two feeds. The cursor is zero-based
// inside and 1-based for callers; every move keeps it inside the grid, because the cell writes do
// not check their indexes.
class CallerScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  CallerScreen() { clear(); }

  void feed(std::string_view bytes) {
    for (const char c : bytes) feed(static_cast<unsigned char>(c));
  }

  // Row `r` (1-based) without trailing blanks.
  std::string row(int r) const {
    std::string s(text_[static_cast<std::size_t>(r - 1)].begin(),
                  text_[static_cast<std::size_t>(r - 1)].end());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // The column comes first here, although the arrays are indexed by row first. Both are 1-based
  // and unchecked.
  std::uint8_t attr(int col, int row) const {
    return attrs_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
  }
  // 1-based.
  int cursor_col() const { return col_ + 1; }
  int cursor_row() const { return row_ + 1; }

 private:
  void clear() {
    for (auto& r : text_) r.fill(' ');
    // Blanks take the current attribute, so an erase after a background colour paints the whole
    // screen in it.
    for (auto& r : attrs_) r.fill(attr_);
    row_ = col_ = 0;
  }

  void feed(unsigned char c) {
    // Inside a sequence even CR or BS goes to escape(), where it ends the sequence without moving
    // the cursor.
    if (in_escape_) {
      escape(c);
      return;
    }
    switch (c) {
      case 27:
        in_escape_ = true;
        seq_.clear();
        return;
      case '\r':
        col_ = 0;
        return;
      case '\n':
        line_feed();
        return;
      case 8:
        if (col_ > 0) --col_;
        return;
      case 7:
        return;
      default:
        break;
    }
    text_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(col_)] = static_cast<char>(c);
    attrs_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(col_)] = attr_;
    // The wrap comes with the 80th character, not the 81st: a CR LF after a full row therefore
    // leaves an empty row, and a full bottom row scrolls at once.
    if (++col_ == kColumns) {
      col_ = 0;
      line_feed();
    }
  }

  void line_feed() {
    if (row_ + 1 < kRows) {
      ++row_;
      return;
    }
    // Copying from the top down reads each row before it is overwritten.
    for (int r = 0; r + 1 < kRows; ++r) {
      text_[static_cast<std::size_t>(r)] = text_[static_cast<std::size_t>(r + 1)];
      attrs_[static_cast<std::size_t>(r)] = attrs_[static_cast<std::size_t>(r + 1)];
    }
    text_.back().fill(' ');
    attrs_.back().fill(attr_);
  }

  std::vector<int> params() const {
    // Starting with one 0 means p[0] exists even without digits: "[2;5" gives {2, 5}, "[;5" gives
    // {0, 5}.
    std::vector<int> out{0};
    for (const char c : seq_) {
      if (c == ';') {
        out.push_back(0);
      } else if (c >= '0' && c <= '9') {
        out.back() = out.back() * 10 + (c - '0');
      }
    }
    return out;
  }

  void escape(unsigned char c) {
    // The '[' is itself stored, so seq_ is empty only for the byte right after ESC.
    if (seq_.empty() && c != '[') {
      in_escape_ = false;  // not a sequence of the kind sent here: dropped
      return;
    }
    if (c == '[' || c == ';' || (c >= '0' && c <= '9')) {
      seq_.push_back(static_cast<char>(c));
      return;
    }
    in_escape_ = false;
    const std::vector<int> p = params();
    const int n = p[0] == 0 ? 1 : p[0];
    switch (c) {
      case 'H':
      case 'f':
        // "12;40" gives row_ 11 and col_ 39; missing or zero values mean 1, and row 200 ends on
        // the last row.
        row_ = clamp((p[0] == 0 ? 1 : p[0]) - 1, kRows);
        col_ = clamp((p.size() < 2 || p[1] == 0 ? 1 : p[1]) - 1, kColumns);
        break;
      case 'A':
        row_ = clamp(row_ - n, kRows);
        break;
      case 'B':
        row_ = clamp(row_ + n, kRows);
        break;
      case 'C':
        col_ = clamp(col_ + n, kColumns);
        break;
      case 'D':
        col_ = clamp(col_ - n, kColumns);
        break;
      case 'J':
        // The parameter is ignored: any J erases everything and homes the cursor.
        clear();
        break;
      case 'K':
        for (int k = col_; k < kColumns; ++k) {
          text_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(k)] = ' ';
          attrs_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(k)] = attr_;
        }
        break;
      case 'm':
        // Takes p rather than n, since a 0 here means reset, not 1.
        sgr(p);
        break;
      default:
        break;
    }
  }

  void sgr(const std::vector<int>& p) {
    // ANSI colour numbers in PC order: black, red, green, yellow, blue, magenta, cyan, white.
    static constexpr std::uint8_t kPc[] = {0, 4, 2, 6, 1, 5, 3, 7};
    // Values apply left to right, each on the result so far: 0;1;33;44 goes 07h, 0Fh, 0Eh, 1Eh.
    // The masks keep bold and blink when a colour changes.
    for (const int v : p) {
      if (v == 0)
        attr_ = 0x07;
      else if (v == 1)
        attr_ |= 0x08;
      else if (v == 5)
        attr_ |= 0x80;
      else if (v >= 30 && v <= 37)
        attr_ = static_cast<std::uint8_t>((attr_ & 0xF8) | kPc[v - 30]);
      else if (v >= 40 && v <= 47)
        attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | (kPc[v - 40] << 4));
    }
  }

  static int clamp(int v, int limit) { return v < 0 ? 0 : v >= limit ? limit - 1 : v; }

  std::array<std::array<char, kColumns>, kRows> text_{};
  std::array<std::array<std::uint8_t, kColumns>, kRows> attrs_{};
  // Set before the constructor's body runs, so its clear() already fills with this value.
  std::uint8_t attr_ = 0x07;
  int row_ = 0;
  int col_ = 0;
  bool in_escape_ = false;
  std::string seq_;
};

}  // namespace test_common
