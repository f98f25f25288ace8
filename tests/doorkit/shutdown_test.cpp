// DoorShutdown on a started door: the node record, the line, the closing
// screen, the port given back, the exit code.
#include "doorkit/shutdown.h"

#include <gtest/gtest.h>

#include "common/comm_rig.h"
#include "common/temp_files.h"
#include "doorkit/kit.h"
#include "doorkit/records.h"
#include "doorkit/startup.h"
#include "platform/pc/interrupts.h"
#include "common/startup_board.h"

namespace {

using startup_test::BoardMachine;
using startup_test::small_board;
using test_common::read_file;

constexpr char kUartNode[] =
    "Baud = 38400\nCommDriver = 2\nComPort = 1\nModemHangupString = \"ATH0\"\n";
// The COM2 counterpart with another CommDriver value and its own hang-up string, so the text sent
// shows which configuration was used.
constexpr char kFossilNode[] =
    "Baud = 19200\nCommDriver = 1\nComPort = 2\nModemHangupString = \"ATZ\"\n";

// Screen rows come back padded with blanks; without them a blank row compares equal to "".
std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Each case gets a fresh board and line, because a shutdown ends the door for good. The door
// starts, receives some input and shuts down; everything is then checked from outside, after run()
// has handed back the exit code.
TEST(DoorShutdown, TheFourEndsOfThisDoor) {
  struct Case {
    const char* what;
    const char* config;
    std::uint8_t code;
    const char* reason;
    bool hang_up;
    // Text goes out only where a UART node is combined with hang_up: "ATH0" and two CRs. The local
    // cases expect nothing, although the same line is attached to the chip.
    const char* sent;  // what the caller's line got
    bool dtr_dropped;
    // Code 100 gives an error line in the local case but none in the remote one.
    const char* last_line;  // after "■ Closing Comport." and the reason
  };
  // clang-format off
  const Case cases[] = {
      {"remote lost carrier", kUartNode, 0,   "Lost carrier", true,  "ATH0\r\r", true,  ""},
      {"remote sysop exit",   kUartNode, 100, "Sysop exit.",  false, "",         false, ""},
      {"local sysop exit",    "",        100, "Sysop exit.",  false, "",         false,
       "\xFE BBS closed with error: 100"},
      {"local user timeout",  "",        0,   "User timeout", true,  "",         false, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    test_common::FakeSerialLine line;  // outlives the machine's chip that points at it
    BoardMachine b(small_board(c.config));
    b.machine().io().chip(1).set_backend(line);
    doorkit::Kit& kit = b.kit();
    // Stays false because DoorShutdown leaves through the guard in run() and never comes back to
    // the lambda.
    bool returned = false;
    const int code = b.machine().run([&] {
      doorkit::DoorStartup(kit);
      line.arrive("typed ahead");
      // Reading this port is a delivery point at which the chip takes in the arrived bytes, so on
      // a UART node there is input waiting for the purge checked below.
      b.machine().io().bus().in(0x3FF);
      doorkit::DoorShutdown(kit, c.code, c.reason, c.hang_up);
      returned = true;
    });
    EXPECT_FALSE(returned) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(line.sent, c.sent) << c.what << ": nothing of the closing screen reaches the caller";
    // Looks at the first recorded change of the control lines, both off; the empty() test must
    // come first, since front() needs an element.
    const bool dropped = !line.controls.empty() && line.controls.front() == std::pair(false, false);
    EXPECT_EQ(dropped, c.dtr_dropped) << c.what;

    EXPECT_EQ(Trimmed(b.row(1)), "ORVANE Doorkit Version 1.0Beta") << c.what;
    EXPECT_EQ(Trimmed(b.row(2)), std::string(76, '\xC4')) << c.what;
    EXPECT_EQ(Trimmed(b.row(3)), "\xFE Closing Comport.") << c.what;
    EXPECT_EQ(Trimmed(b.row(4)), std::string("\xFE ") + c.reason) << c.what;
    EXPECT_EQ(Trimmed(b.row(5)), c.last_line) << c.what;
    EXPECT_EQ(Trimmed(b.row(6)), "") << c.what;
    EXPECT_EQ(b.machine().screen().cell(0, 0).attr, 0x07) << c.what;

    // The port is given back and the kit's memory freed.
    EXPECT_FALSE(kit.comm.uart.PortOpen) << c.what;
    EXPECT_EQ(kit.comm.uart.Count, 0) << c.what << ": the ring was purged";
    // Vector 0x0C belongs to IRQ 4, the interrupt of COM1.
    EXPECT_EQ(b.machine().io().vectors().get(0x0C),
              platform::InterruptVectorTable::kBiosUnexpectedIrq)
        << c.what;
    // 0xF8 is 11111000 in binary: IRQ 0 to 2 stay enabled and IRQ 4 is masked.
    EXPECT_EQ(b.machine().io().pic().mask(), 0xF8) << c.what;
    EXPECT_FALSE(kit.blocks_created) << c.what;

    const std::string bytes = read_file(b.host("C:\\BBS\\DATA\\NODE.1"));
    // Must stop the test on a wrong size, as the decoding below expects one whole record.
    ASSERT_EQ(bytes.size(), doorkit::kNodeRecordSize) << c.what;
    const auto node = doorkit::decode<doorkit::NodeRecord>(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(node.Status, 0) << c.what;
    // The activity is overwritten with 20 blanks rather than shortened to an empty string, while
    // the user name stays.
    EXPECT_EQ(node.Activity.str(), std::string(20, ' ')) << c.what;
    EXPECT_EQ(node.UserName, "Ada Caller") << c.what;
  }
}

TEST(DoorShutdown, FossilNodeHangsUpThroughTheDriverAndWaitsForItsOutput) {
  BoardMachine b(small_board(kFossilNode));
  comm_test::FossilRecorder recorder;
  recorder.carrier_drops_with_dtr = true;
  doorkit::Kit& kit = b.kit();
  // Passed by reference so the calls land in this recorder and not in a copy, and set before
  // DoorStartup so the start-up already talks to it.
  kit.comm.fossil.int14 = std::ref(recorder);
  const int code = b.machine().run([&] {
    doorkit::DoorStartup(kit);
    doorkit::DoorShutdown(kit, 0, "Forced logoff", true);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(recorder.sent, "ATZ\r\r");
  // DTR is lowered once and then raised again.
  EXPECT_EQ(recorder.dtr, (std::vector<std::uint8_t>{0, 1}));
  ASSERT_FALSE(recorder.calls.empty());
  EXPECT_EQ(recorder.calls.back().ah(), 0x08) << "the last call waits for the output to leave";
  EXPECT_EQ(Trimmed(b.row(4)), "\xFE Forced logoff");
}

TEST(DoorShutdown, AnEmptyReasonWritesNoReasonLineAndAnUnwritableNodeFileIsNoObstacle) {
  BoardMachine b(small_board("DataPath = \"C:\\BBS\\NOWHERE\"\n"));
  doorkit::Kit& kit = b.kit();
  const int code = b.machine().run([&] {
    doorkit::DoorStartup(kit);
    doorkit::DoorShutdown(kit, 7, "", false);
  });
  EXPECT_EQ(code, 7);
  // With no reason line the error text moves up to row 4; with a reason it stands on row 5.
  EXPECT_EQ(Trimmed(b.row(4)), "\xFE BBS closed with error: 7");
}

TEST(DoorShutdown, CaptureFileIsClosedWithItsContents) {
  BoardMachine b(small_board("", "CaptureOn = 1\n"));
  doorkit::Kit& kit = b.kit();
  const int code = b.machine().run([&] {
    doorkit::DoorStartup(kit);
    // The test doesn't close the file itself, so the exact contents read after run() depend on the
    // shutdown doing it.
    kit.CaptureFile->WriteLn("captured");
    doorkit::DoorShutdown(kit, 0, "Sysop hangup.", true);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_file(b.host("C:\\BBS\\LOGS\\ORVCAP.1")), "captured\r\n");
}

}  // namespace
