#include "platform/host/line/line_endpoint.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/host/line/socket_endpoint.h"
#include "platform/host/line/stream_endpoint.h"
#include "platform/host/line/terminal_endpoint.h"

namespace platform {

namespace {

// Gives a descriptor up. Standard ones are pointed at /dev/null instead, so
// their numbers are not handed out again to files the door opens later.
void retire(int fd) {
  if (fd < 0) return;
  if (fd <= STDERR_FILENO) {
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd >= 0) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
      return;
    }
  }
  ::close(fd);
}

LineEndpoint::Io io_result(ssize_t n, bool zero_is_end) {
  if (n > 0) return {LineEndpoint::IoStatus::kDone, static_cast<std::size_t>(n)};
  if (n == 0) return {zero_is_end ? LineEndpoint::IoStatus::kEnd : LineEndpoint::IoStatus::kWouldBlock, 0};
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {};
  // EPIPE, ECONNRESET; EIO from a pty whose other side closed.
  return {LineEndpoint::IoStatus::kFailed, 0};
}

}  // namespace

LineEndpoint::LineEndpoint(int in_fd, int out_fd, bool owned)
    : in_fd_(in_fd), out_fd_(out_fd), owned_(owned) {
  // Non-blocking so that no read or write can stall the door.
  in_flags_ = ::fcntl(in_fd_, F_GETFL);
  ::fcntl(in_fd_, F_SETFL, in_flags_ | O_NONBLOCK);
  if (out_fd_ != in_fd_) {
    out_flags_ = ::fcntl(out_fd_, F_GETFL);
    ::fcntl(out_fd_, F_SETFL, out_flags_ | O_NONBLOCK);
  }
}

LineEndpoint::~LineEndpoint() { let_go(false); }

void LineEndpoint::let_go(bool hang_up) {
  if (in_fd_ < 0) return;
  if (!owned_) {
    // The BBS keeps using these descriptors after the door.
    ::fcntl(in_fd_, F_SETFL, in_flags_);
    if (out_fd_ != in_fd_) ::fcntl(out_fd_, F_SETFL, out_flags_);
    restore_more();
  }
  if (owned_ || hang_up) {
    retire(in_fd_);
    if (out_fd_ != in_fd_) retire(out_fd_);
  }
  in_fd_ = out_fd_ = -1;
}

LineEndpoint::Io LineEndpoint::read(std::uint8_t* data, std::size_t size) {
  return io_result(::read(in_fd_, data, size), zero_read_is_end());
}

LineEndpoint::Io LineEndpoint::write_parts(const iovec* parts, int count) {
  return io_result(::writev(out_fd_, parts, count), false);
}

std::unique_ptr<LineEndpoint> make_endpoint(int in_fd, int out_fd, bool owned, bool stdio,
                                            std::string& error) {
  struct stat st {};
  if (::fstat(in_fd, &st) != 0 || (out_fd != in_fd && ::fcntl(out_fd, F_GETFL) < 0)) {
    error = "descriptor " + std::to_string(in_fd) + " is not open";
    return nullptr;
  }
  if (S_ISSOCK(st.st_mode)) return std::make_unique<SocketEndpoint>(in_fd, out_fd, owned);
  // A peer that goes away is a lost carrier, seen as EPIPE: never a signal.
  static const bool sigpipe_ignored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)sigpipe_ignored;
  if (!stdio && ::isatty(in_fd)) return std::make_unique<TerminalEndpoint>(in_fd, owned);
  return std::make_unique<StreamEndpoint>(in_fd, out_fd, owned, stdio);
}

}  // namespace platform
