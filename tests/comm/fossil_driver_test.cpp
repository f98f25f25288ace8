// The FOSSIL binding: the register block of every call, the line byte, the
// answers it reads back, the hang-up sequence and the "not loaded" screen.
#include "comm/fossil_driver.h"

#include <gtest/gtest.h>

#include "common/comm_rig.h"
#include "common/descriptors.h"
#include "platform/core/program_exit.h"

namespace {

using comm_test::CommRig;
using comm_test::FossilRecorder;
using platform::FossilRegs;
using namespace comm;

// A driver binding whose calls land in the recorder, on a machine whose screen can be read back.
struct FossilRig : CommRig {
  FossilRig() { fossil.int14 = std::ref(recorder); }
  // Takes a row counted from 1, as the console does, while cells count from 0. The result has 80
  // characters, trailing blanks included, so expected texts must be padded.
  std::string screen_row(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(machine.screen().cell(row - 1, c).ch);
    return s;
  }
  FossilRecorder recorder;
  FossilDriver fossil{machine};
};

// Builds the block a call should hand over: function in the high byte of AX, argument in the low
// one, so sending 'K' gives 014Bh. The other registers keep their defaults, and a stray value in
// one makes the comparison fail.
FossilRegs Block(std::uint8_t ah, std::uint16_t dx, std::uint8_t al = 0) {
  FossilRegs r;
  r.ax = static_cast<std::uint16_t>(ah << 8 | al);
  r.dx = dx;
  return r;
}

TEST(FossilDriver, EveryCallHandsOverAClearedBlockWithFunctionPortAndArgument) {
  struct Case {
    const char* what;
    std::function<void(FossilDriver&, std::uint8_t port)> call;
    std::uint8_t ah;
    std::uint8_t al;
  };
  const Case cases[] = {
      {"set line", [](FossilDriver& f, std::uint8_t p) { FossilSetLine(f, p, 9600, 8, 'N', 1); },
       0x00, 0xE3},
      {"send", [](FossilDriver& f, std::uint8_t p) { FossilSendByte(f, p, 'K'); }, 0x01, 'K'},
      {"read", [](FossilDriver& f, std::uint8_t p) { FossilReadByte(f, p); }, 0x02, 0},
      {"carrier", [](FossilDriver& f, std::uint8_t p) { FossilCarrier(f, p); }, 0x03, 0},
      {"init", [](FossilDriver& f, std::uint8_t p) { FossilInit(f, p); }, 0x04, 0},
      {"dtr on", [](FossilDriver& f, std::uint8_t p) { FossilSetDtr(f, p, true); }, 0x06, 1},
      {"dtr off", [](FossilDriver& f, std::uint8_t p) { FossilSetDtr(f, p, false); }, 0x06, 0},
      {"flush", [](FossilDriver& f, std::uint8_t p) { FossilFlushOutput(f, p); }, 0x08, 0},
      {"ready", [](FossilDriver& f, std::uint8_t p) { FossilByteReady(f, p); }, 0x0C, 0},
      {"ringing", [](FossilDriver& f, std::uint8_t p) { FossilRinging(f, p); }, 0x0C, 0},
  };
  for (const Case& c : cases) {
    // The binding counts ports from 1 and the driver from 0, so these must arrive in DX as 0, 1
    // and 7.
    for (const std::uint8_t port : {1, 2, 8}) {
      FossilRig rig;
      // Leftovers of an earlier call must never leak into the next block.
      rig.recorder.peek_ax = 0x1234;
      c.call(rig.fossil, port);
      // Stops the test here on a wrong count, since the next check indexes the first call.
      ASSERT_EQ(rig.recorder.calls.size(), 1u) << c.what;
      EXPECT_EQ(rig.recorder.calls[0], Block(c.ah, port - 1, c.al))
          << c.what << " on port " << int(port);
    }
  }
}

// The rate sits in bits 5 to 7, parity in bits 3 and 4, the second stop bit in bit 2 and the data
// bits less 5 in bits 0 and 1. For 600 baud, 8 bits, odd, 2 stop bits: 60h + 08h + 04h + 03h =
// 6Fh. Values the byte cannot express leave their bits at 0, as parity 'x' and 3 stop bits do.
TEST(FossilDriver, LineByte) {
  struct Case {
    std::uint32_t rate;
    std::uint8_t data_bits;
    char parity;
    std::uint8_t stop_bits;
    std::uint8_t line;
  };
  // clang-format off
  const Case cases[] = {
      {9600,   8, 'N', 1, 0xE3},
      {2400,   7, 'E', 2, 0xBE},
      {19200,  8, 'N', 1, 0x03},  // not in the table: rate bits 00h
      {38400,  8, 'N', 1, 0x03},
      {115200, 8, 'N', 1, 0x03},
      {150,    5, 'o', 1, 0x28},
      {300,    6, 'e', 1, 0x59},
      {600,    8, 'O', 2, 0x6F},
      {1200,   9, 'x', 1, 0x80},  // 9 data bits: 00h
      {4800,   7, 'N', 3, 0xC2},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(FossilLineByte(c.rate, c.data_bits, c.parity, c.stop_bits), c.line) << c.rate;
  }
}

// FFFFh in AX means that no byte waits; another answer carries the byte in its low half. Ringing
// asks for one particular byte, 0Dh, so it implies ready but not the reverse.
TEST(FossilDriver, PeekAnswers) {
  struct Case {
    std::uint16_t ax;
    bool ready;
    bool ringing;
  };
  // clang-format off
  const Case cases[] = {
      {0xFFFF, false, false},  // nothing waiting
      {0x0041, true,  false},  // "A"
      {0x0052, true,  false},  // "R" of a RING result is not enough
      {0x000D, true,  true },  // CR leads a verbose result code
  };
  // clang-format on
  for (const Case& c : cases) {
    FossilRig rig;
    rig.recorder.peek_ax = c.ax;
    EXPECT_EQ(FossilByteReady(rig.fossil, 1), c.ready) << std::hex << c.ax;
    EXPECT_EQ(FossilRinging(rig.fossil, 1), c.ringing) << std::hex << c.ax;
  }
}

// The log runs on through the sends: "ab", then "c" with its line end, then a bare line end. An
// empty string sends nothing, but an empty line still sends CR LF.
TEST(FossilDriver, SendStringAndLine) {
  FossilRig rig;
  FossilSendString(rig.fossil, 2, "");
  EXPECT_TRUE(rig.recorder.calls.empty());
  FossilSendString(rig.fossil, 2, "ab");
  FossilSendLine(rig.fossil, 2, "c");
  FossilSendLine(rig.fossil, 2, "");
  EXPECT_EQ(rig.recorder.sent, "abc\r\n\r\n");
}

// The carrier is asked for once after the DTR pulse and once after each attempt. The late modem
// shows it three times, after the pulse and after attempts one and two, so the fourth status call,
// after attempt three, finds it gone.
TEST(FossilDriver, HangupPulsesDtrThenTriesTheModemAtMostThreeTimes) {
  struct Case {
    const char* what;
    bool drops_with_dtr;
    int carrier_calls;  // status calls that still show the carrier; -1: all
    int attempts;
    bool result;
  };
  // clang-format off
  const Case cases[] = {
      {"carrier drops with DTR", true,  -1, 0, true },
      {"modem hangs up at once", false,  1, 1, true },
      {"modem hangs up late",    false,  3, 3, true },
      {"stubborn modem",         false, -1, 3, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    FossilRig rig;
    rig.recorder.carrier_drops_with_dtr = c.drops_with_dtr;
    rig.recorder.carrier_calls = c.carrier_calls;
    // Time is read from the rig's clock, the one the hang-up waits on, so the durations can be
    // compared exactly.
    const auto start = rig.clock().now_ms();
    EXPECT_EQ(FossilHangup(rig.fossil, 1), c.result) << c.what;
    EXPECT_EQ(rig.recorder.dtr, (std::vector<std::uint8_t>{0, 1})) << c.what;
    std::string commands;
    for (int i = 0; i < c.attempts; ++i) commands += "+++ATH0\r\n";
    EXPECT_EQ(rig.recorder.sent, commands) << c.what;
    // The pulse costs 600 ms and an attempt two waits of 3000 ms, so one attempt ends at 6600 ms
    // and three at 18600 ms. A refused hang-up takes as long as one that succeeds at the third
    // attempt.
    EXPECT_EQ(rig.clock().now_ms() - start, 600 + 6000 * c.attempts) << c.what;
  }
}

TEST(FossilDriver, HangupWaitsOnTheDoorsClockBetweenTheSteps) {
  FossilRig rig;
  // One status call with carrier forces exactly one modem attempt, which keeps the timeline short.
  rig.recorder.carrier_calls = 1;
  const auto start = rig.clock().now_ms();
  std::vector<std::pair<std::int64_t, int>> steps;  // door time, function
  // Replaces the rig's direct link by a wrapper that notes time and function, then passes the call
  // on. The note comes first, because the recorder writes its answer into the same registers.
  rig.fossil.int14 = [&](FossilRegs& regs) {
    steps.emplace_back(rig.clock().now_ms() - start, regs.ah());
    rig.recorder(regs);
  };
  FossilHangup(rig.fossil, 1);
  // Bytes of one text share a time, so the waits fall between texts. The 3000 ms after "+++" let
  // the modem leave data mode before "ATH0" arrives as a command; the same wait after it gives the
  // line time to drop before the carrier is asked for.
  const std::vector<std::pair<std::int64_t, int>> expected = {
      {0, 6},    {600, 6},  {600, 3},                                    // DTR off, on, carrier?
      {600, 1},  {600, 1},  {600, 1},                                    // "+++"
      {3600, 1}, {3600, 1}, {3600, 1}, {3600, 1}, {3600, 1}, {3600, 1},  // "ATH0" CR LF
      {6600, 3},
  };
  EXPECT_EQ(steps, expected);
}

TEST(FossilDriver, InitReturnsWhenADriverAnswers) {
  FossilRig rig;
  FossilInit(rig.fossil, 2);
  EXPECT_EQ(rig.recorder.calls.size(), 1u);
  // A blank row shows that the error screen, which starts at the top, was not drawn.
  EXPECT_EQ(rig.screen_row(1), std::string(80, ' '));
}

TEST(FossilDriver, NotLoadedShowsTheErrorScreenAndEndsWithExitCodeOne) {
  FossilRig rig;
  rig.recorder.loaded = false;
  auto& console = rig.machine.console();
  // A small window, a colour and some text are left behind on purpose: the error screen has to
  // clear all three, or its rows would come out shifted, coloured or mixed with old text.
  console.Window(5, 5, 40, 10);
  console.SetTextAttr(0x1E);
  console.Write("left over");
  // No exit uses this value here, so a FossilInit that simply returns fails the check below.
  int code = -1;
  try {
    FossilInit(rig.fossil, 3);
  } catch (const platform::ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(rig.machine.screen().mode(), platform::VideoMode::kCO80);
  // The heading and its rule fill 76 columns, the last 4 staying blank. C4h is the horizontal line
  // and FEh the small square of code page 437.
  const std::string expected[] = {
      "ORVANE BBS System v1.0" + std::string(76 - 22, ' ') + std::string(4, ' '),
      std::string(76, '\xC4') + std::string(4, ' '),
      "\xFE BBS closed with errors." + std::string(80 - 25, ' '),
      "\xFE Fossil driver is not loaded." + std::string(80 - 30, ' '),
      std::string(80, ' '),
  };
  for (int row = 1; row <= 5; ++row) EXPECT_EQ(rig.screen_row(row), expected[row - 1]) << row;
  EXPECT_EQ(rig.machine.screen().cell(0, 0).attr, 0x07) << "the mode set cleared the colours too";
  // The same FEh square leaves as UTF-8 here, E2 96 A0, and each notice ends with a plain line
  // feed.
  EXPECT_EQ(rig.errors.str(),
            "\xE2\x96\xA0 BBS closed with errors.\n\xE2\x96\xA0 Fossil driver is not loaded.\n")
      << "headless, the notices also go to standard error";
}

// No int14 is set, so the calls go to the machine's own substitute. Just COM2 is given a
// descriptor: port 2 answers, while port 1 counts as having no driver and ends the program.
TEST(FossilDriver, TheMachinesSubstituteAnswersOnlyForASetPort) {
  std::ostringstream errors;
  auto setup = comm_test::TestSetup(errors);
  setup.variables["DOORKIT_COM2"] = "fd:0";
  platform::Machine machine(setup);
  FossilDriver fossil(machine);
  FossilInit(fossil, 2);
  EXPECT_THROW(FossilInit(fossil, 1), platform::ProgramExit);
}

// Without a driver of the test's own, a string goes to the machine's
// substitute byte by byte: the caller gets every byte, in order, and the texts
// one after another.
TEST(FossilDriver, SendStringReachesTheCallerThroughTheMachinesSubstitute) {
  // Declared before the machine, so it is destroyed after the machine that uses its descriptor.
  test_common::SocketPair pair;
  std::ostringstream errors;
  auto setup = comm_test::TestSetup(errors);
  setup.variables["DOORKIT_COM2"] = "fd:" + std::to_string(pair.door.fd);
  platform::Machine machine(setup);
  FossilDriver fossil(machine);
  FossilInit(fossil, 2);
  std::string all_bytes;
  // Covers 00h, FFh and the control codes, which a text treated as zero-ended or filtered would
  // lose.
  for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
  // From empty to 512 bytes, the last text holding the full byte range twice. Together they make
  // 522 bytes.
  const std::string texts[] = {"", "x", "\x1b[0;31m\xDB\xDB", all_bytes + all_bytes};
  std::string want;
  for (const std::string& text : texts) {
    FossilSendString(fossil, 2, text);
    want += text;
  }
  // Output may still be queued, so it is flushed before the other end reads.
  FossilFlushOutput(fossil, 2);
  // Comparing the joined texts at once also catches a byte lost or swapped where one text meets
  // the next.
  EXPECT_EQ(test_common::read_bytes(pair.peer.fd, want.size()), want);
}

}  // namespace
