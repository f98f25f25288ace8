#include "platform/host/line/terminal_modes.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/crash_restore.h"

namespace platform {

TerminalModes::TerminalModes(int fd) : fd_(fd) {
  if (::isatty(fd_) != 1 || ::tcgetattr(fd_, &modes_) != 0) return;
  saved_ = true;
  // Without room in the crash handler the normal ends still put them back.
  crash_slot_ = crash_restore::add(fd_, &modes_, fd_, {});
}

TerminalModes::~TerminalModes() {
  restore();
}

void TerminalModes::restore() {
  if (!saved_) return;
  saved_ = false;
  ::tcsetattr(fd_, TCSANOW, &modes_);
  crash_restore::remove(crash_slot_);
  crash_slot_ = -1;
}

void make_raw_keeping_format(termios& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | IXANY);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;  // a non-blocking read without data is EAGAIN, never a 0 that looks like EOF
  t.c_cc[VTIME] = 0;
}

bool same_file(int a, int b) {
  if (a == b) return true;
  struct stat sa {};
  struct stat sb {};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace platform
