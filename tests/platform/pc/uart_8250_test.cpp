/*
 * Drives an emulated serial chip through port reads and writes on a rig that stands a recording
 * line behind it. Tests write registers with rig.out, then check both what the registers read back
 * and what reached rig.line: formats, control changes, sent bytes and opens. Every test, or every
 * case of a table, builds a fresh rig. The first register access opens the line, so line state
 * meant to be there from the start is set before it.
 */
#include "platform/pc/uart_8250.h"

#include <gtest/gtest.h>

#include "common/io_rig.h"

namespace {

using namespace platform;
using namespace platform::uart8250;
using test_common::IoRig;

// The rate is 115200 divided by the divisor, so 12 gives 9600 and 384 gives 300. LCR bits 0-1 give
// the word length from 5 up, bit 2 the second stop bit and bits 3-5 the parity: 0x1B is 8 bits
// with even parity, and adding or swapping in bit 5 turns odd into mark (0x2B) and even into space
// (0x3B).
TEST(Uart8250, DivisorAndLineControlReachTheLineWhenDlabIsCleared) {
  struct Case {
    std::uint16_t divisor;
    std::uint8_t lcr;
    LineFormat expected;
  };
  // clang-format off
  const Case cases[] = {
      {12,  0x03, {9600,   8, Parity::None,  1}},
      {384, 0x1B, {300,    8, Parity::Even,  1}},
      {6,   0x0A, {19200,  7, Parity::Odd,   1}},
      {1,   0x07, {115200, 8, Parity::None,  2}},
      {2,   0x00, {57600,  5, Parity::None,  1}},
      {3,   0x2B, {38400,  8, Parity::Mark,  1}},
      {96,  0x3B, {1200,   8, Parity::Space, 1}},
  };
  // clang-format on
  for (const Case& c : cases) {
    IoRig rig;
    // DLL and DLM share offsets 0 and 1 with the data registers and IER, so DLAB must be set
    // before the divisor is written.
    rig.out(kLcr, kLcrDlab);
    rig.out(kDll, static_cast<std::uint8_t>(c.divisor & 0xFF));
    rig.out(kDlm, static_cast<std::uint8_t>(c.divisor >> 8));
    EXPECT_TRUE(rig.line.formats.empty()) << "nothing applies while DLAB is set";
    EXPECT_EQ(rig.in(kDll), c.divisor & 0xFF);
    EXPECT_EQ(rig.in(kDlm), c.divisor >> 8);
    // No case has bit 7 set, so this write also clears DLAB; divisor and line control reach the
    // line together as one format.
    rig.out(kLcr, c.lcr);
    ASSERT_EQ(rig.line.formats.size(), 1u) << int(c.lcr);
    EXPECT_EQ(rig.line.formats.back(), c.expected) << int(c.lcr);
    EXPECT_EQ(rig.in(kLcr), c.lcr);
    rig.out(kLcr, c.lcr);
    EXPECT_EQ(rig.line.formats.size(), 1u) << "an unchanged setting is not applied again";
  }
}

TEST(Uart8250, DlabSwitchesOffsetsZeroAndOne) {
  IoRig rig;
  // IER gets a value that differs from both divisor bytes, so a write that went to the wrong
  // register would show.
  rig.out(kIer, 0x05);
  rig.out(kLcr, kLcrEightBits | kLcrDlab);
  rig.out(kDll, 0x30);
  rig.out(kDlm, 0x01);
  EXPECT_EQ(rig.in(kDlm), 0x01);
  rig.out(kLcr, kLcrEightBits);
  EXPECT_EQ(rig.in(kIer), 0x05) << "the divisor write did not touch IER";
  rig.out(kThr, 'Q');
  EXPECT_EQ(rig.line.sent, "Q") << "with DLAB clear offset 0 is THR";
  // The latch holds 0x0130, which is 304, and the integer division gives 378.
  EXPECT_EQ(rig.io.chip(1).rate_bps(), 115200u / 0x130);
}

TEST(Uart8250, PowerOnState) {
  IoRig rig;
  EXPECT_EQ(rig.in(kIer), 0x00);
  EXPECT_EQ(rig.in(kIir), kIirNoInterrupt);
  EXPECT_EQ(rig.in(kLcr), 0x03);
  EXPECT_EQ(rig.in(kMcr), kMcrDtr | kMcrRts) << "the BBS hands the line over with DTR up";
  EXPECT_EQ(rig.in(kLsr), kLsrThrEmpty | kLsrTransmitterEmpty);
  EXPECT_EQ(rig.in(kScr), 0x00);
  EXPECT_EQ(rig.io.chip(1).rate_bps(), 9600u);
  rig.out(kScr, 0x5A);
  EXPECT_EQ(rig.in(kScr), 0x5A);
}

// DTR is bit 0 and RTS bit 1, both on at the start, so the line hears of a write only when one of
// the two changes.
TEST(Uart8250, ModemControlFollowsDtrAndRtsChangesOnly) {
  IoRig rig;
  rig.out(kMcr, 0x0B);  // OUT2 added, DTR and RTS as they were
  EXPECT_TRUE(rig.line.controls.empty());
  rig.out(kMcr, 0x00);
  rig.out(kMcr, 0x03);
  rig.out(kMcr, 0x01);
  // The pairs are DTR then RTS, one for each of the last three writes; 0x01 drops RTS alone.
  const std::vector<std::pair<bool, bool>> expected = {{false, false}, {true, true}, {true, false}};
  EXPECT_EQ(rig.line.controls, expected);
  EXPECT_EQ(rig.in(kMcr), 0x01);
}

// The line pushes what arrives; RBR holds one byte, the line keeps the rest.
TEST(Uart8250, ReceivedBytesArePushedIntoRbrOneAtATime) {
  IoRig rig;
  rig.in(kLsr);  // the first access opens the line: the chip is its client now
  rig.line.arrive("AB");
  EXPECT_EQ(rig.line.input.size(), 1u) << "B waits in the line while RBR is full";
  EXPECT_EQ(rig.in(kLsr) & kLsrDataReady, kLsrDataReady);
  EXPECT_EQ(rig.in(kRbr), 'A');
  EXPECT_TRUE(rig.line.input.empty()) << "reading RBR let the line push B";
  EXPECT_EQ(rig.in(kLsr) & kLsrDataReady, kLsrDataReady);
  EXPECT_EQ(rig.in(kRbr), 'B');
  EXPECT_EQ(rig.in(kLsr) & kLsrDataReady, 0);
  EXPECT_EQ(rig.in(kRbr), 'B') << "RBR keeps its last byte; nothing more is taken";
}

// Register reads never wait: a driver that polls them does its waiting itself.
TEST(Uart8250, StatusRegistersAnswerAtOnce) {
  IoRig rig;
  const auto start = rig.fake_clock.now_ms();
  EXPECT_EQ(rig.in(kLsr), kLsrThrEmpty | kLsrTransmitterEmpty);
  rig.line.set_room(false);
  rig.line.set_unsent(true);
  EXPECT_EQ(rig.in(kLsr), 0x00) << "a full line: no THRE, no TEMT";
  rig.line.status.cts = false;
  EXPECT_EQ(rig.in(kMsr) & kMsrCts, 0);
  EXPECT_EQ(rig.fake_clock.now_ms(), start) << "no read waited";
  // THRE follows the line's room and TEMT its unsent bytes. With room back but bytes still unsent,
  // only THRE returns.
  rig.line.set_room(true);
  EXPECT_EQ(rig.in(kLsr), kLsrThrEmpty);
  rig.line.set_unsent(false);
  EXPECT_EQ(rig.in(kLsr), kLsrThrEmpty | kLsrTransmitterEmpty);
}

// A delta bit compares the line with what the previous MSR read saw, so each read here is also the
// baseline for the next. RI differs: only its falling edge is marked.
TEST(Uart8250, ModemStatusLinesAndDeltas) {
  IoRig rig;
  EXPECT_EQ(rig.in(kMsr), kMsrCts | kMsrDsr | kMsrDcd) << "no deltas against the line as opened";
  rig.line.status.carrier = false;
  EXPECT_EQ(rig.in(kMsr), kMsrCts | kMsrDsr | kMsrDeltaDcd);
  EXPECT_EQ(rig.in(kMsr), kMsrCts | kMsrDsr) << "reading clears the deltas";
  rig.line.status.ring = true;
  EXPECT_EQ(rig.in(kMsr), kMsrCts | kMsrDsr | kMsrRi) << "RI rising is no delta";
  rig.line.status.ring = false;
  EXPECT_EQ(rig.in(kMsr), kMsrCts | kMsrDsr | kMsrTrailingRi);
  rig.line.status.cts = false;
  // The trailing-edge bit is gone because the read before this one cleared it.
  EXPECT_EQ(rig.in(kMsr), kMsrDsr | kMsrDeltaCts);
}

TEST(Uart8250, DivisorZeroKeepsTheRateTheLineHas) {
  IoRig rig;
  // 38400 is set before the chip's first access and differs from its own 9600 at power-on, so the
  // result shows whose rate was kept.
  rig.line.set_format({38400, 8, Parity::None, 1});
  rig.out(kLcr, kLcrDlab);
  rig.out(kDll, 0);
  rig.out(kDlm, 0);
  // Divisor zero names no rate, yet the write still applies the new word length.
  rig.out(kLcr, kLcrSevenBits);
  ASSERT_EQ(rig.line.formats.size(), 1u);
  EXPECT_EQ(rig.line.formats.back(), (LineFormat{38400, 7, Parity::None, 1}));
}

// A chip with no line keeps THRE and CTS on, so a program that polls either before it sends does
// not wait forever.
TEST(Uart8250, PortWithoutLine) {
  IoRig rig;
  const std::uint16_t com2 = 0x2F8;
  auto& bus = rig.io.bus();
  EXPECT_EQ(bus.in(com2 + kLsr), kLsrThrEmpty | kLsrTransmitterEmpty);
  EXPECT_EQ(bus.in(com2 + kMsr), kMsrCts) << "CTS on, no carrier";
  bus.out(com2 + kThr, 'x');
  EXPECT_EQ(bus.in(com2 + kLsr), kLsrThrEmpty | kLsrTransmitterEmpty) << "dropped, still ready";
  bus.out(com2 + kFcr, 0xC7);  // no FIFO: ignored
  EXPECT_EQ(bus.in(com2 + kIir), kIirNoInterrupt);
  EXPECT_EQ(bus.in(com2 + kLsr) & kLsrDataReady, 0);
  // The chip is there (no empty-bus notice); its first use names the variable, once.
  ASSERT_EQ(rig.notices.size(), 1u);
  EXPECT_TRUE(rig.notices[0].starts_with("DOORKIT_COM2 is not set: ")) << rig.notices[0];
}

TEST(Uart8250, LineOpensAtTheChipsFirstAccessOnly) {
  IoRig rig;
  rig.io.bus().in(0x21);
  // This is the line status register of the chip at 2F8h; touching one chip must not open
  // another's line.
  rig.io.bus().in(0x2FD);
  rig.waiter.poll_now();
  EXPECT_EQ(rig.line.opens, 0) << "other accesses and waits leave the line closed";
  rig.in(kLcr);
  rig.out(kScr, 1);
  EXPECT_EQ(rig.line.opens, 1);
}

// A register is named by DLAB as it stands at the access: 3F8h is DLL after 83h goes to LCR and
// THR after 03h.
TEST(Uart8250, TraceNamesRegistersFollowingDlab) {
  IoRig rig;
  std::vector<std::string> trace;
  rig.io.bus().set_trace([&](std::string_view l) { trace.emplace_back(l); });
  rig.out(kLcr, 0x83);
  rig.out(kDll, 0x0C);
  rig.out(kDlm, 0x00);
  rig.out(kLcr, 0x03);
  rig.out(kThr, 0x41);
  rig.in(kIer);
  rig.in(kIir);
  rig.out(kFcr, 0x00);
  rig.io.bus().in(0x21);
  // No register answers here, so the trace shows a dash for the name and FFh as the value read.
  rig.io.bus().in(0x300);
  rig.io.bus().set_trace(nullptr);
  // Tracing is off by now, so this read must not add an eleventh entry.
  rig.in(kLsr);
  const std::vector<std::string> expected = {
      "out 3FBh LCR 83h", "out 3F8h DLL 0Ch", "out 3F9h DLM 00h", "out 3FBh LCR 03h",
      "out 3F8h THR 41h", "in  3F9h IER 00h", "in  3FAh IIR 01h", "out 3FAh FCR 00h",
      "in  021h IMR F8h", "in  300h - FFh",
  };
  EXPECT_EQ(trace, expected);
}

}  // namespace
