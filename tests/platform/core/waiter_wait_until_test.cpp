#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/core/door_clock.h"
#include "platform/core/waiter.h"

namespace {

using platform::WakeSource;

// Always has something untaken, and a readable pipe so polls never block.
struct BusySource final : WakeSource {
  BusySource() {
    if (::pipe(fds) == 0) (void)!::write(fds[1], "x", 1);
  }
  ~BusySource() override {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void collect_fds(std::vector<pollfd>& out) override { out.push_back({fds[0], POLLIN, 0}); }
  void on_fds(std::span<const pollfd>) override { ++passes; }
  bool ready() const override { return true; }
  void before_block() override { ++flushes; }
  int fds[2] = {-1, -1};
  int passes = 0;
  int flushes = 0;
};

TEST(WaiterWaitUntil, AReadySourceDoesNotEndItOnlyTheConditionDoes) {
  platform::FakeClock clock;
  platform::Waiter waiter(clock);
  BusySource busy;
  waiter.add(busy);
  int checks = 0;
  waiter.wait_until([&] { return ++checks == 3; });
  EXPECT_EQ(checks, 3);
  EXPECT_EQ(busy.passes, 3) << "one pass up front, one per round";
  EXPECT_EQ(busy.flushes, 2) << "output is flushed before each blocking poll";
  waiter.wait_until([] { return true; });
  EXPECT_EQ(busy.flushes, 2) << "a condition that already holds blocks nowhere";
  waiter.remove(busy);
}

}  // namespace
