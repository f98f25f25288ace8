#include "platform/core/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/core/program_exit.h"

namespace platform {
namespace signal_state {

std::atomic<int> deliverable{0};

namespace {
std::atomic<int> pending{0};     // first ending signal not yet raised
std::atomic<bool> armed{false};  // a Signals object is installed and armed
std::atomic<int> pipe_fd{-1};    // write end of the installed object's self-pipe
}  // namespace

void raise_deliverable() {
  // Cleared in this order, a signal that lands in between is delivered next time.
  deliverable.store(0);
  const int sig = pending.exchange(0);
  if (sig != 0) throw SignalExit{sig};
}

}  // namespace signal_state

namespace {

constexpr int kHandled[] = {SIGTERM, SIGHUP, SIGINT, SIGUSR1};
// A reader that went away or a file at the size limit must not kill the door.
constexpr int kIgnored[] = {SIGPIPE, SIGXFSZ};

void on_signal(int sig) {
  const int saved_errno = errno;
  if (sig != SIGUSR1) {
    int none = 0;
    signal_state::pending.compare_exchange_strong(none, sig);
    if (signal_state::armed.load()) signal_state::deliverable.store(sig);
  }
  const int fd = signal_state::pipe_fd.load();
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved_errno;
}

void set_flags(int fd, int flags) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | flags);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

Signals::Signals() {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error(std::string("signal pipe: ") + std::strerror(errno));
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  set_flags(read_fd_, O_NONBLOCK);
  set_flags(write_fd_, O_NONBLOCK);
  previous_write_fd_ = signal_state::pipe_fd.exchange(write_fd_);
  signal_state::pending.store(0);
  signal_state::deliverable.store(0);
  signal_state::armed.store(true);

  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // Restart interrupted file I/O; poll itself always returns EINTR.
  action.sa_flags = SA_RESTART;
  for (int sig : kHandled) {
    SavedAction saved;
    saved.sig = sig;
    ::sigaction(sig, &action, &saved.action);
    saved_.push_back(saved);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig : kIgnored) {
    SavedAction saved;
    saved.sig = sig;
    ::sigaction(sig, &ignore, &saved.action);
    saved_.push_back(saved);
  }
}

Signals::~Signals() {
  for (const SavedAction& saved : saved_) ::sigaction(saved.sig, &saved.action, nullptr);
  signal_state::armed.store(false);
  signal_state::deliverable.store(0);
  signal_state::pending.store(0);
  signal_state::pipe_fd.store(previous_write_fd_);
  ::close(read_fd_);
  ::close(write_fd_);
}

void Signals::set_armed(bool armed) {
  armed_ = armed;
  signal_state::armed.store(armed);
  signal_state::deliverable.store(armed ? signal_state::pending.load() : 0);
}

int Signals::pending() const { return signal_state::pending.load(); }

void Signals::collect_fds(std::vector<pollfd>& fds) { fds.push_back({read_fd_, POLLIN, 0}); }

void Signals::on_fds(std::span<const pollfd> fds) {
  if (!fds.empty() && (fds[0].revents & POLLIN)) drain();
  deliver_pending_signal();
}

void Signals::drain() {
  unsigned char buf[64];
  bool snapshot = false;
  for (;;) {
    const ssize_t n = ::read(read_fd_, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) snapshot = snapshot || buf[i] == SIGUSR1;
  }
  // Several SIGUSR1 since the last wait make one snapshot.
  if (snapshot && snapshot_) snapshot_();
}

}  // namespace platform
