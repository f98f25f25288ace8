/*
 * Sends on a connected socket without ever blocking, taking as many bytes as fit, and ends the
 * connection on a hang-up.
 */
#include "platform/host/line/socket_endpoint.h"

#include <sys/socket.h>

#include <cerrno>

namespace platform {

LineEndpoint::Io SocketEndpoint::write_parts(const iovec* parts, int count) {
  msghdr message{};
  message.msg_iov = const_cast<iovec*>(parts);
  message.msg_iovlen = static_cast<std::size_t>(count);
  const ssize_t n = ::sendmsg(out_fd(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n > 0) return {IoStatus::kDone, static_cast<std::size_t>(n)};
  // A full send buffer or a signal is no failure: both fall through to the default Io.
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
    return {IoStatus::kFailed, 0};
  return {};
}

bool SocketEndpoint::hang_up() {
  ::shutdown(in_fd(), SHUT_RDWR);
  let_go(true);
  return true;
}

}  // namespace platform
