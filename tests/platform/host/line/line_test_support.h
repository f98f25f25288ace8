// Descriptors for host-line tests: socket pairs, ptys, and reads with a
// generous safety bound (never a timing assumption: the data is already sent).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/door_clock.h"
#include "platform/host/line/host_line.h"
#include "platform/host/line/line_setting.h"
#include "platform/core/waiter.h"

namespace platform::testing {

inline constexpr int kSafetyMs = 5000;

struct Fd {
  explicit Fd(int descriptor = -1) : fd(descriptor) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fd = -1;
};

struct SocketPair {
  SocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      door.fd = fds[0];
      peer.fd = fds[1];
    }
  }
  Fd door;
  Fd peer;
};

// The master side of a new pty; `slave_path` names the side the door opens.
struct Pty {
  Pty() {
    master.fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master.fd >= 0 && ::grantpt(master.fd) == 0 && ::unlockpt(master.fd) == 0) {
      slave_path = ::ptsname(master.fd);
    }
  }
  Fd master;
  std::string slave_path;
};

inline void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads until `count` bytes came, end of file, or the safety bound.
inline std::string read_bytes(int fd, std::size_t count) {
  std::string got;
  while (got.size() < count) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kSafetyMs) <= 0) break;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, count - got.size()));
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// True when the next read gives end of file (or an error such as a pty's EIO).
inline bool sees_end(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, kSafetyMs) <= 0) return false;
  char c;
  return ::read(fd, &c, 1) <= 0;
}

// Nothing to read right now.
inline bool nothing_waiting(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

inline std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (const int b : list) s += static_cast<char>(b);
  return s;
}

// One HostLine on a Waiter with a real clock (so waits call before_block).
struct LineRig {
  explicit LineRig(const std::string& value) {
    std::string error;
    auto setting = parse_line_setting(value, error);
    if (setting) {
      line = std::make_unique<HostLine>("DOORKIT_COM1", *setting, waiter,
                                        [this](std::string_view l) {
                                          notices.emplace_back(l);
                                          if (on_notice) on_notice(notices.back());
                                        });
      waiter.add(*line);
    }
  }
  ~LineRig() {
    if (line) waiter.remove(*line);
  }
  // Services the line, then a wait that ends at once: with nothing new to
  // report it flushes the line before it would block.
  void pass() {
    waiter.poll_now();
    waiter.wait(0);
  }
  std::string take_all() {
    std::string s;
    while (auto b = line->receive()) s += static_cast<char>(*b);
    return s;
  }
  void send(std::string_view s) {
    for (const char c : s) line->transmit(static_cast<std::uint8_t>(c));
  }

  HostClock clock;
  Waiter waiter{clock};
  std::vector<std::string> notices;
  std::function<void(const std::string&)> on_notice;  // runs inside the line's call
  std::unique_ptr<HostLine> line;
};

}  // namespace platform::testing
