/*
 * Checks the door's clock in its parts: the conversion between calendar dates and a count of
 * milliseconds, the reading of a clock setting with an optional rate, and the clocks built on
 * them. HostClock runs with real time multiplied by its rate; FakeClock stands still until a test
 * advances it, so exact waits are checked there.
 */
#include "platform/core/door_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using platform::FakeClock;
using platform::from_door_ms;
using platform::parse_clock_setting;
using platform::to_door_ms;

// The dates sit at calendar edges: 2000 is a leap year since 400 divides it, 2100 is not.
TEST(DoorClock, CalendarRoundTripsThroughLeapDaysAndCenturies) {
  for (support::DateTime t : {support::DateTime{2000, 2, 29, 23, 59, 59, 999},
                              support::DateTime{1999, 12, 31, 0, 0, 0, 0},
                              support::DateTime{2100, 3, 1, 12, 30, 15, 5},
                              support::DateTime{1980, 1, 1, 0, 0, 0, 0}}) {
    const auto back = from_door_ms(to_door_ms(t));
    EXPECT_EQ(back.year, t.year);
    EXPECT_EQ(back.month, t.month);
    EXPECT_EQ(back.day, t.day);
    EXPECT_EQ(back.hour, t.hour);
    EXPECT_EQ(back.minute, t.minute);
    EXPECT_EQ(back.second, t.second);
    EXPECT_EQ(back.millisecond, t.millisecond);
  }
  // One millisecond before midnight plus one is the next day.
  const auto next = from_door_ms(to_door_ms({2000, 2, 28, 23, 59, 59, 999}) + 1);
  EXPECT_EQ(next.month, 2);
  EXPECT_EQ(next.day, 29);
  EXPECT_EQ(next.hour, 0);
}

TEST(DoorClock, ParsesTheSettingForms) {
  auto a = parse_clock_setting("10:03:30");
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->date_given);
  EXPECT_EQ(a->start->hour, 10);
  EXPECT_EQ(a->start->minute, 3);
  EXPECT_EQ(a->start->second, 30);
  EXPECT_DOUBLE_EQ(a->rate, 1.0);

  auto b = parse_clock_setting("2026-12-22T23:59:00*60");
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->date_given);
  EXPECT_EQ(b->start->year, 2026);
  EXPECT_EQ(b->start->day, 22);
  EXPECT_DOUBLE_EQ(b->rate, 60.0);
  EXPECT_DOUBLE_EQ(parse_clock_setting("00:00:00*0.5")->rate, 0.5);

  // The hour ends at 23 and the minute at 59, a rate must be a plain number above 0, the date must
  // exist, and a blank may not stand for the T.
  for (const char* bad : {"", "10:03", "24:00:00", "10:60:00", "10:00:00*", "10:00:00*0",
                          "10:00:00*-2", "10:00:00*1e3", "2026-02-30T10:00:00", "10:00:00x",
                          "2026-12-22 10:00:00"})
    EXPECT_FALSE(parse_clock_setting(bad)) << bad;
}

TEST(DoorClock, MalformedSettingIsReportedAndIgnored) {
  std::string error;
  auto clock = platform::make_host_clock("soon", &error);
  EXPECT_NE(error.find("DOORKIT_CLOCK"), std::string::npos);
  EXPECT_DOUBLE_EQ(clock.rate(), 1.0);
}

TEST(DoorClock, AcceleratedClockRunsAtItsRate) {
  platform::HostClock clock(to_door_ms({2026, 1, 1, 10, 0, 0, 0}), 1000.0);
  const auto t0 = clock.now_ms();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A sleep may overrun, so the elapsed time has only a lower bound.
  const auto elapsed = clock.now_ms() - t0;
  EXPECT_GE(elapsed, 20 * 1000);  // at least 20 door seconds for 20 real ms
  EXPECT_EQ(clock.real_ms_for(60000), 60);
}

TEST(DoorClock, FakeClockMovesOnlyWhenAdvanced) {
  FakeClock clock({2026, 1, 1, 10, 3, 30, 250});
  EXPECT_EQ(clock.ms_to_next_second(), 750);
  clock.advance_ms(750);
  EXPECT_EQ(clock.now().second, 31);
  // On an exact second the wait is a full 1000, not 0: 250 + 750 has just reached second 31.
  EXPECT_EQ(clock.ms_to_next_second(), 1000);
}
