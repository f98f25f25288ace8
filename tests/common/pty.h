// A pseudo-terminal for the terminal tests: the test holds the master side
// and plays the terminal emulator; the slave side is open for the code under
// test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace test_common {

class Pty {
 public:
  static constexpr auto kPatience = std::chrono::seconds(10);

  explicit Pty(int columns = 80, int rows = 25) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(slave, 0);
    resize(columns, rows);
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  void resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    EXPECT_EQ(::ioctl(master, TIOCSWINSZ, &ws), 0);
  }
  // Keys typed at the terminal.
  void type(std::string_view bytes) {
    EXPECT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  // Reads what reaches the terminal into `output` until `done` holds for all
  // of it; false when the patience runs out or the input ends first.
  bool read_until(const std::function<bool(const std::string&)>& done) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!done(output)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return false;
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[8192];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) return false;
      output.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  bool read_until_text(std::string_view text) {
    return read_until([&](const std::string& s) { return s.find(text) != std::string::npos; });
  }
  // What has reached the terminal once it ends with `last` (the line
  // discipline turns LF into CR LF), or all of it when the patience runs out.
  std::string read_through(std::string_view last) {
    read_until([&](const std::string& s) { return s.ends_with(last); });
    return output;
  }

  int master = -1;
  int slave = -1;
  std::string output;  // everything read from the master side so far
};

}  // namespace test_common
