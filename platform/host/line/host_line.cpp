#include "platform/host/line/host_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How often a wait that depends on DCD polls a serial device's modem lines.
constexpr auto kModemWatchPeriod = std::chrono::milliseconds(250);

struct SpeedEntry {
  std::uint32_t bps;
  speed_t speed;
};
// clang-format off
constexpr std::array<SpeedEntry, 18> kSpeeds = {{
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
}};
// clang-format on

speed_t nearest_speed(std::uint32_t bps) {
  const SpeedEntry* best = &kSpeeds.front();
  for (const SpeedEntry& e : kSpeeds) {
    const auto diff = [bps](std::uint32_t v) { return v > bps ? v - bps : bps - v; };
    if (diff(e.bps) < diff(best->bps)) best = &e;
  }
  return best->speed;
}

std::string errno_text(int err) { return std::strerror(err); }

void ignore_sigpipe() {
  // A peer that goes away is a lost carrier, seen as EPIPE: never a signal.
  static const bool done = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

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

int poll_one(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  const int rc = ::poll(&p, 1, timeout_ms);
  return rc > 0 ? p.revents : 0;
}

}  // namespace

HostLine::HostLine(std::string name, LineSetting setting, Waiter& waiter, NoticeSink notices)
    : name_(std::move(name)), setting_(std::move(setting)), waiter_(waiter), notices_(std::move(notices)) {}

HostLine::~HostLine() {
  if (state_ == State::Up) flush_for(kFinalFlushMs);
  release_descriptors();
}

// ---- opening ----

void HostLine::open_now() {
  switch (setting_.form) {
    case LineForm::Descriptor: adopt(setting_.fd, setting_.fd, false); break;
    case LineForm::Stdio: adopt(STDIN_FILENO, STDOUT_FILENO, false); break;
    case LineForm::Device: {
      const int fd = ::open(setting_.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        fail("cannot open " + setting_.path + ": " + errno_text(errno));
        return;
      }
      adopt(fd, fd, true);
      break;
    }
    case LineForm::TcpListen:
      start_listening();
      waiter_.wait_until([this] {
        check_signal();
        return state_ != State::Listening;
      });
      break;
    case LineForm::TcpConnect:
      start_connecting();
      waiter_.wait_until([this] {
        check_signal();
        return state_ != State::Connecting;
      });
      break;
  }
}

void HostLine::fail(const std::string& what) {
  if (notices_) notices_(name_ + ": " + what + " (the line has no carrier)");
  state_ = State::Down;
  update_cached_status();
}

void HostLine::adopt(int in_fd, int out_fd, bool owned) {
  struct stat st {};
  if (::fstat(in_fd, &st) != 0 || (out_fd != in_fd && ::fcntl(out_fd, F_GETFL) < 0)) {
    fail("descriptor " + std::to_string(in_fd) + " is not open");
    return;
  }
  in_fd_ = in_fd;
  out_fd_ = out_fd;
  owned_ = owned;
  if (S_ISSOCK(st.st_mode)) {
    endpoint_ = Endpoint::Socket;
  } else if (setting_.form != LineForm::Stdio && ::isatty(in_fd)) {
    int lines = 0;
    endpoint_ = ::ioctl(in_fd, TIOCMGET, &lines) == 0 ? Endpoint::Serial : Endpoint::Pty;
  } else {
    endpoint_ = Endpoint::Pipe;
  }
  if (endpoint_ != Endpoint::Socket) ignore_sigpipe();
  // Non-blocking so that no read or write can stall the door; inherited
  // descriptors get their flags back when the line is done with them.
  in_flags_ = ::fcntl(in_fd_, F_GETFL);
  ::fcntl(in_fd_, F_SETFL, in_flags_ | O_NONBLOCK);
  if (out_fd_ != in_fd_) {
    out_flags_ = ::fcntl(out_fd_, F_GETFL);
    ::fcntl(out_fd_, F_SETFL, out_flags_ | O_NONBLOCK);
  }
  if (endpoint_ == Endpoint::Serial || endpoint_ == Endpoint::Pty) {
    tty_inherited_ = !owned_ && ::tcgetattr(in_fd_, &inherited_tty_) == 0;
    apply_termios();
  }
  state_ = State::Up;
  dirty_ = true;
  update_cached_status();
  if (setting_.telnet) {
    out_.append(reinterpret_cast<const char*>(TelnetCodec::kOffer.data()), TelnetCodec::kOffer.size());
    flush();  // updates the cached status
  }
}

void HostLine::start_listening() {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(setting_.port);
  const std::string where = host_and_port(setting_.host, setting_.port);
  if (const int rc = ::getaddrinfo(setting_.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    fail("cannot listen on " + where + ": " + ::gai_strerror(rc));
    return;
  }
  int err = 0;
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
    err = errno;
    ::close(fd);
  }
  ::freeaddrinfo(found);
  if (listen_fd_ < 0) {
    fail("cannot listen on " + where + ": " + errno_text(err));
    return;
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  std::uint16_t real_port = setting_.port;
  if (::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
    if (bound.ss_family == AF_INET) {
      real_port = ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    } else if (bound.ss_family == AF_INET6) {
      real_port = ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port);
    }
  }
  state_ = State::Listening;
  update_cached_status();
  if (notices_) notices_("listening on " + host_and_port(setting_.host, real_port));
}

void HostLine::accept_caller() {
  const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;  // the caller gave up before we took it: keep waiting
  ::close(listen_fd_);
  listen_fd_ = -1;
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  adopt(fd, fd, true);
}

void HostLine::start_connecting() {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(setting_.port);
  if (const int rc = ::getaddrinfo(setting_.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    fail("cannot connect to " + host_and_port(setting_.host, setting_.port) + ": " + ::gai_strerror(rc));
    return;
  }
  for (addrinfo* a = found; a; a = a->ai_next) {
    Address address;
    std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
    address.length = a->ai_addrlen;
    address.family = a->ai_family;
    addresses_.push_back(address);
  }
  ::freeaddrinfo(found);
  connect_errno_ = ECONNREFUSED;
  state_ = State::Connecting;
  update_cached_status();
  try_next_address();
}

void HostLine::try_next_address() {
  while (!addresses_.empty()) {
    const Address a = addresses_.front();
    addresses_.erase(addresses_.begin());
    const int fd = ::socket(a.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      connect_errno_ = errno;
      continue;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0) {
      adopt(fd, fd, true);
      return;
    }
    if (errno == EINPROGRESS) {
      connect_fd_ = fd;  // finish_connecting() when it becomes writable
      return;
    }
    connect_errno_ = errno;
    ::close(fd);
  }
  fail("cannot connect to " + host_and_port(setting_.host, setting_.port) + ": " +
       errno_text(connect_errno_));
}

void HostLine::finish_connecting() {
  int err = 0;
  socklen_t length = sizeof err;
  ::getsockopt(connect_fd_, SOL_SOCKET, SO_ERROR, &err, &length);
  const int fd = connect_fd_;
  connect_fd_ = -1;
  if (err == 0) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    adopt(fd, fd, true);
    return;
  }
  connect_errno_ = err;
  ::close(fd);
  try_next_address();
}

void HostLine::apply_termios() {
  termios t{};
  if (::tcgetattr(in_fd_, &t) != 0) return;
  ::cfmakeraw(&t);
  // CLOCAL: the door watches DCD itself; no HUPCL: closing leaves DTR as the door left it.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(HUPCL | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  switch (format_.data_bits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  switch (format_.parity) {
    case Parity::None: break;
    case Parity::Odd: t.c_cflag |= PARENB | PARODD; break;
    case Parity::Even: t.c_cflag |= PARENB; break;
    case Parity::Mark: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case Parity::Space: t.c_cflag |= PARENB | CMSPAR; break;
  }
  if (format_.stop_bits == 2) t.c_cflag |= CSTOPB;
  t.c_cc[VMIN] = 1;  // a non-blocking read without data is EAGAIN, never a 0 that looks like EOF
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, nearest_speed(format_.rate_bps));
  ::cfsetospeed(&t, nearest_speed(format_.rate_bps));
  ::tcsetattr(in_fd_, TCSANOW, &t);
}

// ---- state ----

bool HostLine::carrier() { return modem_status().carrier; }

void HostLine::check_signal() const {
  if (signal_check_) signal_check_();
}

ModemStatus HostLine::modem_status() {
  if (state_ != State::Up) return ModemStatus{.cts = true};
  if (endpoint_ == Endpoint::Serial) {
    int lines = 0;
    if (::ioctl(in_fd_, TIOCMGET, &lines) != 0) return ModemStatus{.cts = true};
    ModemStatus s;
    s.carrier = (lines & TIOCM_CAR) != 0;
    s.dsr = (lines & TIOCM_DSR) != 0;
    s.ring = (lines & TIOCM_RNG) != 0;
    // With no carrier nobody holds the sender off: a CTS poll must not stall.
    s.cts = (lines & TIOCM_CTS) != 0 || !s.carrier;
    return s;
  }
  return ModemStatus{.cts = can_transmit(), .dsr = true, .ring = false, .carrier = true};
}

void HostLine::lose_carrier() {
  state_ = State::Down;
  dirty_ = true;
  out_.clear();  // nobody is there to receive it
  update_cached_status();
}

void HostLine::release_descriptors() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (connect_fd_ >= 0) ::close(connect_fd_);
  listen_fd_ = connect_fd_ = -1;
  if (in_fd_ < 0) return;
  if (owned_) {
    ::close(in_fd_);
  } else {
    restore_inherited();
  }
  in_fd_ = out_fd_ = -1;
}

void HostLine::restore_inherited() {
  // The BBS keeps using these descriptors after the door.
  ::fcntl(in_fd_, F_SETFL, in_flags_);
  if (out_fd_ != in_fd_) ::fcntl(out_fd_, F_SETFL, out_flags_);
  if (tty_inherited_) ::tcsetattr(in_fd_, TCSANOW, &inherited_tty_);
}

// ---- input ----

bool HostLine::read_input() {
  std::array<std::uint8_t, kInputBufferBytes> raw;
  const std::size_t room = input_.room();
  if (room == 0) return false;
  const ssize_t n = ::read(in_fd_, raw.data(), room);
  if (n > 0) {
    take_raw(raw.data(), static_cast<std::size_t>(n));
    dirty_ = true;
  } else if (n == 0) {
    if (endpoint_ != Endpoint::Serial) lose_carrier();  // the other side closed
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    lose_carrier();  // ECONNRESET; EIO from a pty whose other side closed
  }
  return n > 0;
}

void HostLine::take_raw(const std::uint8_t* data, std::size_t size) {
  // Decoding never makes more bytes than it is given, so `room` above holds.
  const std::size_t before = input_.size();
  for (std::size_t i = 0; i < size; ++i) {
    std::optional<std::uint8_t> byte = data[i];
    if (setting_.telnet) byte = telnet_.feed(*byte, out_);
    if (byte && setting_.utf8) byte = utf8_.feed(*byte);
    if (byte) input_.push(*byte);
  }
  update_cached_status();  // telnet answers may have joined the output
  if (input_.size() != before && watcher_) watcher_->input_changed();
}

void HostLine::wait_for_input() {
  watch_modem_ = endpoint_ == Endpoint::Serial;
  waiter_.wait_until([this] {
    check_signal();
    return !input_.empty() || !carrier();
  });
  watch_modem_ = false;
}

// ---- output ----

void HostLine::transmit(std::uint8_t byte) {
  if (state_ != State::Up) return;
  if (setting_.utf8 && byte >= 0x80) {
    std::string glyph;
    support::cp437::append_utf8(glyph, byte);
    for (const char c : glyph) {
      if (setting_.telnet) {
        TelnetCodec::encode(static_cast<std::uint8_t>(c), out_);
      } else {
        out_ += c;
      }
    }
  } else if (setting_.telnet) {
    TelnetCodec::encode(byte, out_);
  } else {
    out_ += static_cast<char>(byte);
  }
  if (pending_output() >= kOutputBufferBytes) {
    flush();
  } else if (status_.output_empty) {
    // Below the limit only "output empty" can have changed (room there was
    // before, and still is), and only with the first byte after a flush.
    update_cached_status();
  }
}

void HostLine::flush() {
  std::size_t done = 0;
  while (state_ == State::Up && done < out_.size()) {
    const char* data = out_.data() + done;
    const std::size_t size = out_.size() - done;
    const ssize_t n = endpoint_ == Endpoint::Socket
                          ? ::send(out_fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT)
                          : ::write(out_fd_, data, size);
    ++write_calls_;
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      break;
    } else {
      lose_carrier();  // EPIPE, ECONNRESET, EIO: the other side is gone
      return;
    }
  }
  out_.erase(0, done);
  update_cached_status();
}

void HostLine::flush_for(int timeout_ms) {
  const auto until = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    flush();
    if (state_ != State::Up || out_.empty()) return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - SteadyClock::now()).count();
    if (left <= 0) return;
    poll_one(out_fd_, POLLOUT, static_cast<int>(left));
  }
}

void HostLine::wait_until_writable(int timeout_ms) {
  if (state_ != State::Up) return;
  if (pending_output() >= kOutputBufferBytes) {
    flush();
    if (state_ == State::Up && pending_output() >= kOutputBufferBytes) {
      if (poll_one(out_fd_, POLLOUT, timeout_ms) != 0) flush();
    }
    return;
  }
  if (endpoint_ == Endpoint::Serial && !modem_status().cts) {
    // Nothing to poll for a modem line: wait the bounded time (a hang-up ends it early).
    poll_one(in_fd_, 0, timeout_ms);
  }
}

void HostLine::wait_for_room() {
  waiter_.wait_until([this] {
    check_signal();
    return can_transmit();
  });
}

void HostLine::drain() {
  waiter_.wait_until([this] {
    check_signal();
    flush();
    return output_empty();
  });
}

// ---- line settings and modem control ----

void HostLine::set_line_format(const LineFormat& format) {
  format_ = format;
  if (state_ == State::Up && (endpoint_ == Endpoint::Serial || endpoint_ == Endpoint::Pty)) {
    apply_termios();
  }
}

void HostLine::set_modem_control(bool dtr, bool rts) {
  const bool dropped = dtr_ && !dtr;
  if (state_ == State::Up && endpoint_ == Endpoint::Serial) {
    if (dropped) flush_for(kFinalFlushMs);
    int set = 0;
    int clear = 0;
    (dtr ? set : clear) |= TIOCM_DTR;
    (rts ? set : clear) |= TIOCM_RTS;
    if (set) ::ioctl(in_fd_, TIOCMBIS, &set);
    if (clear) ::ioctl(in_fd_, TIOCMBIC, &clear);
  } else if (dropped && state_ == State::Up) {
    hang_up();
  }
  dtr_ = dtr;
  rts_ = rts;
}

void HostLine::hang_up() {
  // What the door sent before the drop still reaches the caller, as on a modem.
  flush_for(kFinalFlushMs);
  if (state_ == State::Up && endpoint_ == Endpoint::Socket) {
    // Both ways, so the peer sees it even while the BBS still holds a copy.
    ::shutdown(in_fd_, SHUT_RDWR);
  }
  if (in_fd_ >= 0 && !owned_) restore_inherited();
  retire(in_fd_);
  if (out_fd_ != in_fd_) retire(out_fd_);
  in_fd_ = out_fd_ = -1;
  lose_carrier();
}

// ---- waiting ----

void HostLine::collect_fds(std::vector<pollfd>& fds) {
  switch (state_) {
    case State::Listening: fds.push_back({listen_fd_, POLLIN, 0}); return;
    case State::Connecting: fds.push_back({connect_fd_, POLLOUT, 0}); return;
    case State::Up: break;
    case State::Unopened:
    case State::Down: return;
  }
  // A full input buffer keeps the descriptor out entirely: a hang-up would
  // otherwise report POLLHUP on every pass without anything read.
  const short in_events = input_.full() ? 0 : POLLIN;
  const short out_events = out_.empty() ? 0 : POLLOUT;
  if (in_fd_ == out_fd_) {
    if (in_events | out_events) fds.push_back({in_fd_, static_cast<short>(in_events | out_events), 0});
    return;
  }
  if (in_events) fds.push_back({in_fd_, in_events, 0});
  if (out_events) fds.push_back({out_fd_, out_events, 0});
}

void HostLine::on_fds(std::span<const pollfd> fds) {
  dirty_ = false;
  for (const pollfd& p : fds) {
    if (p.revents == 0) continue;
    if (state_ == State::Listening && p.fd == listen_fd_) {
      accept_caller();
    } else if (state_ == State::Connecting && p.fd == connect_fd_) {
      finish_connecting();
    } else if (state_ == State::Up) {
      const bool trouble = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
      const bool reading = p.fd == in_fd_ && (p.events & POLLIN);
      if (reading) {
        const bool got = read_input();
        // A hang-up with nothing left to read: EOF does not always show as a
        // 0 read (a pty whose other side closed gives EIO, a device POLLHUP).
        if (trouble && !got && state_ == State::Up) lose_carrier();
      }
      if (state_ == State::Up && p.fd == out_fd_ && (p.revents & (POLLOUT | POLLHUP | POLLERR))) flush();
      // Trouble on a descriptor we only write to: nobody reads it any more.
      if (state_ == State::Up && p.fd == out_fd_ && trouble && !reading) lose_carrier();
    }
  }
}

std::optional<WakeSource::RealTime> HostLine::deadline() const {
  if (!watch_modem_) return std::nullopt;
  return SteadyClock::now() + kModemWatchPeriod;
}

void HostLine::before_block() {
  if (state_ == State::Up) flush();
}

}  // namespace platform
