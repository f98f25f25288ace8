// The PC's text screen: video memory at B800h (colour) and B000h
// (monochrome), the text mode, the hardware cursor and the video adapter's
// switches (blink, border, output on or off). What ScreenView reports comes
// from here; the console rules and the video BIOS calls sit on top.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/pc/bios_data_area.h"
#include "platform/pc/screen_view.h"

namespace platform {

// BIOS video mode numbers of the 80-column text modes.
enum class VideoMode : std::uint8_t {
  kBW80 = 0x02,  // 80x25 grey on a colour adapter (memory at B800h)
  kCO80 = 0x03,  // 80x25 colour
  kMono = 0x07,  // 80x25 monochrome adapter (memory at B000h)
};

class TextScreen final : public ScreenView {
 public:
  // clang-format off
  static constexpr std::uint16_t kColourSegment    = 0xB800;
  static constexpr std::uint16_t kMonoSegment      = 0xB000;
  static constexpr std::size_t   kVideoMemoryBytes = 32 * 1024;
  static constexpr std::uint16_t kNormalCursor     = 0x0607;  // what a mode set gives
  static constexpr std::uint16_t kCursorOffBit     = 0x2000;  // CH bit 5: no cursor
  static constexpr std::uint8_t  kBlank            = ' ';
  static constexpr std::uint8_t  kNormalAttr       = 0x07;
  // clang-format on

  explicit TextScreen(BiosDataArea& bios_data);
  TextScreen(const TextScreen&) = delete;
  TextScreen& operator=(const TextScreen&) = delete;

  // The 32 KiB of video memory at `segment` (B800h or B000h); nullptr for
  // any other segment. Bytes written here directly show once changed() is called.
  std::uint8_t* video_memory(std::uint16_t segment);
  const std::uint8_t* video_memory(std::uint16_t segment) const;
  std::uint16_t active_segment() const;

  // A mode set: clears the mode's screen to blanks in 07h, homes the cursor,
  // gives the normal cursor shape, blinking, border 0 and video output on.
  void set_mode(VideoMode mode, bool font_8x8);
  VideoMode mode() const { return mode_; }

  void set_cell(int row, int col, Cell cell) {
    if (!on_screen(row, col)) return;
    store(row, col, cell);
    changed();
  }
  // `text` written from the cursor on in one attribute, the cursor moved past
  // it; the caller keeps it within the row. The observer is told once.
  void put_glyphs(std::string_view text, std::uint8_t attr) {
    std::uint8_t* p = active_ + (cursor_row_ * kColumns + cursor_col_) * 2;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight cells at a time: the glyphs interleaved with the attribute.
    const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
    for (; i + 8 <= text.size(); i += 8, p += 16) {
      const __m128i glyphs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text.data() + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi8(glyphs, attrs));
    }
    // The last few of a text of eight or more: its last eight again, which
    // rewrites some cells with what they already hold.
    if (i != text.size() && i >= 8) {
      const std::size_t back = 8 - (text.size() - i);
      const __m128i glyphs =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text.data() + text.size() - 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p - back * 2), _mm_unpacklo_epi8(glyphs, attrs));
      p += (text.size() - i) * 2;
      i = text.size();
    }
#endif
    for (; i < text.size(); ++i) {
      *p++ = static_cast<std::uint8_t>(text[i]);
      *p++ = attr;
    }
    cursor_col_ += static_cast<int>(text.size());
    changed();
  }
  // A character written at the cursor, which then moves to `next_col` of its
  // row (ignored outside the screen); the observer is told once.
  void put_glyph(Cell cell, int next_col) {
    store(cursor_row_, cursor_col_, cell);  // the cursor is always on the screen
    if (next_col >= 0 && next_col < kColumns) cursor_col_ = next_col;
    changed();
  }
  // Fills the rectangle (0-based, inclusive) with `cell`.
  void fill(int top, int left, int bottom, int right, Cell cell);
  // `count` cells from the cursor on, row after row, up to the end of the
  // screen; the cursor stays.
  void fill_from_cursor(int count, Cell cell);
  // Moves the rectangle's rows up by one; the bottom row gets blanks in `attr`.
  void scroll_up(int top, int left, int bottom, int right, std::uint8_t attr);

  // Positions outside the screen are ignored.
  void set_cursor(int row, int col) {
    if (!on_screen(row, col)) return;
    cursor_row_ = row;
    cursor_col_ = col;
    changed();
  }
  void set_cursor_shape(std::uint16_t cx);
  std::uint16_t cursor_shape() const { return cursor_shape_; }
  void set_blink(bool blink);
  void set_border(std::uint8_t colour);
  void set_video_on(bool on);

  // Tells the observer that something it reports changed.
  void changed() {
    if (observer_) observer_->screen_changed();
  }

  // ScreenView
  int rows() const override { return rows_; }
  Cell cell(int row, int col) const override {
    if (!on_screen(row, col)) return Cell{};
    const std::uint8_t* p = active_ + (row * kColumns + col) * 2;
    return Cell{p[0], p[1]};
  }
  int cursor_row() const override { return cursor_row_; }
  int cursor_col() const override { return cursor_col_; }
  bool cursor_visible() const override { return (cursor_shape_ & kCursorOffBit) == 0; }
  bool blink_enabled() const override { return blink_; }
  std::uint8_t border() const override { return border_; }
  bool video_on() const override { return video_on_; }
  bool monochrome() const override { return mode_ != VideoMode::kCO80; }
  std::uint8_t keyboard_flags() const override { return bios_data_.keyboard_flags(); }
  void set_observer(ScreenObserver* observer) override { observer_ = observer; }

 private:
  bool on_screen(int row, int col) const {
    return row >= 0 && row < rows_ && col >= 0 && col < kColumns;
  }
  std::uint8_t* active() { return active_; }
  const std::uint8_t* active() const { return active_; }
  void store(int row, int col, Cell cell) {
    std::uint8_t* p = active_ + (row * kColumns + col) * 2;
    p[0] = cell.ch;
    p[1] = cell.attr;
  }

  BiosDataArea& bios_data_;
  std::vector<std::uint8_t> colour_memory_ = std::vector<std::uint8_t>(kVideoMemoryBytes);
  std::vector<std::uint8_t> mono_memory_ = std::vector<std::uint8_t>(kVideoMemoryBytes);
  VideoMode mode_ = VideoMode::kCO80;
  std::uint8_t* active_ = colour_memory_.data();  // the memory of the current mode
  int rows_ = 25;
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  std::uint16_t cursor_shape_ = kNormalCursor;
  bool blink_ = true;
  std::uint8_t border_ = 0;
  bool video_on_ = true;
  ScreenObserver* observer_ = nullptr;
};

}  // namespace platform
