// The one thread of a host line: while the door runs between two waits, it
// calls `tick` every kTick, so output the door wrote and then stopped writing
// (a scan, a long computation, a file read) leaves without the door's help.
// It sleeps, without waking, while the door waits (the line flushes before
// every wait and writes when its descriptor is writable) and until the first
// run(). `tick` runs on the thread, never inside run() or pause().
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class SendTimer {
 public:
  static constexpr auto kTick = std::chrono::milliseconds(4);

  explicit SendTimer(std::function<void()> tick) : tick_(std::move(tick)) {}
  SendTimer(const SendTimer&) = delete;
  SendTimer& operator=(const SendTimer&) = delete;
  ~SendTimer();

  // The door runs on: tick from now on (the thread starts at the first call).
  void run();
  // The door waits: no ticks until the next run().
  void pause();

 private:
  void loop();

  std::function<void()> tick_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = false;
  bool stop_ = false;
  bool parked_ = false;  // the thread waits for run(), untimed
  std::thread thread_;
};

}  // namespace platform
