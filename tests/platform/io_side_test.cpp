// The I/O side: where the chips sit and what a malformed setting does; then
// the whole side over real descriptors (on the host's clock, so waits block):
// the chip driven the way the UART driver drives it, and the INT 14h
// substitute's register block.
#include "platform/io_side.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include "common/descriptors.h"
#include "common/io_rig.h"
#include "platform/pc/fossil_functions.h"
#include "platform/pc/uart_8250_registers.h"

namespace {

using namespace platform;
using namespace platform::uart8250;
using test_common::IoRig;
using test_common::read_bytes;
using test_common::sees_end;
using test_common::SocketPair;
using test_common::write_all;

// COM2 moves to 3E0h with IRQ 5. COM3 takes 3F8h, which the table gives to COM1, and names no IRQ,
// so it keeps its usual 4.
TEST(IoSide, ChipsSitAtTheTableOrWhereTheOptionsPutThem) {
  // Nothing is opened by construction or by these lookups, so fd:0 stays untouched.
  IoRig rig({{"DOORKIT_COM2", "fd:0,base=3E0,irq=5"}, {"DOORKIT_COM3", "fd:0,base=3F8"}});
  EXPECT_TRUE(rig.notices.empty());
  auto& bus = rig.io.bus();
  EXPECT_EQ(bus.device_at(0x3E0), &rig.io.chip(2));
  EXPECT_EQ(rig.io.chip(2).irq(), 5);
  EXPECT_EQ(bus.device_at(0x3F8), &rig.io.chip(3)) << "a moved chip wins over the table's";
  EXPECT_EQ(rig.io.chip(3).irq(), 4);
  EXPECT_EQ(bus.device_at(0x2E8), &rig.io.chip(4));
  // A chip answers at all eight of its register addresses, so base + 7 finds the same chip as the
  // base does.
  EXPECT_EQ(bus.device_at(0x5228 + 7), &rig.io.chip(8));
  EXPECT_EQ(bus.device_at(0x2F8), nullptr) << "COM2 moved away from its usual base";
  EXPECT_EQ(rig.io.chip(8).irq(), 3);
  // The line object exists as soon as the variable has a usable value, even before its descriptor
  // is opened; an unset port has a null line.
  EXPECT_NE(rig.io.line(2), nullptr);
  EXPECT_EQ(rig.io.line(1), nullptr);
}

// Both values fail for different reasons, an endpoint that cannot be parsed and an IRQ out of
// range, and each gives one notice in port order.
TEST(IoSide, MalformedValueIsReportedAndTakenAsUnset) {
  IoRig rig({{"DOORKIT_COM1", "tcp-listen:nowhere"}, {"DOORKIT_COM4", "stdio,irq=99"}});
  ASSERT_EQ(rig.notices.size(), 2u);
  EXPECT_NE(rig.notices[0].find("DOORKIT_COM1"), std::string::npos) << rig.notices[0];
  EXPECT_NE(rig.notices[1].find("DOORKIT_COM4"), std::string::npos) << rig.notices[1];
  EXPECT_EQ(rig.io.line(1), nullptr);
  EXPECT_EQ(rig.io.line(4), nullptr);
  // The bad irq=99 is not applied in part: the chip stays on the table's IRQ 3, and the valid word
  // "stdio" before it makes no line either.
  EXPECT_EQ(rig.io.chip(4).irq(), 3);

  // DX stays at its default of 0, which is COM1. An unanswered call leaves the registers alone, so
  // AX is still the 0400h that went in.
  FossilRegs regs;
  regs.set_ah(0x04);
  rig.io.int14().call(regs);
  EXPECT_EQ(regs, FossilRegs{.ax = 0x0400}) << "no FOSSIL answers for an unset port";
}

// COM5 covers 2F8h to 2FFh, and COM6 at 2FCh would start in the middle of it. The lower-numbered
// port keeps the address and the notice names the other one.
TEST(IoSide, OverlappingMovedChipsAreReported) {
  IoRig rig({{"DOORKIT_COM5", "fd:0,base=2F8"}, {"DOORKIT_COM6", "fd:0,base=2FC"}});
  EXPECT_EQ(rig.io.bus().device_at(0x2F8), &rig.io.chip(5));
  ASSERT_EQ(rig.notices.size(), 1u);
  EXPECT_NE(rig.notices[0].find("DOORKIT_COM6"), std::string::npos) << rig.notices[0];
}

// The steps share one rig and run in order, because what they check is that a notice comes on the
// first use and not on the repeats. A chip access and a FOSSIL init are reported separately, so
// COM3 gets one notice for each.
TEST(IoSide, APortWithoutALineNamesItsVariableWhenADriverFirstUsesIt) {
  IoRig rig({{"DOORKIT_COM2", "fd:0"}, {"DOORKIT_COM4", "stdio,irq=99"}});
  rig.notices.clear();  // the malformed COM4
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* notice;  // the start of the one new line; nullptr: none
  };
  // Function and DX are captured by value because the returned closure runs later, in the loop,
  // when these parameters are gone.
  const auto fossil_call = [&](std::uint8_t function, std::uint16_t dx) {
    return [&rig, function, dx] { rig.call(function, dx); };
  };
  // clang-format off
  const Step steps[] = {
      {"COM3's chip",            [&] { rig.io.bus().in(0x3E8 + kLcr); }, "DOORKIT_COM3 is not set: COM3 has no line"},
      {"COM3's chip again",      [&] { rig.io.bus().out(0x3E8 + kMcr, 0x0B); }, nullptr},
      {"a FOSSIL status call",   fossil_call(fossil::kStatus, 2),   nullptr},
      {"FOSSIL init on COM3",    fossil_call(fossil::kInit, 2),     "DOORKIT_COM3 is not set: the FOSSIL substitute"},
      {"... again",              fossil_call(fossil::kInit, 2),     nullptr},
      {"FOSSIL init on COM4",    fossil_call(fossil::kInit, 3),     "DOORKIT_COM4 has no usable value: "},
      {"FOSSIL port 8",          fossil_call(fossil::kInit, 8),     "FOSSIL port 8: only ports 0-7"},
      {"FOSSIL port FFh",        fossil_call(fossil::kInit, 0xFF),  nullptr},
      {"FOSSIL init on COM2",    fossil_call(fossil::kInit, 1),     nullptr},
  };
  // clang-format on
  for (const Step& step : steps) {
    // Comparing counts around the step shows whether this very step added a line, whatever the
    // earlier ones left behind.
    const std::size_t before = rig.notices.size();
    step.act();
    if (step.notice == nullptr) {
      EXPECT_EQ(rig.notices.size(), before) << step.what << ": " << rig.notices.back();
      continue;
    }
    // An assertion that stops the test, since the check after it reads the last notice and needs
    // one to be there.
    ASSERT_EQ(rig.notices.size(), before + 1) << step.what;
    EXPECT_TRUE(rig.notices.back().starts_with(step.notice))
        << step.what << ": " << rig.notices.back();
  }
  // Index 0 is the notice of the first step, as the list was cleared before the loop. Its closing
  // list of set ports leaves out COM4, whose value was malformed and counts as unset.
  EXPECT_NE(rig.notices[0].find("set DOORKIT_COM3 to the caller's line"), std::string::npos)
      << rig.notices[0];
  EXPECT_TRUE(rig.notices[0].ends_with("; set now: DOORKIT_COM2")) << rig.notices[0];
}

// Names the door's end of the pair as a port setting; the test keeps the peer end and plays the
// caller on it.
std::string fd_line(const SocketPair& pair) {
  return "fd:" + std::to_string(pair.door.fd);
}

// Follows a driver's whole path: hook the vector, program the chip, open the mask, then let waits
// move the bytes.
TEST(ChipOnHostLine, ReceivesThroughTheInterruptAndSendsThroughThr) {
  SocketPair pair;
  IoRig rig({{"DOORKIT_COM1", fd_line(pair)}}, IoRig::Clock::kHost);
  auto& bus = rig.io.bus();
  std::string ring;
  // Vector 0Ch is IRQ 4 on a controller whose vectors start at 08h. The handler turns interrupts
  // off again before its end-of-interrupt write, because that port access is itself a delivery
  // point and could otherwise start the next run inside this one.
  rig.io.vectors().set(0x0C, rig.io.vectors().add_routine([&] {
    rig.io.interrupts().enable();
    ring += static_cast<char>(bus.in(0x3F8 + kRbr));
    rig.io.interrupts().disable();
    bus.out(0x20, 0x20);
  }));
  // 03h selects 8 data bits, no parity and 1 stop bit, and leaves the divisor latch bit clear.
  // With that bit set, the accesses to base + 0 and base + 1 below would reach the divisor instead
  // of the data and IER registers.
  bus.out(0x3F8 + kLcr, 0x03);
  bus.out(0x3F8 + kIer, kIerReceivedData);
  // 0Bh raises DTR, RTS and OUT2; without OUT2 the chip's interrupt does not reach the controller.
  bus.out(0x3F8 + kMcr, 0x0B);
  // Clears bit 4, the mask of IRQ 4, and keeps the other mask bits as they were.
  bus.out(0x21, bus.in(0x21) & ~0x10);

  write_all(pair.peer.fd, "hello");
  rig.waiter.wait(0);
  EXPECT_EQ(ring, "hello") << "read in the wait and delivered in the same pass";

  for (const char c : std::string("ok")) bus.out(0x3F8 + kThr, static_cast<std::uint8_t>(c));
  rig.waiter.wait(0);
  EXPECT_EQ(read_bytes(pair.peer.fd, 2), "ok");

  // This read also clears the delta bits, so the delta seen after the peer closes can come from
  // nothing but that close.
  EXPECT_EQ(bus.in(0x3F8 + kMsr) & kMsrDcd, kMsrDcd);
  pair.peer.reset();
  rig.waiter.poll_now();
  EXPECT_EQ(bus.in(0x3F8 + kMsr) & (kMsrDcd | kMsrDeltaDcd), kMsrDeltaDcd);
}

TEST(ChipOnHostLine, LsrReportsAFullLineAndRecoversAsTheCallerReads) {
  SocketPair pair;
  // A small kernel buffer makes the socket fill early, so the test meets the line's own limit
  // while the peer is not reading.
  const int small = 4096;
  ::setsockopt(pair.door.fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  IoRig rig({{"DOORKIT_COM1", fd_line(pair)}}, IoRig::Clock::kHost);
  // With background sending off, buffered bytes leave in the waits alone, which makes the count
  // below exact.
  rig.io.line(1)->set_background_send(false);
  auto& bus = rig.io.bus();
  std::size_t sent = 0;
  // Sends as a polling driver does, one byte for each time THR reads empty. The upper limit ends
  // the loop if the line never reports itself full.
  while ((bus.in(0x3F8 + kLsr) & kLsrThrEmpty) && sent < 10'000'000) {
    bus.out(0x3F8 + kThr, 'x');
    ++sent;
  }
  ASSERT_EQ(sent, 1 + HostLine::kOutputBufferBytes)
      << "the first byte leaves at once, the rest fills the buffer";
  EXPECT_EQ(bus.in(0x3F8 + kMsr) & kMsrCts, 0) << "CTS follows what the line can take";
  EXPECT_EQ(bus.in(0x3F8 + kLsr) & (kLsrThrEmpty | kLsrTransmitterEmpty), 0);
  std::string got;
  // Each pass lets the line push what the socket takes and then empties the socket from the
  // caller's side; neither alone would get all the bytes across. The pass limit turns a stuck line
  // into a failed comparison.
  for (int pass = 0; pass < 1000 && got.size() < sent; ++pass) {
    rig.waiter.wait(0);
    char buf[4096];
    // Does not block: with nothing there it returns -1, and the next pass tries again.
    const ssize_t n = ::recv(pair.peer.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, std::string(sent, 'x')) << "every byte arrives";
  EXPECT_EQ(bus.in(0x3F8 + kLsr) & (kLsrThrEmpty | kLsrTransmitterEmpty),
            kLsrThrEmpty | kLsrTransmitterEmpty);
  EXPECT_EQ(bus.in(0x3F8 + kMsr) & kMsrCts, kMsrCts);
}

// DX counts ports from 0, so 1 is COM2. A loaded driver is recognised by the signature in AX, with
// its revision in BH and its highest basic function in BL.
TEST(Int14Fossil, AnswersAsLoadedOnlyForPortsWithALine) {
  SocketPair pair;
  IoRig rig({{"DOORKIT_COM2", fd_line(pair)}}, IoRig::Clock::kHost);
  const FossilRegs com2 = rig.call(fossil::kInit, 1);
  EXPECT_EQ(com2.ax, fossil::kSignature);
  EXPECT_EQ(com2.bh(), fossil::kRevision);
  EXPECT_EQ(com2.bl(), fossil::kPeek);
  // Ports 0, 2 and 7 are in range but have no line, while 8 and FFh lie outside 0-7. In both
  // groups the call must change no register, which is how a door learns that no driver is there.
  for (const std::uint16_t port : {0, 2, 7, 8, 0xFF}) {
    FossilRegs regs;
    regs.set_ah(fossil::kInit);
    regs.dx = port;
    const FossilRegs before = regs;
    rig.io.int14().call(regs);
    EXPECT_EQ(regs, before) << port;
  }
  EXPECT_FALSE(rig.io.line(2)->is_open()) << "the presence check opens nothing";
}

TEST(Int14Fossil, SetLineBytes) {
  SocketPair pair;
  IoRig rig({{"DOORKIT_COM1", fd_line(pair)}}, IoRig::Clock::kHost);
  // Bits 7-5 are the rate code, 4-3 parity, 2 the stop bits and 1-0 the data bits less five. BEh
  // is 101 11 1 10: 2400 bps, even parity, 2 stop bits, 7 data bits.
  struct Case {
    std::uint8_t line_byte;
    LineFormat expected;
  };
  // clang-format off
  const Case cases[] = {
      {0xE3, {9600, 8, Parity::None, 1}},
      {0xBE, {2400, 7, Parity::Even, 2}},
      {0x03, {2400, 8, Parity::None, 1}},  // rate code 000: the line keeps its rate
      {0x28, {150,  5, Parity::Odd,  1}},
      {0x91, {1200, 6, Parity::None, 1}},  // 10h alone is no parity
  };
  // clang-format on
  for (const Case& c : cases) {
    // All rows use the same open line, so their order counts: 03h finds the 2400 that the row
    // before it set.
    const FossilRegs regs = rig.call(fossil::kSetLine, 0, c.line_byte);
    EXPECT_EQ(rig.io.line(1)->format(), c.expected) << int(c.line_byte);
    // The call returns the port's status in AX, here that of an idle line with its caller
    // connected.
    EXPECT_EQ(regs.ah(), fossil::kOutputRoom | fossil::kOutputEmpty);
    EXPECT_EQ(regs.al(), fossil::kCarrier | fossil::kDsr | fossil::kCts | fossil::kAlwaysSet);
  }
}

TEST(Int14Fossil, SendPeekReceiveAndStatus) {
  SocketPair pair;
  IoRig rig({{"DOORKIT_COM1", fd_line(pair)}}, IoRig::Clock::kHost);
  // Buffered output now moves in waits alone, so the 'B' below stays put until the test waits.
  rig.io.line(1)->set_background_send(false);
  EXPECT_EQ(rig.call(fossil::kPeek, 0).ax, fossil::kNothingWaiting);
  rig.waiter.wait(0);  // the door's first wait: opening is news it takes
  const FossilRegs first = rig.call(fossil::kSendByte, 0, 'A');
  EXPECT_EQ(first.ah() & fossil::kOutputEmpty, fossil::kOutputEmpty)
      << "the first byte after a wait leaves at once";
  EXPECT_EQ(read_bytes(pair.peer.fd, 1), "A");
  const FossilRegs next = rig.call(fossil::kSendByte, 0, 'B');
  EXPECT_EQ(next.ah() & fossil::kOutputEmpty, 0) << "the next is buffered until the next wait";
  rig.waiter.wait(0);
  EXPECT_EQ(read_bytes(pair.peer.fd, 1), "B");

  write_all(pair.peer.fd, "\rR");
  rig.waiter.poll_now();
  EXPECT_EQ(rig.call(fossil::kStatus, 0).ah() & fossil::kInputWaiting, fossil::kInputWaiting);
  // A character comes back in AL with AH zero, so a carriage return reads as 000Dh and differs
  // from the nothing-waiting value.
  EXPECT_EQ(rig.call(fossil::kPeek, 0).ax, 0x000D);
  EXPECT_EQ(rig.call(fossil::kPeek, 0).ax, 0x000D) << "peek does not take";
  EXPECT_EQ(rig.call(fossil::kReceiveByte, 0).ax, 0x000D);
  EXPECT_EQ(rig.call(fossil::kReceiveByte, 0).ax, 'R');
  EXPECT_EQ(rig.call(fossil::kPeek, 0).ax, fossil::kNothingWaiting);

  write_all(pair.peer.fd, "Z");  // not yet read: function 02h waits for it
  EXPECT_EQ(rig.call(fossil::kReceiveByte, 0).ax, 'Z');

  // With the peer gone, a receive must end by itself: AH carries the timeout bit and AL is zero.
  pair.peer.reset();
  rig.waiter.poll_now();
  EXPECT_EQ(rig.call(fossil::kStatus, 0).al() & fossil::kCarrier, 0);
  EXPECT_EQ(rig.call(fossil::kReceiveByte, 0).ax, fossil::kTimeout << 8)
      << "no carrier and nothing left: no endless wait";
}

// A send's status is the status a 03h call right after it gives, up to the
// byte that fills the buffer: room and CTS go off together, input waiting
// shows throughout, and output is never empty while bytes sit in the buffer.
TEST(Int14Fossil, EachSendsStatusIsTheLinesStatusAfterIt) {
  SocketPair pair;
  const int small = 4096;
  ::setsockopt(pair.door.fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  IoRig rig({{"DOORKIT_COM1", fd_line(pair)}}, IoRig::Clock::kHost);
  rig.io.line(1)->set_background_send(false);
  // Opens the port before the key is written, so that the wait below can read it into the line's
  // input.
  rig.call(fossil::kStatus, 0);
  write_all(pair.peer.fd, "k");
  rig.waiter.wait(0);
  std::size_t sent = 0;
  FossilRegs last;
  do {
    last = rig.call(fossil::kSendByte, 0, 'x');
    ++sent;
    // Asking for the status changes nothing, so the two values can be compared after each single
    // send, including the one that fills the buffer.
    ASSERT_EQ(last.ax, rig.call(fossil::kStatus, 0).ax) << "send " << sent;
  } while ((last.ah() & fossil::kOutputRoom) && sent < 10'000'000);
  EXPECT_EQ(sent, 1 + HostLine::kOutputBufferBytes)
      << "the first byte leaves at once, the rest fills the buffer";
  // Equality with this one bit also proves that the room and empty bits are both off.
  EXPECT_EQ(last.ah(), fossil::kInputWaiting) << "full, not empty, the caller's key waiting";
  EXPECT_EQ(last.al() & fossil::kCts, 0) << "CTS follows what the line can take";
  EXPECT_EQ(rig.call(fossil::kReceiveByte, 0).ax, 'k');
  pair.peer.reset();  // the closing flush has nobody to wait for
}

// 5000 bytes are more than leave at once, so the flush has to wait in the call until the line's
// buffer is empty.
TEST(Int14Fossil, FlushOutputReturnsWhenSentAndDtrOffHangsUp) {
  SocketPair pair;
  IoRig rig({{"DOORKIT_COM1", fd_line(pair)}}, IoRig::Clock::kHost);
  for (int i = 0; i < 5000; ++i)
    rig.call(fossil::kSendByte, 0, static_cast<std::uint8_t>('a' + i % 26));
  rig.call(fossil::kFlushOutput, 0);
  EXPECT_TRUE(rig.io.line(1)->output_empty());
  EXPECT_EQ(read_bytes(pair.peer.fd, 5000).size(), 5000u);

  // AL = 0 drops DTR, which closes the connection: the peer reads the end of the stream and
  // carrier goes off.
  rig.call(fossil::kSetDtr, 0, 0);
  EXPECT_TRUE(sees_end(pair.peer.fd));
  EXPECT_EQ(rig.call(fossil::kStatus, 0).al() & fossil::kCarrier, 0);
  pair.door.fd = -1;  // closed by the hang-up
}

TEST(Int14Fossil, WaitsLetAPendingSignalEndTheDoor) {
  SocketPair pair;
  IoRig rig({{"DOORKIT_COM1", fd_line(pair)}}, IoRig::Clock::kHost);
  // A type of its own, so the expectations below cannot be met by some other exception.
  struct Stop {};
  rig.io.set_signal_check([] { throw Stop{}; });
  FossilRegs regs;
  // Nothing has arrived and the carrier is up, so this receive would wait on; the check called
  // from the wait is what ends it.
  regs.set_ah(fossil::kReceiveByte);
  EXPECT_THROW(rig.io.int14().call(regs), Stop);
  EXPECT_THROW(rig.io.bus().in(0x3F8 + kLsr), Stop) << "port accesses are delivery points too";
}

// stdio is the process's own standard input and output, so it runs in a child.
TEST(Int14Fossil, StdioLineAndItsHangUp) {
  // Two pipes become the child's standard input and output; the third holds the child alive until
  // the parent has seen its output end.
  int to_child[2];
  int from_child[2];
  int go[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(from_child), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(to_child[0], STDIN_FILENO);
    ::dup2(from_child[1], STDOUT_FILENO);
    // Standard input and output now have their own copies. A leftover copy of the output pipe's
    // write end would keep the parent from seeing its end after the hang-up.
    for (const int fd : {to_child[0], to_child[1], from_child[0], from_child[1], go[1]})
      ::close(fd);
    // Counted here and passed on as the exit status, as a failed expectation in the child would
    // not reach the parent's results.
    int failures = 0;
    {
      // The inner scope destroys the rig before _exit, which runs no destructors.
      IoRig rig({{"DOORKIT_COM1", "stdio"}}, IoRig::Clock::kHost);
      for (const char c : std::string("hello"))
        rig.call(fossil::kSendByte, 0, static_cast<std::uint8_t>(c));
      rig.call(fossil::kFlushOutput, 0);
      if (rig.call(fossil::kReceiveByte, 0).ax != 'k') ++failures;
      rig.call(fossil::kSetDtr, 0, 0);
      if (rig.io.line(1)->carrier()) ++failures;
      char c;
      // Blocks until the parent writes its byte, so the end the parent saw came from the hang-up
      // and not from this process exiting.
      if (::read(go[0], &c, 1) != 1) ++failures;            // the parent saw the end while we live
      if (::fcntl(STDOUT_FILENO, F_GETFD) < 0) ++failures;  // the number is kept, on /dev/null
    }
    ::_exit(failures);
  }
  // The parent must give up its own copy of the output pipe's write end, or its read would never
  // see the end.
  for (const int fd : {to_child[0], from_child[1], go[0]}) ::close(fd);
  write_all(to_child[1], "k");
  EXPECT_EQ(read_bytes(from_child[0], 5), "hello");
  EXPECT_TRUE(sees_end(from_child[0])) << "the door's end was closed";
  write_all(go[1], "g");
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (const int fd : {to_child[1], from_child[0], go[1]}) ::close(fd);
}

}  // namespace
