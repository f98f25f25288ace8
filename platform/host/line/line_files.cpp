#include "platform/host/line/line_files.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>

#include "platform/host/line/terminal_modes.h"

namespace platform {

namespace {

constexpr const char kControllingTerminalPath[] = "/dev/tty";

std::optional<dev_t> terminal_device(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
  return st.st_rdev;
}

// The descriptors of a line that has them now (not tcp, not a path).
std::array<int, 2> line_descriptors(const LineSetting& setting) {
  switch (setting.form) {
    case LineForm::Stdio:
      return {STDIN_FILENO, STDOUT_FILENO};
    case LineForm::Descriptor:
      return {setting.fd, setting.fd};
    default:
      return {-1, -1};
  }
}

// The terminal device a path names, without opening it (opening a serial
// port would raise its DTR).
std::optional<dev_t> device_of_path(const std::string& path) {
  if (path == kControllingTerminalPath) return controlling_terminal();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
  return st.st_rdev;
}

}  // namespace

std::optional<dev_t> controlling_terminal() {
#ifdef TIOCGDEV
  const int tty = ::open(kControllingTerminalPath, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (tty >= 0) {
    unsigned int encoded = 0;
    const bool got = ::ioctl(tty, TIOCGDEV, &encoded) == 0;
    ::close(tty);
    // The kernel's 32-bit form: minor in bits 0-7 and 20-31, major in 8-19.
    if (got)
      return makedev((encoded >> 8) & 0xFFFu, (encoded & 0xFFu) | ((encoded >> 12) & 0xFFF00u));
  }
#endif
  // A standard descriptor on the terminal whose session is ours.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::isatty(fd) == 1 && ::tcgetsid(fd) == ::getsid(0)) return terminal_device(fd);
  }
  return std::nullopt;
}

bool line_on_terminal(const LineSetting& setting, dev_t terminal) {
  if (setting.form == LineForm::Device) return device_of_path(setting.path) == terminal;
  for (const int fd : line_descriptors(setting)) {
    if (fd >= 0 && terminal_device(fd) == terminal) return true;
  }
  return false;
}

bool line_shares_file(const LineSetting& setting, int fd) {
  if (setting.form == LineForm::Device) {
    const auto device = device_of_path(setting.path);
    return device && terminal_device(fd) == device;
  }
  for (const int line_fd : line_descriptors(setting)) {
    if (line_fd >= 0 && ::fcntl(line_fd, F_GETFD) >= 0 && same_file(line_fd, fd)) return true;
  }
  return false;
}

}  // namespace platform
