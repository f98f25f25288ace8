/*
 * Gets one connected TCP socket, by listening for a caller or by trying the addresses of a name in
 * turn. The constructor does the name lookup, which can block, and starts the work; after that
 * collect_fds() names the descriptor to poll and on_fds() takes the next step. Both ways end in
 * connected(), which fills socket_, or with a text in error_. The destructor closes whatever
 * descriptor is still held.
 */
#include "platform/host/line/tcp_connector.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

TcpConnector::TcpConnector(const LineSetting& setting, const NoticeSink& notices)
    : setting_(setting) {
  if (setting_.form == LineForm::TcpListen) {
    start_listening(notices);
  } else {
    start_connecting();
  }
}

TcpConnector::~TcpConnector() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (connect_fd_ >= 0) ::close(connect_fd_);
  if (socket_ >= 0) ::close(socket_);
}

// Leaves -1 behind, so the destructor does not close the descriptor too. done() is false again
// afterwards, so test it before the socket is taken.
int TcpConnector::take_socket() { return std::exchange(socket_, -1); }

void TcpConnector::start_listening(const NoticeSink& notices) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(setting_.port);
  const std::string where = host_and_port(setting_.host, setting_.port);
  if (const int rc = ::getaddrinfo(setting_.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    error_ = "cannot listen on " + where + ": " + ::gai_strerror(rc);
    return;
  }
  int err = 0;
  // The first address that can be bound wins; `err` keeps the reason of the last one that could
  // not.
  for (addrinfo* a = found; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      err = errno;
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 1) == 0) {
      listen_fd_ = fd;
      break;
    }
    // Read before close(), which may change errno.
    err = errno;
    ::close(fd);
  }
  ::freeaddrinfo(found);
  if (listen_fd_ < 0) {
    error_ = "cannot listen on " + where + ": " + std::strerror(err);
    return;
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  // With port 0 the kernel picks a free port, and getsockname() tells which. If that call fails,
  // the notice shows the port as it was set.
  std::uint16_t real_port = setting_.port;
  if (::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
    if (bound.ss_family == AF_INET) {
      real_port = ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    } else if (bound.ss_family == AF_INET6) {
      real_port = ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port);
    }
  }
  if (notices) notices("listening on " + host_and_port(setting_.host, real_port));
}

void TcpConnector::accept_caller() {
  const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;  // the caller gave up before we took it: keep waiting
  ::close(listen_fd_);
  // One caller only: at -1 the listener drops out of collect_fds(), and the destructor does not
  // close it again.
  listen_fd_ = -1;
  connected(fd);
}

void TcpConnector::start_connecting() {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(setting_.port);
  if (const int rc = ::getaddrinfo(setting_.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    error_ = "cannot connect to " + host_and_port(setting_.host, setting_.port) + ": " +
             ::gai_strerror(rc);
    return;
  }
  for (addrinfo* a = found; a; a = a->ai_next) {
    Address address;
    // Copied because the list is freed below, while later addresses may be tried only after
    // several polls.
    std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
    address.length = a->ai_addrlen;
    address.family = a->ai_family;
    addresses_.push_back(address);
  }
  ::freeaddrinfo(found);
  connect_errno_ = ECONNREFUSED;
  try_next_address();
}

// Tries addresses until one connects at once or is under way; error_ is set only when none is
// left.
void TcpConnector::try_next_address() {
  while (!addresses_.empty()) {
    const Address a = addresses_.front();
    // Taken off before the attempt, so a return here from finish_connecting() goes on with the
    // next address.
    addresses_.erase(addresses_.begin());
    const int fd = ::socket(a.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      connect_errno_ = errno;
      continue;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0) {
      connected(fd);
      return;
    }
    if (errno == EINPROGRESS) {
      connect_fd_ = fd;  // finish_connecting() when it becomes writable
      return;
    }
    connect_errno_ = errno;
    ::close(fd);
  }
  error_ = "cannot connect to " + host_and_port(setting_.host, setting_.port) + ": " +
           std::strerror(connect_errno_);
}

// Writable only means that the attempt is over; SO_ERROR tells how it ended, with 0 for connected.
void TcpConnector::finish_connecting() {
  int err = 0;
  socklen_t length = sizeof err;
  ::getsockopt(connect_fd_, SOL_SOCKET, SO_ERROR, &err, &length);
  // Cleared first, since try_next_address() may store the next attempt's descriptor in
  // connect_fd_.
  const int fd = std::exchange(connect_fd_, -1);
  if (err == 0) {
    connected(fd);
    return;
  }
  connect_errno_ = err;
  ::close(fd);
  try_next_address();
}

void TcpConnector::connected(int fd) {
  // Echoes and prompts are small writes that must not wait for more.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  socket_ = fd;
}

void TcpConnector::collect_fds(std::vector<pollfd>& fds) const {
  if (listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
  if (connect_fd_ >= 0) fds.push_back({connect_fd_, POLLOUT, 0});
}

// Entries are matched by descriptor number, so those that belong to neither step are passed over.
void TcpConnector::on_fds(std::span<const pollfd> fds) {
  for (const pollfd& p : fds) {
    if (p.revents == 0) continue;
    if (p.fd == listen_fd_) {
      accept_caller();
    } else if (p.fd == connect_fd_) {
      finish_connecting();
    }
  }
}

}  // namespace platform
