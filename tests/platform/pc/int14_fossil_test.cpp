#include "platform/pc/int14_fossil.h"

#include <gtest/gtest.h>

#include "common/fake_serial_line.h"
#include "platform/core/door_clock.h"
#include "platform/core/waiter.h"
#include "platform/pc/fossil_functions.h"

namespace {

using namespace platform;
using test_common::FakeSerialLine;

// The INT 14h substitute on COM1's in-memory line, on a clock that stands
// still until a wait advances it.
struct FossilRig {
  FossilRig() : fossil({&line}, waiter) {}
  FossilRegs call(std::uint8_t function, std::uint8_t al = 0) {
    FossilRegs regs;
    regs.set_ah(function);
    regs.set_al(al);
    regs.dx = 0;
    fossil.call(regs);
    return regs;
  }
  bool carrier() { return (call(fossil::kStatus).al() & fossil::kCarrier) != 0; }

  FakeSerialLine line;  // outlives the substitute that points at it
  FakeClock clock;
  Waiter waiter{clock};
  Int14Fossil fossil;
};

// A caller who stops reading, or a flush that never ends: each wait gives up,
// after the UART driver's bound or sooner when the kit says the session
// cannot wait; from then on sends and flushes return at once and drop.
TEST(Int14Fossil, HeldSendsAndFlushesEndByTheBoundOrTheKitsCheck) {
  enum class Stall { kNoRoom, kUnsent };
  struct Case {
    const char* what;
    Stall stall;
    std::uint8_t function;
    bool kit_gives_up;
    std::int64_t waited_ms;  // door time the call took
    bool carrier_after;
  };
  // clang-format off
  const Case cases[] = {
      {"send, no room",              Stall::kNoRoom, fossil::kSendByte,    false, kSendHoldBoundMs, false},
      {"flush, output never leaves", Stall::kUnsent, fossil::kFlushOutput, false, kSendHoldBoundMs, false},
      {"send, a sysop key waits",    Stall::kNoRoom, fossil::kSendByte,    true,  0,                true},
      {"flush, a sysop key waits",   Stall::kUnsent, fossil::kFlushOutput, true,  0,                true},
  };
  // clang-format on
  for (const Case& c : cases) {
    FossilRig rig;
    std::int64_t held_since = -1;
    rig.fossil.set_hold_check([&](std::int64_t since) {
      held_since = since;
      return c.kit_gives_up;
    });
    rig.call(fossil::kStatus);  // opens the port
    if (c.stall == Stall::kNoRoom) rig.line.set_room(false);
    if (c.stall == Stall::kUnsent) rig.line.set_unsent(true);
    const std::int64_t start = rig.clock.now_ms();
    rig.call(c.function, 'x');
    EXPECT_EQ(rig.clock.now_ms() - start, c.waited_ms) << c.what;
    EXPECT_EQ(held_since, start) << c.what << ": the kit hears when the hold began";
    EXPECT_TRUE(rig.fossil.stalled(0)) << c.what;
    EXPECT_EQ(rig.carrier(), c.carrier_after) << c.what << ": lost only when the bound ran out";

    const std::int64_t again = rig.clock.now_ms();
    const FossilRegs sent = rig.call(fossil::kSendByte, 'y');
    rig.call(fossil::kFlushOutput);
    EXPECT_EQ(rig.clock.now_ms(), again) << c.what << ": a stalled port waits no more";
    EXPECT_EQ(sent.ah() & (fossil::kOutputRoom | fossil::kOutputEmpty),
              fossil::kOutputRoom | fossil::kOutputEmpty)
        << c.what;
    EXPECT_EQ(rig.line.sent.find('y'), std::string::npos) << c.what << ": dropped";
  }
}

TEST(Int14Fossil, SendsWithRoomGoOutAndAFlushOfAnEmptyLineWaitsNot) {
  FossilRig rig;
  for (const char c : std::string("hello")) rig.call(fossil::kSendByte, static_cast<std::uint8_t>(c));
  const std::int64_t start = rig.clock.now_ms();
  rig.call(fossil::kFlushOutput);
  EXPECT_EQ(rig.clock.now_ms(), start);
  EXPECT_EQ(rig.line.sent, "hello");
  EXPECT_FALSE(rig.fossil.stalled(0));
}

// Rate code 000 names no rate: the line keeps the one it has, also the rate the
// device had when it opened (a serial line or a pty at 38400).
TEST(Int14Fossil, RateCodeZeroKeepsTheRateTheLineOpenedWith) {
  FossilRig rig;
  rig.line.set_format({38400, 8, Parity::None, 1});
  rig.call(fossil::kSetLine, 0x03);  // code 000, 8N1
  ASSERT_FALSE(rig.line.formats.empty());
  EXPECT_EQ(rig.line.formats.back().rate_bps, 38400u);
  rig.call(fossil::kSetLine, 0xE3);  // code 111: 9600
  EXPECT_EQ(rig.line.formats.back().rate_bps, 9600u);
}

}  // namespace
