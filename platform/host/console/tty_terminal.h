// The sysop's real terminal: the PC screen drawn on it and the sysop's keys read
// from it in raw mode. It redraws the changed cells before every wait and, while
// output streams, at most about 30 times a second; the screen model only marks
// it dirty. A lone ESC is told from an escape sequence by a short real-time wait.
#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/pc/screen_view.h"
#include "platform/host/console/tty_key_decoder.h"
#include "platform/host/console/tty_screen_renderer.h"
#include "platform/core/waiter.h"

namespace platform {

class TtyTerminal final : public WakeSource, public ScreenObserver {
 public:
  static constexpr std::chrono::milliseconds kEscTimeout{50};
  static constexpr std::chrono::milliseconds kRedrawInterval{33};

  // Takes over the terminal on `in_fd` (raw mode; Ctrl-C is a key, not a signal)
  // and draws on `out_fd`; both usually the controlling tty. Descriptors that are
  // no terminal are read and written as they are. `view` must outlive this object.
  TtyTerminal(ScreenView& view, KeySink& keys, int in_fd, int out_fd,
              KeyFlavour flavour = KeyFlavour::kXterm);
  ~TtyTerminal() override;
  TtyTerminal(const TtyTerminal&) = delete;
  TtyTerminal& operator=(const TtyTerminal&) = delete;

  // Draws what is still pending, then gives the terminal back: modes, colours
  // and cursor as they were, the last screen left above a fresh line. Safe to
  // call more than once; afterwards nothing is drawn or read.
  void restore();
  // False once the terminal's input has ended or it has been given back.
  bool input_open() const { return input_open_ && !restored_; }

  // ScreenObserver
  // Output that streams without a wait for keys is still drawn at the bounded
  // rate: every so many changes the clock is checked.
  void screen_changed() override {
    dirty_ = true;
    if (++changes_since_clock_check_ >= kChangesPerClockCheck) redraw_if_due();
  }
  static constexpr int kChangesPerClockCheck = 256;

  // WakeSource
  void collect_fds(std::vector<pollfd>& fds) override;
  void on_fds(std::span<const pollfd> fds) override;
  std::optional<RealTime> deadline() const override;
  void before_block() override;

 private:
  TerminalSize query_size() const;
  void redraw();
  void redraw_if_due();
  void write_all(std::string_view bytes);
  void read_keys();

  ScreenView& view_;
  KeySink& keys_;
  int in_fd_ = -1;
  int out_fd_ = -1;
  TtyKeyDecoder decoder_;
  TtyScreenRenderer renderer_;
  termios saved_modes_{};
  bool modes_saved_ = false;
  int crash_slot_ = -1;            // the modes and resets a fatal signal puts back
  int resize_pipe_[2] = {-1, -1};  // written by the SIGWINCH handler
  bool input_open_ = true;         // false after end of file or a read error: never poll it again
  bool output_ok_ = true;          // false after a write error: drawing stops
  bool restored_ = false;
  bool dirty_ = true;
  int changes_since_clock_check_ = 0;
  TerminalSize size_{};
  RealTime last_redraw_{};
  RealTime esc_deadline_{};
};

}  // namespace platform
