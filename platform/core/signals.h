// SIGTERM, SIGHUP, SIGINT and SIGUSR1. The handlers only note the signal and
// write to a self-pipe; the door acts on it at delivery points: every wait
// (through this WakeSource) and the cheap check that write paths call.
// A pending SIGTERM, SIGHUP or SIGINT is raised there as SignalExit; SIGUSR1
// asks for a screen snapshot. SIGPIPE and SIGXFSZ are ignored: the write that
// raised them fails with EPIPE or EFBIG and takes its file's error path.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include "platform/core/waiter.h"

namespace platform {

namespace signal_state {
// The pending ending signal while delivery is armed, else 0. Process-wide,
// because the handlers are.
extern std::atomic<int> deliverable;
void raise_deliverable();  // throws SignalExit
}  // namespace signal_state

// Raises SignalExit when an ending signal is pending and delivery is armed:
// one relaxed load when nothing is pending.
inline void deliver_pending_signal() {
  if (signal_state::deliverable.load(std::memory_order_relaxed) != 0)
    signal_state::raise_deliverable();
}

class Signals final : public WakeSource {
 public:
  // Installs the handlers and ignores SIGPIPE and SIGXFSZ (the previous
  // actions come back with the destructor).
  Signals();
  ~Signals() override;
  Signals(const Signals&) = delete;
  Signals& operator=(const Signals&) = delete;

  // Run on the main flow for each SIGUSR1, at the next wait.
  void set_snapshot_handler(std::function<void()> handler) { snapshot_ = std::move(handler); }
  // While disarmed (the exit guard's cleanup), ending signals are not raised.
  void set_armed(bool armed);
  bool armed() const { return armed_; }
  // The ending signal that arrived and was not raised yet, or 0.
  int pending() const;

  void collect_fds(std::vector<pollfd>& fds) override;
  void on_fds(std::span<const pollfd> fds) override;

 private:
  void drain();

  int read_fd_ = -1;
  int write_fd_ = -1;
  int previous_write_fd_ = -1;
  bool armed_ = true;
  std::function<void()> snapshot_;
  struct SavedAction {
    int sig = 0;
    struct sigaction action {};
  };
  std::vector<SavedAction> saved_;
};

}  // namespace platform
