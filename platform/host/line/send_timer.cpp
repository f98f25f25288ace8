#include "platform/host/line/send_timer.h"

#include <pthread.h>
#include <signal.h>

namespace platform {

SendTimer::~SendTimer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void SendTimer::run() {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (running_) return;
    running_ = true;
    // Between a pause and a run within one tick the thread is still in its
    // timed sleep and ticks on by itself: a wake-up there is a futex call for
    // nothing, once per wait of the door.
    wake = parked_;
    if (!thread_.joinable()) {
      // Signals stay with the door's own flow, whose handlers expect it.
      sigset_t all;
      sigset_t before;
      sigfillset(&all);
      pthread_sigmask(SIG_SETMASK, &all, &before);
      thread_ = std::thread([this] { loop(); });
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
  }
  if (wake) wake_.notify_one();
}

void SendTimer::pause() {
  std::lock_guard lock(mutex_);
  running_ = false;
}

void SendTimer::loop() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (!running_) {
      parked_ = true;
      wake_.wait(lock, [this] { return running_ || stop_; });
      parked_ = false;
      continue;
    }
    wake_.wait_for(lock, kTick, [this] { return stop_; });
    if (stop_ || !running_) continue;
    lock.unlock();
    tick_();
    lock.lock();
  }
}

}  // namespace platform
