#include "platform/pc/text_screen.h"

#include <algorithm>

namespace platform {

TextScreen::TextScreen(BiosDataArea& bios_data) : bios_data_(bios_data) {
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
  active_ = video_memory(active_segment());
  rows_ = font_8x8 ? 50 : 25;
  std::uint8_t* mem = active();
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
  std::uint8_t* mem = active();
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      std::uint8_t* p = mem + (r * kColumns + c) * 2;
      p[0] = cell.ch;
      p[1] = cell.attr;
    }
  }
  changed();
}

void TextScreen::fill_from_cursor(int count, Cell cell) {
  const int start = cursor_row_ * kColumns + cursor_col_;
  const int end = std::min(rows_ * kColumns, start + std::max(count, 0));
  std::uint8_t* p = active_ + start * 2;
  for (int i = start; i < end; ++i) {
    *p++ = cell.ch;
    *p++ = cell.attr;
  }
  changed();
}

void TextScreen::scroll_up(int top, int left, int bottom, int right, std::uint8_t attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, rows_ - 1);
  right = std::min(right, kColumns - 1);
  if (top > bottom || left > right) return;
  std::uint8_t* mem = active();
  const std::size_t width_bytes = static_cast<std::size_t>(right - left + 1) * 2;
  for (int r = top; r < bottom; ++r) {
    std::copy_n(mem + ((r + 1) * kColumns + left) * 2, width_bytes, mem + (r * kColumns + left) * 2);
  }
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
