#include "platform/host/console/tty_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/core/crash_restore.h"

namespace platform {
namespace {

// The SIGWINCH handler's end of the resize pipe. One terminal at a time owns
// the signal; another one notices a new size at its next wait instead.
std::atomic<int> g_resize_fd{-1};
struct sigaction g_old_winch {};

extern "C" void on_sigwinch(int) {
  const int saved_errno = errno;
  const int fd = g_resize_fd.load();
  if (fd >= 0) {
    const char b = 'w';
    [[maybe_unused]] const auto n = ::write(fd, &b, 1);  // a full pipe already says "resized"
  }
  errno = saved_errno;
}

}  // namespace

TtyTerminal::TtyTerminal(ScreenView& view, KeySink& keys, int in_fd, int out_fd, KeyFlavour flavour)
    : view_(view), keys_(keys), in_fd_(in_fd), out_fd_(out_fd), decoder_(flavour) {
  if (::tcgetattr(in_fd_, &saved_modes_) == 0) {
    termios raw = saved_modes_;
    ::cfmakeraw(&raw);  // also ISIG off: Ctrl-C and Ctrl-Z are keys
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    modes_saved_ = ::tcsetattr(in_fd_, TCSANOW, &raw) == 0;
  }
  // A crash gets no farewell drawing: plain colours, the cursor shown, and the
  // shell's prompt below the screen.
  const std::string reset =
      "\x1b[0m\x1b[?25h\x1b[" + std::to_string(view_.rows() + 1) + ";1H\r\n";
  crash_slot_ = crash_restore::add(in_fd_, modes_saved_ ? &saved_modes_ : nullptr, out_fd_, reset);
  if (::isatty(out_fd_) && g_resize_fd.load() < 0 &&
      ::pipe2(resize_pipe_, O_CLOEXEC | O_NONBLOCK) == 0) {
    g_resize_fd.store(resize_pipe_[1]);
    struct sigaction sa {};
    sa.sa_handler = on_sigwinch;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGWINCH, &sa, &g_old_winch);
  }
  view_.set_observer(this);
}

TtyTerminal::~TtyTerminal() {
  restore();
  view_.set_observer(nullptr);
}

void TtyTerminal::restore() {
  if (restored_) return;
  if (output_ok_) {
    if (dirty_ || query_size() != size_) redraw();
    write_all(renderer_.farewell(view_));
  }
  restored_ = true;
  if (modes_saved_) ::tcsetattr(in_fd_, TCSANOW, &saved_modes_);
  crash_restore::remove(crash_slot_);
  crash_slot_ = -1;
  if (resize_pipe_[0] >= 0) {
    ::sigaction(SIGWINCH, &g_old_winch, nullptr);
    g_resize_fd.store(-1);
    ::close(resize_pipe_[0]);
    ::close(resize_pipe_[1]);
    resize_pipe_[0] = resize_pipe_[1] = -1;
  }
}

TerminalSize TtyTerminal::query_size() const {
  winsize ws{};
  if (::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    return {ws.ws_col, ws.ws_row};
  // Not a terminal (a pipe or file): take it as exactly the screen's size.
  return {ScreenView::kColumns, view_.rows()};
}

void TtyTerminal::write_all(std::string_view bytes) {
  while (output_ok_ && !bytes.empty()) {
    const ssize_t n = ::write(out_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{out_fd_, POLLOUT, 0};  // a descriptor handed over non-blocking: wait for room
      ::poll(&p, 1, -1);
    } else {
      output_ok_ = false;  // the terminal is gone; the door goes on without it
    }
  }
}

void TtyTerminal::redraw() {
  const TerminalSize size = query_size();
  if (size != size_) {
    // A resized terminal may have reflowed or cut what it showed.
    renderer_.invalidate();
    size_ = size;
  }
  dirty_ = false;
  last_redraw_ = RealTime::clock::now();
  write_all(renderer_.render(view_, size));
}

void TtyTerminal::redraw_if_due() {
  changes_since_clock_check_ = 0;
  if (restored_ || !output_ok_) return;
  if (RealTime::clock::now() >= last_redraw_ + kRedrawInterval) redraw();
}

void TtyTerminal::read_keys() {
  char buf[4096];
  const ssize_t n = ::read(in_fd_, buf, sizeof buf);
  if (n > 0) {
    decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), keys_);
    if (decoder_.pending()) esc_deadline_ = RealTime::clock::now() + kEscTimeout;
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    input_open_ = false;
  }
}

void TtyTerminal::collect_fds(std::vector<pollfd>& fds) {
  if (restored_) return;
  if (input_open_) fds.push_back({in_fd_, POLLIN, 0});
  if (resize_pipe_[0] >= 0) fds.push_back({resize_pipe_[0], POLLIN, 0});
}

void TtyTerminal::on_fds(std::span<const pollfd> fds) {
  if (restored_) return;
  bool resized = false;
  for (const pollfd& f : fds) {
    if (f.fd == resize_pipe_[0] && (f.revents & POLLIN)) {
      char drain[64];
      while (::read(resize_pipe_[0], drain, sizeof drain) > 0) {
      }
      resized = true;
    } else if (f.fd == in_fd_ && input_open_ && f.revents != 0) {
      if (f.revents & POLLIN)
        read_keys();
      else
        input_open_ = false;  // hung up or invalid, with nothing left to read
    }
  }
  const auto now = RealTime::clock::now();
  if (decoder_.pending() && now >= esc_deadline_) decoder_.timeout(keys_);
  if (output_ok_ && (resized || (dirty_ && now >= last_redraw_ + kRedrawInterval))) redraw();
}

std::optional<WakeSource::RealTime> TtyTerminal::deadline() const {
  if (restored_) return std::nullopt;
  std::optional<RealTime> d;
  if (decoder_.pending()) d = esc_deadline_;
  if (dirty_ && output_ok_) {
    const RealTime redraw_at = last_redraw_ + kRedrawInterval;
    if (!d || redraw_at < *d) d = redraw_at;
  }
  return d;
}

void TtyTerminal::before_block() {
  if (restored_ || !output_ok_) return;
  // Also asks for the size: a resize that came without SIGWINCH (another owner
  // of the signal, a terminal that is not our controlling one) is seen here.
  if (dirty_ || query_size() != size_) redraw();
}

}  // namespace platform
