// The comm layer's dispatch: the local column, and which driver call each
// operation becomes.
#include "comm/comm_port.h"

#include <gtest/gtest.h>

#include "common/comm_rig.h"
#include "platform/core/program_exit.h"

namespace {

using comm_test::CommRig;
using comm_test::FossilRecorder;
using namespace comm;

// A port already configured for one driver and speed, with the recorder standing in for the FOSSIL
// driver. The base is built first, so machine exists when port takes it.
struct PortRig : CommRig {
  PortRig(std::uint8_t driver, std::int32_t baud) {
    configure({.CommDriver = driver, .ComPort = 1, .Baud = baud});
    // std::ref makes the port call this very recorder; a copy would collect the calls where the
    // tests cannot see them.
    port.fossil.int14 = std::ref(recorder);
  }
  // The node's settings, as the start-up hands them over.
  void configure(const ComSettings& s) { port.configure(s); }
  // Declared before port, so it outlives the port that refers to it.
  FossilRecorder recorder;
  CommPort port{machine};
};

TEST(CommPort, LocalColumnReachesNoDriver) {
  struct Case {
    std::uint8_t driver;
    std::int32_t baud;
  };
  // Baud 0 is a local node whatever the driver; an unknown driver acts the same.
  const Case cases[] = {{1, 0}, {2, 0}, {0, 0}, {0, 9600}, {3, 9600}, {255, 38400}};
  for (const Case& c : cases) {
    PortRig rig(c.driver, c.baud);
    // A byte is waiting on the line, so the "not ready" and 0 below show that the port never looks
    // there.
    rig.line.arrive("x");
    // Tracing starts after the set-up, so an entry can come only from the calls that follow.
    rig.trace_on();
    ComFossilCheck(rig.port);
    ComOpen(rig.port);
    EXPECT_FALSE(ComCharReady(rig.port));
    EXPECT_FALSE(ComCarrier(rig.port));
    EXPECT_FALSE(ComRinging(rig.port));
    EXPECT_EQ(ComReadChar(rig.port), 0);
    ComSendString(rig.port, "hello");
    ComSendLine(rig.port, "there");
    ComPurgeInput(rig.port);
    ComHangup(rig.port);
    ComClose(rig.port);
    EXPECT_EQ(rig.port.driver(), CommDriverKind::kNone);
    // The message is evaluated only when the check fails, so front() is not reached on an empty
    // trace.
    EXPECT_TRUE(rig.trace.empty()) << int(c.driver) << "/" << c.baud << ": " << rig.trace.front();
    EXPECT_TRUE(rig.recorder.calls.empty()) << int(c.driver) << "/" << c.baud;
    EXPECT_EQ(rig.line.sent, "");
    EXPECT_EQ(rig.clock().now_ms(), platform::to_door_ms({1999, 12, 31, 10, 0, 0, 0}))
        << "no hang-up wait";
  }
}

// A shutdown can come before the start-up has read the settings: the port is
// local until it has them.
TEST(CommPort, LocalUntilConfigured) {
  // A plain CommRig, because PortRig would configure its port in the constructor.
  CommRig rig;
  CommPort port{rig.machine};
  rig.line.arrive("x");
  rig.trace_on();
  EXPECT_EQ(port.driver(), CommDriverKind::kNone);
  ComSendString(port, "lost");
  EXPECT_FALSE(ComCharReady(port));
  ComPurgeInput(port);
  ComClose(port);
  EXPECT_TRUE(rig.trace.empty()) << rig.trace.front();

  // The same port object changes from local to UART here. The earlier "lost" was dropped, not kept
  // for later: the line receives just "ok".
  port.configure({.CommDriver = 2, .ComPort = 1, .Baud = 9600});
  EXPECT_EQ(port.driver(), CommDriverKind::kUart);
  ComOpen(port);
  ComSendString(port, "ok");
  EXPECT_EQ(rig.line.sent, "ok");
  ComClose(port);
}

// The UART ends a line with LF CR, the FOSSIL side with CR LF. Both logs accumulate, so the later
// UART expectations still begin with the first line end.
TEST(CommPort, LineEndsDifferByDriver) {
  PortRig uart(2, 38400);
  ComOpen(uart.port);
  ComSendString(uart.port, "");
  EXPECT_EQ(uart.line.sent, "");
  ComSendLine(uart.port, "");
  EXPECT_EQ(uart.line.sent, "\n\r");
  ComSendLine(uart.port, "ab");
  EXPECT_EQ(uart.line.sent, "\n\rab\n\r");

  PortRig fossil(1, 19200);
  // An empty text must not reach the driver at all, which is why the call list is checked and not
  // just the bytes sent.
  ComSendString(fossil.port, "");
  EXPECT_TRUE(fossil.recorder.calls.empty());
  ComSendLine(fossil.port, "");
  EXPECT_EQ(fossil.recorder.sent, "\r\n");
}

TEST(CommPort, UartNodeOpensWithTheOverrideTextsAndReceives) {
  PortRig rig(2, 9600);
  // Changing a copy of the current settings keeps the driver, port and speed given to the rig.
  ComSettings s = rig.port.settings();
  s.ComIrqOverride = 3;
  s.ComBaseText = "$2F8";
  s.ComVectorText = "11";
  s.ComParity = 'E';
  s.ComDataBits = 7;
  s.ComStopBits = 1;
  rig.configure(s);
  // COM1's chip is not where the override points: COM2's is.
  rig.machine.io().chip(2).set_backend(rig.line);
  ComOpen(rig.port);
  EXPECT_EQ(rig.port.uart.BaseAddress, 0x2F8);
  EXPECT_EQ(rig.port.uart.VectorNumber, 11);
  // IRQ 3 is bit 3 of the interrupt mask, and a cleared bit lets it through: F8h becomes F0h.
  // Closing has to set the bit again.
  EXPECT_EQ(rig.machine.io().pic().mask(), 0xF8 & ~0x08);
  ASSERT_FALSE(rig.line.formats.empty());
  EXPECT_EQ(
      rig.line.formats.back(),
      (platform::LineFormat{.rate_bps = 9600, .data_bits = 7, .parity = platform::Parity::Even}));

  rig.line.arrive("ok");
  rig.deliver();
  EXPECT_TRUE(ComCharReady(rig.port));
  EXPECT_EQ(ComReadChar(rig.port), 'o');
  // The "k" of "ok" is still unread, so the purge has something to drop.
  ComPurgeInput(rig.port);
  EXPECT_FALSE(ComCharReady(rig.port));
  EXPECT_TRUE(ComCarrier(rig.port));

  ComClose(rig.port);
  EXPECT_FALSE(rig.port.uart.PortOpen);
  EXPECT_EQ(rig.machine.io().pic().mask(), 0xF8);
}

TEST(CommPort, TextsThatAreNoNumbersGiveZero) {
  PortRig rig(2, 9600);
  ComSettings s = rig.port.settings();
  s.ComIrqOverride = 4;
  // Hexadecimal needs a leading "$". Without it "F" is not a digit, and the whole text gives 0,
  // not the 3 in front.
  s.ComBaseText = "3F8h";
  s.ComVectorText = "x";
  rig.configure(s);
  ComOpen(rig.port);
  EXPECT_EQ(rig.port.uart.BaseAddress, 0);
  EXPECT_EQ(rig.port.uart.VectorNumber, 0);
  ComClose(rig.port);
}

TEST(CommPort, FossilNodeCallsTheDriverOnComPort) {
  PortRig rig(1, 2400);
  ComSettings s = rig.port.settings();
  s.ComPort = 2;
  s.ComParity = 'e';
  s.ComDataBits = 7;
  s.ComStopBits = 2;
  rig.configure(s);
  ComFossilCheck(rig.port);
  ComOpen(rig.port);
  // One peek answer serves both questions: a waiting byte means ready, and a carriage return also
  // counts as ringing.
  rig.recorder.peek_ax = 0x000D;
  EXPECT_TRUE(ComCharReady(rig.port));
  EXPECT_TRUE(ComRinging(rig.port));
  EXPECT_TRUE(ComCarrier(rig.port));
  rig.recorder.input = "k";
  EXPECT_EQ(ComReadChar(rig.port), 'k');
  ComPurgeInput(rig.port);
  ComClose(rig.port);
  std::vector<std::uint8_t> functions;
  bool all_on_port_1 = true;
  for (const auto& r : rig.recorder.calls) {
    // The functions are compared as one list, so an additional call or a changed order fails too.
    // COM2 is port 1 to the driver, which counts from 0.
    functions.push_back(r.ah());
    all_on_port_1 = all_on_port_1 && r.dx == 1;
  }
  EXPECT_EQ(functions, (std::vector<std::uint8_t>{0x04, 0x00, 0x0C, 0x0C, 0x03, 0x02, 0x08}))
      << "close calls nothing: the BBS keeps using the driver";
  EXPECT_TRUE(all_on_port_1);
  // The second call sets the line: A0h for 2400 baud, 18h for even parity (the small 'e' counts),
  // 04h for two stop bits and 02h for seven data bits add up to BEh.
  EXPECT_EQ(rig.recorder.calls[1].al(), 0xBE);
  EXPECT_TRUE(rig.trace.empty());

  // Comes last because the check now leaves by an exception that ends the program.
  rig.recorder.loaded = false;
  EXPECT_THROW(ComFossilCheck(rig.port), platform::ProgramExit);
}

TEST(CommPort, HangupGoesToTheNodesDriver) {
  PortRig uart(2, 38400);
  ComOpen(uart.port);
  // Forgets what opening did to the control lines, leaving just the hang-up's own drop and rise to
  // compare.
  uart.line.controls.clear();
  ComHangup(uart.port);
  EXPECT_EQ(uart.line.controls, (std::vector<std::pair<bool, bool>>{{false, false}, {true, true}}));

  PortRig fossil(1, 19200);
  // With the carrier gone after the DTR pulse, the hang-up has no reason to go on to modem
  // commands.
  fossil.recorder.carrier_drops_with_dtr = true;
  ComHangup(fossil.port);
  EXPECT_EQ(fossil.recorder.dtr, (std::vector<std::uint8_t>{0, 1}));
}

}  // namespace
