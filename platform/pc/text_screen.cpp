/*
 * Edits the 80-column text screen in place, as pairs of a character byte and an attribute byte.
 * `active_` points at the colour or the monochrome memory of the current mode, and set_mode() is
 * what moves it; the fills and the scroll work through that pointer. Coordinates are clipped to
 * the visible rows and columns before an address is formed from them. An operation that alters the
 * screen or a setting ends in changed(), so the observer finds it complete.
 */
#include "platform/pc/text_screen.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform {
namespace {

// `count` cells from `p` on, all `cell`, four cells to a store and sixteen
// to a step (a blank row is a few steps).
void fill_cells(std::uint8_t* p, std::size_t count, Cell cell) {
  // The two bytes of a cell as memory holds them, whatever the host's byte order.
  const std::uint16_t pair = std::endian::native == std::endian::little
                                 ? static_cast<std::uint16_t>(cell.ch | cell.attr << 8)
                                 : static_cast<std::uint16_t>(cell.ch << 8 | cell.attr);
  // The multiplication copies the pair into four 16-bit lanes: 0720h becomes 0720072007200720h.
  const std::uint64_t four = pair * 0x0001000100010001ull;
  std::uint8_t* const end = p + count * 2;
  for (; end - p >= 32; p += 32) {
    std::memcpy(p, &four, sizeof four);
    std::memcpy(p + 8, &four, sizeof four);
    std::memcpy(p + 16, &four, sizeof four);
    std::memcpy(p + 24, &four, sizeof four);
  }
  for (; end - p >= 8; p += 8) std::memcpy(p, &four, sizeof four);
  // At most three cells are left: a count of 23 is 46 bytes, one step of 32, one of 8 and three
  // pairs. The length is even, so `p` meets `end` exactly.
  for (; p != end; p += 2) std::memcpy(p, &pair, sizeof pair);
}

}  // namespace

TextScreen::TextScreen(BiosDataArea& bios_data) : bios_data_(bios_data) {
  // keyboard_flags() reads straight from the BIOS data, so a change there has to be passed on to
  // the screen's observer from here.
  bios_data_.set_on_change([this](std::uint8_t offset) {
    if (offset == BiosDataArea::kKeyboardFlags) changed();
  });
  set_mode(VideoMode::kCO80, false);
}

std::uint8_t* TextScreen::video_memory(std::uint16_t segment) {
  if (segment == kColourSegment) return colour_memory_.data();
  if (segment == kMonoSegment) return mono_memory_.data();
  return nullptr;
}

const std::uint8_t* TextScreen::video_memory(std::uint16_t segment) const {
  return const_cast<TextScreen*>(this)->video_memory(segment);
}

std::uint16_t TextScreen::active_segment() const {
  return mode_ == VideoMode::kMono ? kMonoSegment : kColourSegment;
}

void TextScreen::set_mode(VideoMode mode, bool font_8x8) {
  mode_ = mode;
  // active_segment() looks at `mode_`, so the mode must be stored first.
  active_ = video_memory(active_segment());
  rows_ = font_8x8 ? 50 : 25;
  std::uint8_t* mem = active();
  // The whole 32 KiB is cleared, beyond the 4000 bytes that 25 rows show. The other adapter's
  // memory keeps its contents.
  for (std::size_t i = 0; i < kVideoMemoryBytes; i += 2) {
    mem[i] = kBlank;
    mem[i + 1] = kNormalAttr;
  }
  cursor_row_ = 0;
  cursor_col_ = 0;
  cursor_shape_ = kNormalCursor;
  blink_ = true;
  border_ = 0;
  video_on_ = true;
  changed();
}

void TextScreen::fill(int top, int left, int bottom, int right, Cell cell) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, rows_ - 1);
  right = std::min(right, kColumns - 1);
  // An inverted column range would turn into a huge unsigned count; an inverted row range just
  // ends the loop at once.
  if (left <= right) {
    for (int r = top; r <= bottom; ++r)
      fill_cells(active() + (r * kColumns + left) * 2, static_cast<std::size_t>(right - left + 1), cell);
  }
  changed();
}

void TextScreen::fill_from_cursor(int count, Cell cell) {
  const int start = cursor_row_ * kColumns + cursor_col_;
  // With 25 rows, a cursor at row 24, column 70 starts at cell 1990, so a count of 20 is cut to
  // the 10 cells before 2000. A negative count fills nothing.
  const int end = std::min(rows_ * kColumns, start + std::max(count, 0));
  if (end > start) fill_cells(active_ + start * 2, static_cast<std::size_t>(end - start), cell);
  changed();
}

void TextScreen::scroll_up(int top, int left, int bottom, int right, std::uint8_t attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, rows_ - 1);
  right = std::min(right, kColumns - 1);
  if (top > bottom || left > right) return;
  std::uint8_t* mem = active();
  if (left == 0 && right == kColumns - 1) {
    // Whole rows lie next to each other in memory: one move for all of them.
    std::memmove(mem + top * kColumns * 2, mem + (top + 1) * kColumns * 2,
                 static_cast<std::size_t>(bottom - top) * kColumns * 2);
  } else {
    const std::size_t width_bytes = static_cast<std::size_t>(right - left + 1) * 2;
    // Going downwards, each row is copied up before the next copy overwrites it.
    for (int r = top; r < bottom; ++r) {
      std::copy_n(mem + ((r + 1) * kColumns + left) * 2, width_bytes,
                  mem + (r * kColumns + left) * 2);
    }
  }
  // A rectangle of one row moves nothing and is only blanked. This call also notifies the observer
  // for the scroll.
  fill(bottom, left, bottom, right, Cell{kBlank, attr});
}

void TextScreen::set_cursor_shape(std::uint16_t cx) {
  cursor_shape_ = cx;
  changed();
}

void TextScreen::set_blink(bool blink) {
  blink_ = blink;
  changed();
}

void TextScreen::set_border(std::uint8_t colour) {
  border_ = colour;
  changed();
}

void TextScreen::set_video_on(bool on) {
  video_on_ = on;
  changed();
}

}  // namespace platform
