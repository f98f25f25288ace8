// Descriptors for line tests: socket pairs, and reads with a generous safety
// bound (never a timing assumption: the data is already sent).
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

namespace test_common {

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

// One read of what is there, waiting up to `timeout_ms`, appended to `got`.
// False when nothing came; `closed` becomes true at end of file or an error.
inline bool read_some(int fd, int timeout_ms, std::string& got, bool& closed) {
  if (fd < 0 || closed) return false;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return false;
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n <= 0) {
    closed = true;
    return false;
  }
  got.append(buf, static_cast<std::size_t>(n));
  return true;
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

}  // namespace test_common
