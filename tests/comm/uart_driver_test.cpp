// The UART driver at register level: what it writes to the chip and the
// 8259, its receive ring and flow control, and its bounded waits.
#include "comm/uart_driver.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/comm_rig.h"
#include "platform/core/program_exit.h"
#include "platform/core/waiter.h"
#include "platform/pc/interrupts.h"

namespace {

using comm_test::CommRig;
using namespace comm;

struct UartRig : CommRig {
  UartRig() { UartReset(uart); }
  void open_com1(std::uint32_t rate = 38400) { UartOpen(uart, 1, rate, 0, 0, 0, 8, 'N', 1); }
  platform::FarAddress vector(std::uint8_t n) { return machine.io().vectors().get(n); }
  UartState uart{machine};
};

TEST(UartDriver, OpenProgramsTheChipInOrderAndCloseRestoresIt) {
  UartRig rig;
  rig.trace_on();
  rig.open_com1(38400);
  const std::vector<std::string> open = {
      "in  3FBh LCR 03h",     "out 3FBh LCR 03h",                          // saved, then the format
      "in  3FBh LCR 03h cli", "out 3FBh LCR 03h cli",                      // DLAB off
      "in  3FDh LSR 60h cli", "in  3F8h RBR 00h cli",                      // stale status and byte
      "in  021h IMR F8h cli", "out 021h IMR E8h cli",                      // IRQ 4 opened
      "in  3F9h IER 00h cli", "out 3F9h IER 01h cli",                      // received data only
      "in  3FCh MCR 03h cli", "out 3FCh MCR 0Bh cli",                      // OUT2 added
      "in  3FBh LCR 03h",     "out 3FBh LCR 83h",     "out 3F8h DLL 03h",  // divisor 3
      "out 3F9h DLM 00h",     "in  3FBh LCR 83h",     "out 3FBh LCR 03h",
  };
  EXPECT_EQ(rig.take_trace(), open);
  EXPECT_TRUE(rig.uart.PortOpen);
  EXPECT_TRUE(rig.machine.io().interrupts().enabled());
  EXPECT_EQ(rig.uart.SavedVector, platform::InterruptVectorTable::kBiosUnexpectedIrq);
  EXPECT_EQ(rig.vector(0x0C), rig.uart.handler_address);

  UartClose(rig.uart);
  const std::vector<std::string> close = {"out 3F9h IER 00h cli", "out 3FBh LCR 03h cli",
                                          "out 021h IMR F8h cli"};
  EXPECT_EQ(rig.take_trace(), close) << "MCR is left alone: DTR stays up";
  EXPECT_EQ(rig.vector(0x0C), platform::InterruptVectorTable::kBiosUnexpectedIrq);
  EXPECT_FALSE(rig.uart.PortOpen);

  UartClose(rig.uart);
  EXPECT_TRUE(rig.take_trace().empty()) << "a closed port is not touched again";
}

// A signal end closes the port, so open and close are never cut in half:
// a SIGTERM that lands while the vector is hooked waits for the open to end.
TEST(UartDriver, SignalDuringOpenWaitsUntilThePortIsOpen) {
  UartRig rig;
  bool raised = false;
  rig.bus().set_trace([&](std::string_view line) {
    if (!raised && line.starts_with("out 021h IMR")) {
      raised = true;
      ::raise(SIGTERM);
    }
  });
  rig.open_com1();
  EXPECT_TRUE(raised);
  EXPECT_TRUE(rig.uart.PortOpen);
  EXPECT_EQ(rig.vector(0x0C), rig.uart.handler_address);
  int signal = 0;
  try {
    rig.deliver();
  } catch (const platform::SignalExit& e) {
    signal = e.signal;
  }
  EXPECT_EQ(signal, SIGTERM) << "raised at the next delivery point";
  UartClose(rig.uart);
  EXPECT_EQ(rig.vector(0x0C), platform::InterruptVectorTable::kBiosUnexpectedIrq);
}

TEST(UartDriver, CloseWithoutOpenTouchesNoRegister) {
  UartRig rig;
  rig.trace_on();
  UartClose(rig.uart);
  EXPECT_TRUE(rig.take_trace().empty());
  EXPECT_EQ(rig.vector(0x0C), platform::InterruptVectorTable::kBiosUnexpectedIrq);
}

TEST(UartDriver, OpeningAgainClosesFirst) {
  UartRig rig;
  rig.open_com1();
  rig.open_com1(9600);
  EXPECT_EQ(rig.uart.SavedVector, platform::InterruptVectorTable::kBiosUnexpectedIrq)
      << "the second open saved the BIOS's vector, not our own";
  EXPECT_EQ(rig.uart.SavedPicMask, 0xF8);
  UartClose(rig.uart);
  EXPECT_EQ(rig.machine.io().pic().mask(), 0xF8);
}

TEST(UartDriver, DivisorsAndLineFormats) {
  struct Case {
    std::uint32_t rate;
    char parity;
    std::uint8_t data_bits;
    std::uint8_t stop_bits;
    std::uint16_t divisor;
    std::uint8_t lcr;
  };
  // clang-format off
  const Case cases[] = {
      {300,    'N', 8, 1, 384, 0x03},
      {1200,   'E', 7, 1,  96, 0x1A},
      {2400,   'O', 8, 2,  48, 0x0F},
      {9600,   'e', 8, 1,  12, 0x03},  // lower case: no parity
      {19200,  'o', 7, 2,   6, 0x06},
      {38400,  'N', 5, 1,   3, 0x03},  // 5 and 6 data bits give eight
      {57600,  'N', 6, 1,   2, 0x03},
      {115200, 'E', 8, 2,   1, 0x1F},  // a rate above 65535 is a rate like any other
  };
  // clang-format on
  for (const Case& c : cases) {
    UartRig rig;
    UartOpen(rig.uart, 1, c.rate, 0, 0, 0, c.data_bits, c.parity, c.stop_bits);
    auto& bus = rig.bus();
    EXPECT_EQ(bus.in(0x3FB), c.lcr) << c.rate;
    bus.out(0x3FB, c.lcr | 0x80);
    const int divisor = bus.in(0x3F8) | bus.in(0x3F9) << 8;
    bus.out(0x3FB, c.lcr);
    EXPECT_EQ(divisor, c.divisor) << c.rate;
    ASSERT_FALSE(rig.line.formats.empty());
    EXPECT_EQ(rig.line.formats.back().rate_bps, c.rate) << "the line got the rate";
  }
}

TEST(UartDriver, OverrideTakesIrqBaseAndVector) {
  UartRig rig;
  rig.trace_on();
  UartOpen(rig.uart, 1, 9600, 0x2E0, 5, 0x0D, 8, 'N', 1);
  const auto trace = rig.take_trace();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.front(), "in  2E3h - FFh") << "nothing sits at 2E0h in this machine";
  EXPECT_EQ(rig.machine.io().pic().mask(), 0xF8 & ~0x20);
  EXPECT_EQ(rig.vector(0x0D), rig.uart.handler_address);
  EXPECT_EQ(rig.vector(0x0C), platform::InterruptVectorTable::kBiosUnexpectedIrq);
  UartClose(rig.uart);
  EXPECT_EQ(rig.vector(0x0D), platform::InterruptVectorTable::kBiosUnexpectedIrq);

  // The mask register has eight bits: IRQ 9 cannot be opened there.
  UartOpen(rig.uart, 1, 9600, 0x3F8, 9, 0x71, 8, 'N', 1);
  EXPECT_EQ(rig.machine.io().pic().mask(), 0xF8);
  EXPECT_EQ(rig.vector(0x71), rig.uart.handler_address);
  UartClose(rig.uart);
}

TEST(UartDriver, ReceivedBytesLandInTheRingInOrderAndTheInterruptIsEnded) {
  UartRig rig;
  rig.open_com1();
  rig.line.arrive("hello");
  rig.deliver();
  EXPECT_EQ(rig.uart.Count, 5);
  EXPECT_EQ(rig.machine.io().pic().in_service(), 0);
  std::string got;
  while (UartByteReady(rig.uart)) got += static_cast<char>(UartReadByte(rig.uart));
  EXPECT_EQ(got, "hello");

  rig.line.arrive("x");
  rig.machine.waiter().poll_now();
  EXPECT_EQ(rig.uart.Count, 1) << "waits deliver too";
  UartClose(rig.uart);
  rig.line.arrive("y");
  rig.deliver();
  EXPECT_EQ(rig.uart.Count, 1) << "a closed port receives nothing";
}

TEST(UartDriver, HeadAndTailWrapAfterSlot8192) {
  UartRig rig;
  rig.open_com1();
  bool in_order = true;
  for (int i = 0; i < 8193; ++i) {
    const auto b = static_cast<std::uint8_t>('a' + i % 26);
    rig.line.arrive(std::string(1, static_cast<char>(b)));
    rig.deliver();
    if (i == 8192) {
      EXPECT_EQ(rig.uart.Head, 0);
      EXPECT_EQ(rig.uart.Tail, 8192);
      EXPECT_EQ(rig.uart.ReceiveRing[8192], b) << "slot 8192 is used";
    }
    in_order = in_order && UartByteReady(rig.uart) && UartReadByte(rig.uart) == b;
  }
  EXPECT_TRUE(in_order);
  EXPECT_EQ(rig.uart.Tail, 0);
  EXPECT_EQ(rig.uart.Count, 0);
}

TEST(UartDriver, FullRingLeavesTheByteInTheChipUntilTheMainFlowTakesOne) {
  UartRig rig;
  rig.open_com1();
  std::string bytes;
  for (int i = 0; i < 8192; ++i) bytes += static_cast<char>('A' + i % 26);
  rig.line.arrive(bytes);
  rig.line.arrive("!");
  rig.deliver();
  EXPECT_EQ(rig.uart.Count, 8192);
  EXPECT_TRUE(rig.line.input.empty());
  ASSERT_TRUE(rig.machine.io().chip(1).data_ready()) << "the 8193rd byte waits in the chip";
  rig.deliver();
  EXPECT_EQ(rig.uart.Count, 8192) << "and is not stored over a held byte";
  EXPECT_EQ(rig.machine.io().pic().in_service(), 0);

  EXPECT_EQ(UartReadByte(rig.uart), 'A');
  rig.deliver();
  EXPECT_EQ(rig.uart.Count, 8192);
  EXPECT_TRUE(rig.line.input.empty());
  std::string out;
  while (UartByteReady(rig.uart)) out += static_cast<char>(UartReadByte(rig.uart));
  EXPECT_EQ(out, bytes.substr(1) + "!");
}

TEST(UartDriver, XonAndXoffNeverReachTheRing) {
  UartRig rig;
  rig.open_com1();
  struct Step {
    const char* arrives;
    bool xoff;
    std::uint16_t count;
  };
  // clang-format off
  const Step steps[] = {
      {"\x13",     true,  0},
      {"A",        false, 1},  // any other byte ends the pause and is kept
      {"\x13",     true,  1},
      {"\x11",     false, 1},  // XON ends it and is not kept
      {"\x13\x11", false, 1},
  };
  // clang-format on
  for (const Step& s : steps) {
    rig.line.arrive(s.arrives);
    rig.deliver();
    EXPECT_EQ(rig.uart.XoffReceived, s.xoff) << testing::PrintToString(s.arrives);
    EXPECT_EQ(rig.uart.Count, s.count) << testing::PrintToString(s.arrives);
  }
}

TEST(UartDriver, PurgeDropsWhatIsHeld) {
  UartRig rig;
  rig.open_com1();
  UartPurge(rig.uart);
  EXPECT_EQ(rig.uart.Count, 0);
  EXPECT_EQ(rig.uart.Tail, 0) << "an empty ring stays as it is";
  rig.line.arrive("abc");
  rig.deliver();
  UartPurge(rig.uart);
  EXPECT_FALSE(UartByteReady(rig.uart));
  EXPECT_EQ(rig.uart.Tail, 3);
  EXPECT_EQ(UartReadByte(rig.uart), 0) << "reading an empty ring changes nothing";
  EXPECT_EQ(rig.uart.Count, 0);
}

TEST(UartDriver, CarrierIsLostOnlyAfterAThousandReads) {
  for (const int shows_at : {1, 1000, 0}) {
    UartRig rig;
    rig.open_com1();
    rig.line.status.carrier = false;
    const int before = rig.line.status_calls;
    rig.line.on_status = [&rig, before, shows_at](int call) {
      rig.line.status.carrier = shows_at != 0 && call - before == shows_at;
    };
    rig.trace_on();
    EXPECT_EQ(UartCarrier(rig.uart), shows_at != 0) << shows_at;
    const auto trace = rig.take_trace();
    const int expected_reads = shows_at == 0 ? 1000 : shows_at;
    EXPECT_EQ(static_cast<int>(trace.size()), expected_reads) << shows_at;
    EXPECT_EQ(trace.front().substr(0, 12), "in  3FEh MSR");
  }
}

TEST(UartDriver, RingingIsOneLookAtRi) {
  UartRig rig;
  rig.open_com1();
  rig.trace_on();
  EXPECT_FALSE(UartRinging(rig.uart));
  rig.line.status.ring = true;
  EXPECT_TRUE(UartRinging(rig.uart));
  EXPECT_EQ(rig.take_trace().size(), 2u);
}

TEST(UartDriver, SendRaisesTheLinesWaitsForCtsAndThreAndWritesTheByte) {
  UartRig rig;
  rig.open_com1();
  rig.trace_on();
  UartSendByte(rig.uart, 'Z');
  const std::vector<std::string> send = {"out 3FCh MCR 0Bh", "in  3FEh MSR B0h", "in  3FDh LSR 60h",
                                         "out 3F8h THR 5Ah cli"};
  EXPECT_EQ(rig.take_trace(), send);
  EXPECT_EQ(rig.line.sent, "Z");
  EXPECT_TRUE(rig.machine.io().interrupts().enabled());

  rig.uart.CtsHandshake = false;
  UartSendByte(rig.uart, 'Y');
  EXPECT_EQ(rig.take_trace().size(), 3u) << "no CTS poll without the handshake";
}

TEST(UartDriver, HangupDropsDtrAndRtsForOneSecondOfDoorTime) {
  UartRig rig;
  rig.open_com1();
  rig.trace_on();
  const auto start = rig.clock().now_ms();
  UartHangup(rig.uart);
  EXPECT_EQ(rig.clock().now_ms() - start, 1000);
  const std::vector<std::string> hangup = {"out 3FCh MCR 00h", "out 3FCh MCR 03h"};
  EXPECT_EQ(rig.take_trace(), hangup);
  const std::vector<std::pair<bool, bool>> controls = {{false, false}, {true, true}};
  EXPECT_EQ(rig.line.controls, controls);

  UartSendByte(rig.uart, 'a');
  EXPECT_EQ(rig.take_trace().front(), "out 3FCh MCR 0Bh") << "the next send brings OUT2 back";
}

// Our own bound: a caller who never takes a byte does not hang the door.
TEST(UartDriver, StalledSendGivesUpAfterTenSecondsAndTheCarrierCountsAsLost) {
  struct Case {
    const char* what;
    bool room;
    bool cts;
  };
  const Case cases[] = {{"THRE never set", false, true}, {"CTS never on", true, false}};
  for (const Case& c : cases) {
    UartRig rig;
    rig.open_com1();
    rig.line.set_room(c.room);
    rig.line.status.cts = c.cts;
    const auto start = rig.clock().now_ms();
    UartSendByte(rig.uart, 'a');
    const auto waited = rig.clock().now_ms() - start;
    EXPECT_GE(waited, kSendWaitBoundMs) << c.what;
    EXPECT_LT(waited, kSendWaitBoundMs + 100) << c.what;
    EXPECT_EQ(rig.line.sent, "") << c.what;
    EXPECT_TRUE(rig.uart.line_stalled) << c.what;

    rig.line.set_room(true);
    rig.line.status.cts = true;
    rig.trace_on();
    EXPECT_FALSE(UartCarrier(rig.uart)) << c.what;
    UartSendByte(rig.uart, 'b');
    EXPECT_TRUE(rig.take_trace().empty()) << c.what << ": later sends are dropped at once";
    EXPECT_EQ(rig.clock().now_ms() - start, waited);
  }
}

TEST(UartDriver, SendWaitsForCtsWithinTheBound) {
  UartRig rig;
  rig.open_com1();
  rig.line.status.cts = false;
  const auto start = rig.clock().now_ms();
  rig.line.on_status = [&rig, start](int) {
    rig.line.status.cts = rig.clock().now_ms() - start >= 3000;
  };
  UartSendByte(rig.uart, 'c');
  EXPECT_EQ(rig.line.sent, "c");
  EXPECT_FALSE(rig.uart.line_stalled);
  EXPECT_GE(rig.clock().now_ms() - start, 3000);
}

TEST(UartDriver, XoffHoldsTheByteUntilXonOrTheCarrierGoes) {
  for (const bool xon : {true, false}) {
    UartRig rig;
    rig.open_com1();
    rig.line.arrive("\x13");
    rig.deliver();
    ASSERT_TRUE(rig.uart.XoffReceived);
    int polls = 0;
    // The third modem status question while XOFF stands brings the end: an
    // XON from the caller, or the line going dead.
    rig.line.on_status = [&](int) {
      if (!rig.uart.XoffReceived || ++polls != 3) return;
      if (xon) {
        rig.line.arrive("\x11");
      } else {
        rig.line.status.carrier = false;
      }
    };
    UartSendByte(rig.uart, 'q');
    EXPECT_GE(polls, 3) << "the byte was held back while XOFF stood";
    EXPECT_EQ(rig.line.sent, "q") << "written once the wait ends";
    EXPECT_EQ(rig.uart.XoffReceived, !xon);
    EXPECT_EQ(rig.uart.Count, 0);
  }
}

// A line that keeps its modem lines itself and holds what it is handed until
// the door polls or waits, or its buffer is full, as a host line on a socket
// does.
class BufferedLine final : public platform::SerialBackend,
                           public platform::WakeSource,
                           private platform::TransmitBuffer::Owner {
 public:
  BufferedLine() : SerialBackend(64, this) {
    cts_follows_room_ = true;
    set_modem({.cts = true, .dsr = true, .ring = false, .carrier = true});
  }
  void attach(platform::SerialClient* c) override {
    client_ = c;
    push_input();
  }
  void accept_input() override { push_input(); }
  void set_line_format(const platform::LineFormat&) override {}
  platform::LineFormat format() const override { return {}; }
  void set_modem_control(bool, bool) override {}
  bool rts() const override { return true; }
  void on_fds(std::span<const pollfd>) override { drain(); }

  // The caller's bytes, pushed to the chip as far as it takes them.
  void arrive(std::string_view bytes) {
    input_.append(bytes);
    push_input();
  }
  std::string take_sent() {
    drain();
    return std::exchange(sent_, {});
  }
  // Runs each time the line has sent what it held; `n` counts from 1.
  std::function<void(int n)> on_sent;

 private:
  void make_room() override { drain(); }
  void next_push_done() override {}
  void drain() {
    if (output_.pending() == 0) return;
    for (auto run = output_.front(); !run.empty(); run = output_.front()) {
      sent_.append(reinterpret_cast<const char*>(run.data()), run.size());
      output_.pop(run.size());
    }
    if (on_sent) on_sent(++drains_);
  }
  void push_input() {
    while (client_ && !input_.empty() && client_->can_receive()) {
      client_->receive(static_cast<std::uint8_t>(input_.front()));
      input_.erase(0, 1);
    }
  }

  platform::SerialClient* client_ = nullptr;
  std::string input_;
  std::string sent_;
  int drains_ = 0;
};

// What a text's send left behind.
struct Outcome {
  std::string sent;
  std::string ring;
  bool xoff = false;
  bool given_up = false;
  std::uint16_t sent_since_poll = 0;
};

// Before the text: the caller's bytes taken by the handler, or still waiting
// at the 8259 for the next delivery point.
constexpr int kBeforeTaken = 0;
constexpr int kBeforeNotTaken = -1;

// `text` sent to a BufferedLine in one call or byte by byte. `arrives` comes
// from the caller after the line's `arrive_at`-th send, or before the text;
// with `xoff_at_point`, an XOFF comes at that delivery point of the send.
Outcome SendText(const std::string& text, bool one_call, int arrive_at, std::string_view arrives,
                 int xoff_at_point = 0) {
  BufferedLine line;
  CommRig rig;
  rig.machine.io().chip(1).set_backend(line);
  UartState uart{rig.machine};
  UartReset(uart);
  UartOpen(uart, 1, 38400, 0, 0, 0, 8, 'N', 1);
  // The session cannot wait for the caller's XON.
  uart.hold_check = [&uart](std::int64_t) { return uart.XoffReceived; };
  rig.machine.waiter().add(line);
  if (arrive_at == kBeforeTaken || arrive_at == kBeforeNotTaken) line.arrive(arrives);
  if (arrive_at == kBeforeTaken) rig.deliver();
  line.on_sent = [&](int n) {
    if (n == arrive_at) line.arrive(arrives);
  };
  // Every delivery point runs the check until the XOFF has come.
  std::atomic<int> pending{xoff_at_point != 0};
  int points = 0;
  rig.machine.io().set_signal_check(
      [&] {
        if (++points != xoff_at_point) return;
        line.arrive("\x13");
        pending = 0;
      },
      &pending);
  if (one_call) {
    UartSendBytes(uart, text);
  } else {
    for (const char b : text) UartSendByte(uart, static_cast<std::uint8_t>(b));
  }
  Outcome o{line.take_sent(), "", uart.XoffReceived, uart.sends_given_up, uart.sent_since_poll};
  while (UartByteReady(uart)) o.ring += static_cast<char>(UartReadByte(uart));
  UartClose(uart);
  rig.machine.waiter().remove(line);
  return o;
}

std::string TextOf(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('!' + i % 90);
  return text;
}

void ExpectSameOutcome(const Outcome& whole, const Outcome& bytes, const std::string& what) {
  EXPECT_EQ(whole.sent, bytes.sent) << what;
  EXPECT_EQ(whole.ring, bytes.ring) << what;
  EXPECT_EQ(whole.xoff, bytes.xoff) << what;
  EXPECT_EQ(whole.given_up, bytes.given_up) << what;
  EXPECT_EQ(whole.sent_since_poll, bytes.sent_since_poll) << what;
}

// A text sent in one call does what its bytes sent one by one do, also when
// the caller's bytes arrive while it goes out: the same bytes reach the line,
// the same reach the ring, XOFF holds the rest back, and the line is polled
// after as many bytes.
TEST(UartDriver, ATextInOneCallActsAsItsBytesOneByOne) {
  struct Case {
    const char* what;
    std::size_t length;
    int arrive_at;  // after the line's n-th send, or kBefore...
    const char* arrives;
    bool sent_whole;
  };
  // clang-format off
  const Case cases[] = {
      {"a short text",                        40,   kBeforeTaken,    "",       true},
      {"a text over two line polls",          2500, kBeforeTaken,    "",       true},
      {"bytes arrive during the send",        2500, 3,               "ab",     true},
      {"XOFF, then a byte that lifts it",     2500, 5,               "\x13x", true},
      {"XOFF until the session gives up",     2500, 7,               "\x13",  false},
      {"XOFF before the text",                300,  kBeforeTaken,    "\x13",  false},
      {"XOFF before the text, not yet taken", 300,  kBeforeNotTaken, "\x13",  false},
      {"a byte before the text, not taken",   300,  kBeforeNotTaken, "k",      true},
      {"XON alone changes nothing",           300,  2,               "\x11",  true},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string text = TextOf(c.length);
    const Outcome whole = SendText(text, true, c.arrive_at, c.arrives);
    ExpectSameOutcome(whole, SendText(text, false, c.arrive_at, c.arrives), c.what);
    std::string stored;
    for (const char b : std::string_view(c.arrives))
      if (b != '\x11' && b != '\x13') stored += b;
    EXPECT_EQ(whole.ring, stored) << c.what;
    if (c.sent_whole) {
      EXPECT_EQ(whole.sent, text) << c.what;
      EXPECT_EQ(whole.sent_since_poll, c.length % kSendPollBytes) << c.what;
    } else {
      EXPECT_TRUE(whole.given_up) << c.what;
      EXPECT_LT(whole.sent.size(), text.size()) << c.what;
      EXPECT_EQ(whole.sent, text.substr(0, whole.sent.size())) << c.what;
    }
  }
}

// Wherever among a text's accesses an XOFF is taken, the bytes after that
// access's XOFF look are held back, in one call as byte by byte.
TEST(UartDriver, AnXoffAtAnyAccessOfATextHoldsWhatFollows) {
  const std::string text = TextOf(200);
  for (int point = 1; point <= 24; ++point) {
    const std::string what = "XOFF at delivery point " + std::to_string(point);
    const Outcome whole = SendText(text, true, 1, "", point);
    ExpectSameOutcome(whole, SendText(text, false, 1, "", point), what);
    EXPECT_TRUE(whole.given_up) << what;
    // Four accesses a byte; an XOFF at a byte's THR write holds the next one.
    EXPECT_EQ(whole.sent.size(), static_cast<std::size_t>(point / 4)) << what;
  }
}

}  // namespace
