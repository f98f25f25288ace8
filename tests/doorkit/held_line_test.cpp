// The door and a caller's line that misbehaves or is quick: type-ahead that
// arrives while the door still has output, a caller who stops reading or
// holds XOFF, a sysop's exit while output waits. All on the in-memory line,
// with the UART node's chip or the INT 14h substitute in front of it, on the
// fake clock: the clock shows how long the door waited.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/fake_serial_line.h"
#include "doorkit/key_input.h"
#include "doorkit/output.h"
#include "doorkit/watchdog.h"
#include "platform/pc/int14_fossil.h"
#include "session_rig.h"

namespace {

using session_test::kUartNode;
using session_test::SessionRig;

constexpr char kFossilNode[] = "Baud = 38400\nCommDriver = 1\nComPort = 1\nModemHangupString = \"ATH0\"\n";

constexpr std::uint8_t kAltX = 0x2D;  // its scan code

enum class Node { kUart, kFossil };

// A session whose caller's line is the rig's in-memory line, through the
// node's own driver: the chip of COM1, or the substitute on the same line.
struct HeldLineRig {
  explicit HeldLineRig(Node node) : rig(node == Node::kUart ? kUartNode : kFossilNode) {
    if (node == Node::kFossil) {
      fossil = std::make_unique<platform::Int14Fossil>(
          std::array<platform::SerialBackend*, 8>{&rig.line}, rig.machine().waiter());
      rig.kit().comm.fossil.int14 = [this](platform::FossilRegs& regs) { fossil->call(regs); };
    }
  }
  ~HeldLineRig() { rig.kit().comm.fossil.int14 = nullptr; }
  // The kit installs its hold check on the machine's own substitute.
  void share_hold_check() {
    if (fossil) fossil->set_hold_check([this](std::int64_t since) {
      return doorkit::SendHoldEnds(rig.kit(), since);
    });
  }

  SessionRig rig;
  std::unique_ptr<platform::Int14Fossil> fossil;
};

const char* name(Node node) { return node == Node::kUart ? "UART" : "FOSSIL"; }

// A byte the line holds is seen by the very next wait: no door time passes
// between the caller's keys and GetKey's answers, whatever the door had sent.
TEST(HeldLine, TypeAheadIsTakenByTheNextWaitWithoutTheClockMoving) {
  for (const Node node : {Node::kUart, Node::kFossil}) {
    HeldLineRig h(node);
    std::string got;
    std::int64_t waited = -1;
    h.rig.door([&] {
      doorkit::DoorWrite(h.rig.kit(), support::ShortString("Your choice? "));
      h.rig.line.set_unsent(true);  // the prompt is still on its way
      h.rig.line.arrive("abc");
      const std::int64_t start = h.rig.clock().now_ms();
      for (int i = 0; i < 3; ++i) got += doorkit::GetKey(h.rig.kit());
      waited = h.rig.clock().now_ms() - start;
      h.rig.line.set_unsent(false);
    });
    EXPECT_EQ(got, "abc") << name(node);
    EXPECT_EQ(waited, 0) << name(node) << ": every key seen by the wait it arrived before";
  }
}

// A caller who stops reading: the send gives up after the drivers' bound and
// the door ends with "Lost carrier", on either node kind.
TEST(HeldLine, ACallerWhoStopsReadingEndsTheDoorWithLostCarrierWithinTheBound) {
  for (const Node node : {Node::kUart, Node::kFossil}) {
    HeldLineRig h(node);
    std::int64_t start = 0;
    const int code = h.rig.door([&] {
      h.share_hold_check();
      h.rig.line.set_room(false);
      start = h.rig.clock().now_ms();
      doorkit::DoorWrite(h.rig.kit(), support::ShortString("A long screen"));
      doorkit::GetKey(h.rig.kit());
    });
    const std::int64_t waited = h.rig.clock().now_ms() - start;
    EXPECT_EQ(code, 0) << name(node);
    EXPECT_EQ(h.rig.row(4), "\xFE Lost carrier") << name(node);
    EXPECT_GE(waited, platform::kSendHoldBoundMs) << name(node);
    EXPECT_LE(waited, platform::kSendHoldBoundMs + 2000) << name(node);
    EXPECT_EQ(h.rig.line.sent.find("ATH0"), std::string::npos)
        << name(node) << ": the hang-up string is dropped with the rest";
  }
}

// A caller who holds XOFF keeps the UART driver waiting with room on the line:
// the inactivity limit (five clock-minute changes) ends it.
TEST(HeldLine, ACallerHoldingXoffIsEndedByTheInactivityLimit) {
  HeldLineRig h(Node::kUart);
  std::int64_t start = 0;
  const int code = h.rig.door([&] {
    h.rig.caller_types("\x13");  // XOFF
    start = h.rig.clock().now_ms();
    doorkit::DoorWrite(h.rig.kit(), support::ShortString("More?"));
    doorkit::GetKey(h.rig.kit());
  });
  const std::int64_t waited = h.rig.clock().now_ms() - start;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(h.rig.row(4), "\xFE User timeout");
  EXPECT_GE(waited, 4 * 60'000);
  EXPECT_LE(waited, 5 * 60'000 + 1000) << "and the hang-up's second with DTR down";
  EXPECT_EQ(h.rig.line.sent.find("More?"), std::string::npos);
  EXPECT_EQ(h.rig.line.sent.find("ATH0"), std::string::npos);
}

// The sysop's exit at a prompt whose output cannot leave (the caller stopped
// reading): the held send gives way to the key, and the exit code is 100.
TEST(HeldLine, AltXWithOutputThatCannotLeaveExitsWith100) {
  for (const Node node : {Node::kUart, Node::kFossil}) {
    HeldLineRig h(node);
    bool returned = false;
    const int code = h.rig.door([&] {
      h.share_hold_check();
      h.rig.line.set_room(false);
      h.rig.line.set_unsent(true);
      h.rig.push_key(0, kAltX);
      doorkit::DoorWrite(h.rig.kit(), support::ShortString("Your choice? "));
      doorkit::SysopGetKey(h.rig.kit());
      returned = true;
    });
    EXPECT_FALSE(returned) << name(node);
    EXPECT_EQ(code, 100) << name(node);
    EXPECT_EQ(h.rig.row(4), "\xFE Sysop exit.") << name(node);
  }
}

}  // namespace
