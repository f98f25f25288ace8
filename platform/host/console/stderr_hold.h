// Lines the door writes to standard error (host setting notices, "listening
// on", a failed screen dump) would land in the middle of the sysop's drawn
// screen when standard error is that same terminal, behind the renderer's
// back. While the screen is drawn they are held in an anonymous file and
// written out once the terminal is given back, below the last screen.
#pragma once

namespace platform {

class StderrHold {
 public:
  // Holds standard error when it is the terminal that `tty_fd` refers to;
  // anything else (a log file, a pipe, another terminal) is left alone.
  explicit StderrHold(int tty_fd);
  ~StderrHold() { release(); }
  StderrHold(const StderrHold&) = delete;
  StderrHold& operator=(const StderrHold&) = delete;

  bool holding() const { return held_fd_ >= 0; }
  // Puts standard error back and writes to it, in order, what was held.
  // Safe to call more than once.
  void release();

 private:
  int saved_fd_ = -1;  // the real standard error while it is held
  int held_fd_ = -1;   // where standard error points meanwhile
};

}  // namespace platform
