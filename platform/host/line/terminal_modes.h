// A terminal the line borrows (an inherited tty, or standard input and output
// under a pty): its settings as the line found them, put back when the line
// lets it go and, should the process die of a signal it cannot survive, by the
// crash handler (platform/core/crash_restore.h).
#pragma once

#include <termios.h>

namespace platform {

class TerminalModes {
 public:
  // Saves `fd`'s settings when it is a terminal.
  explicit TerminalModes(int fd);
  // Puts them back (restore()).
  ~TerminalModes();
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  int fd() const { return fd_; }
  // False when `fd` is no terminal: nothing is ever put back then.
  bool saved() const { return saved_; }
  const termios& modes() const { return modes_; }
  // Puts the settings back, once; later calls do nothing.
  void restore();

 private:
  int fd_;
  bool saved_ = false;
  termios modes_{};
  int crash_slot_ = -1;
};

// `t` made raw for a caller on a terminal the door does not program: no echo,
// no line editing, no signal or flow-control keys, CR and LF left as they come
// in and go out; the character format (rate, size, parity) stays as it is.
void make_raw_keeping_format(termios& t);

// True when `a` and `b` are the same terminal (or the same open file).
bool same_file(int a, int b);

}  // namespace platform
