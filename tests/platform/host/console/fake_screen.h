// A screen the tests set cell by cell, and a key sink that records.
#pragma once

#include <cstdio>
#include <ostream>
#include <string_view>
#include <vector>

#include "platform/pc/screen_view.h"

namespace terminal_test {

// Stands in for the machine's screen with a row-major array of cells and plain settable state.
// put() and resize() change the cells and notify the observer themselves; after writing a public
// state field directly, a test must call changed() for the observer to hear of it.
class FakeScreen final : public platform::ScreenView {
 public:
  explicit FakeScreen(int rows = 25) { resize(rows); }

  // Blanks every cell, even if the row count stays the same. The constructor can call this because
  // observer_ is already null by then.
  void resize(int rows) {
    rows_ = rows;
    cells_.assign(static_cast<std::size_t>(rows * kColumns), platform::Cell{});
    changed();
  }
  void put(int row, int col, std::string_view text, std::uint8_t attr) {
    for (char ch : text) {
      // Columns run on without wrapping logic, so text past the last column continues at the start
      // of the next row. The caller must keep it within the last row.
      cells_[static_cast<std::size_t>(row * kColumns + col++)] = {static_cast<std::uint8_t>(ch),
                                                                  attr};
    }
    // One notification covers the whole string, not one per character.
    changed();
  }
  void changed() {
    if (observer_) observer_->screen_changed();
  }

  int rows() const override { return rows_; }
  platform::Cell cell(int row, int col) const override {
    return cells_[static_cast<std::size_t>(row * kColumns + col)];
  }
  int cursor_row() const override { return cursor_row_; }
  int cursor_col() const override { return cursor_col_; }
  bool cursor_visible() const override { return cursor_visible_; }
  bool blink_enabled() const override { return blink_; }
  std::uint8_t border() const override { return border_; }
  bool video_on() const override { return video_; }
  bool monochrome() const override { return mono_; }
  std::uint8_t keyboard_flags() const override { return flags_; }
  // The observer is not owned; null detaches it.
  void set_observer(platform::ScreenObserver* observer) override { observer_ = observer; }

  platform::ScreenObserver* observer() const { return observer_; }

  int cursor_row_ = 0;
  int cursor_col_ = 0;
  bool cursor_visible_ = true;
  bool blink_ = true;
  std::uint8_t border_ = 0;
  bool video_ = true;
  bool mono_ = false;
  std::uint8_t flags_ = 0;

 private:
  int rows_ = 25;
  std::vector<platform::Cell> cells_;
  platform::ScreenObserver* observer_ = nullptr;
};

class KeyLog final : public platform::KeySink {
 public:
  // Keeps keys in arrival order, duplicates included.
  void push_key(platform::Keystroke key) override { keys.push_back(key); }
  std::vector<platform::Keystroke> keys;
};

}  // namespace terminal_test

namespace platform {
// Readable keystrokes in test failures.
inline void PrintTo(const Keystroke& k, std::ostream* os) {
  // Googletest finds this overload by argument-dependent lookup, so it must stay in Keystroke's
  // namespace. ASCII 0x0D with scan code 0x1C prints as 0D:1C.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X:%02X", k.ascii, k.scan);
  *os << buf;
}
}  // namespace platform
