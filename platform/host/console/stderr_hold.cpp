#include "platform/host/console/stderr_hold.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

namespace platform {
namespace {

// A descriptor opened on /dev/tty shows that device, not the terminal behind
// it; both sides being the session's controlling terminal says they are one.
bool same_terminal(int a, int b) {
  if (!::isatty(a) || !::isatty(b)) return false;
  const pid_t session = ::getsid(0);
  if (session > 0 && ::tcgetsid(a) == session && ::tcgetsid(b) == session) return true;
  struct stat sa {};
  struct stat sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
         S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // standard error is gone: nobody to tell
    }
  }
}

// What went out through the C and C++ streams must be in the file before
// the descriptors change.
void flush_streams() {
  std::cerr.flush();
  std::clog.flush();
  std::fflush(stderr);
}

}  // namespace

StderrHold::StderrHold(int tty_fd) {
  if (!same_terminal(STDERR_FILENO, tty_fd)) return;
  const int held = ::memfd_create("doorkit-stderr", MFD_CLOEXEC);
  if (held < 0) return;  // no way to hold: the lines go out as they come
  const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  flush_streams();
  if (saved < 0 || ::dup2(held, STDERR_FILENO) < 0) {
    if (saved >= 0) ::close(saved);
    ::close(held);
    return;
  }
  saved_fd_ = saved;
  held_fd_ = held;
}

void StderrHold::release() {
  if (held_fd_ < 0) return;
  flush_streams();
  ::dup2(saved_fd_, STDERR_FILENO);
  ::close(saved_fd_);
  saved_fd_ = -1;
  char buf[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(held_fd_, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    write_all(STDERR_FILENO, buf, static_cast<std::size_t>(n));
    at += n;
  }
  ::close(held_fd_);
  held_fd_ = -1;
}

}  // namespace platform
