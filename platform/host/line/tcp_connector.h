// The ways a line gets a socket of its own: tcp-listen (a listener that
// prints "listening on ADDR:PORT" with the real port and takes one caller)
// and tcp (a connection out, each address of the name in turn). A source of
// the Waiter's passes while it works; the line waits until done().
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <span>
#include <string>
#include <vector>

#include "platform/core/notice_sink.h"
#include "platform/host/line/line_setting.h"

namespace platform {

class TcpConnector {
 public:
  // Starts listening or connecting for `setting` (TcpListen or TcpConnect).
  TcpConnector(const LineSetting& setting, const NoticeSink& notices);
  TcpConnector(const TcpConnector&) = delete;
  TcpConnector& operator=(const TcpConnector&) = delete;
  ~TcpConnector();

  // A caller is connected (socket()) or it failed (error()).
  bool done() const { return socket_ >= 0 || !error_.empty(); }
  // The connected socket, handed over: the caller closes it.
  int take_socket();
  const std::string& error() const { return error_; }

  void collect_fds(std::vector<pollfd>& fds) const;
  void on_fds(std::span<const pollfd> fds);

 private:
  struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = 0;
  };

  void start_listening(const NoticeSink& notices);
  void accept_caller();
  void start_connecting();
  void try_next_address();
  void finish_connecting();
  void connected(int fd);

  LineSetting setting_;
  int listen_fd_ = -1;
  int connect_fd_ = -1;
  int socket_ = -1;
  std::vector<Address> addresses_;  // connect candidates still to try
  int connect_errno_ = 0;
  std::string error_;
};

}  // namespace platform
