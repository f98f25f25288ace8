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
  EXPECT_EQ(checks, 3) << "before the first round, after its flush, after its poll";
  EXPECT_EQ(busy.passes, 2) << "one pass up front, one in the round";
  EXPECT_EQ(busy.flushes, 1) << "output is flushed before the blocking poll";
  waiter.wait_until([] { return true; });
  EXPECT_EQ(busy.flushes, 1) << "a condition that already holds blocks nowhere";
  waiter.remove(busy);
}

// A wait for output to leave, which the flush before the poll already did:
// the poll that would follow has nothing to wait for (nothing may arrive).
TEST(WaiterWaitUntil, AConditionTheFlushMetEndsItBeforeThePoll) {
  for (const bool timed : {false, true}) {
    platform::HostClock clock;
    platform::Waiter waiter(clock);
    BusySource busy;
    waiter.add(busy);
    const auto flushed = [&] { return busy.flushes > 0; };
    if (timed) {
      EXPECT_TRUE(waiter.wait_until(flushed, 60'000));
    } else {
      waiter.wait_until(flushed);
    }
    EXPECT_EQ(busy.passes, 1) << "timed " << timed << ": only the pass up front";
    waiter.remove(busy);
  }
}

}  // namespace
