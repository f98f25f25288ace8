// What a front-end (the sysop's terminal, the screen dump) sees of the PC's
// text screen and keyboard. TextScreen implements it; front-ends only read
// the screen and push keys, so they plug in without touching the model.
#pragma once

#include <cstdint>

namespace platform {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  // Called after every change of what ScreenView reports; must stay cheap.
  virtual void screen_changed() = 0;
};

class ScreenView {
 public:
  static constexpr int kColumns = 80;
  virtual ~ScreenView() = default;
  virtual int rows() const = 0;                        // 25 or 50
  virtual Cell cell(int row, int col) const = 0;       // 0-based screen coordinates
  virtual int cursor_row() const = 0;                  // 0-based screen coordinates
  virtual int cursor_col() const = 0;
  virtual bool cursor_visible() const = 0;
  virtual bool blink_enabled() const = 0;              // attribute bit 7: blink, else bright background
  virtual std::uint8_t border() const = 0;             // overscan colour 0..255 (low 4 bits shown)
  virtual bool video_on() const = 0;
  virtual bool monochrome() const = 0;
  virtual std::uint8_t keyboard_flags() const = 0;     // BIOS byte 0040:0017 (lock key bits)
  virtual void set_observer(ScreenObserver* observer) = 0;
};

// A keystroke as the PC keyboard BIOS buffers it: ASCII code and scan code.
// An extended key has ASCII 0; ReadKey then yields 0 and the scan code.
struct Keystroke {
  std::uint8_t ascii = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void push_key(Keystroke key) = 0;
};

}  // namespace platform
