/*
 * Drives one HostLine over a socket pair or a pty and checks what the caller's end sees and what
 * the line says of its carrier and buffers. The test plays both sides: rig.send() pushes bytes as
 * the door, the peer or master descriptor acts as the caller, and rig.client collects what the
 * line hands in. Data moves only when something drives it: poll_now() brings input in, wait(0) and
 * flush() push output out, and the line's own thread may send as well. Tests that count writes or
 * need output to stay buffered therefore turn background sending off before they open the line.
 */
#include "platform/host/line/host_line.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <termios.h>

#include "line_test_support.h"

namespace {

using namespace platform;
using namespace platform::testing;
using namespace test_common;

TEST(HostLine, OutputLeavesAtOnceAfterAWaitThenInLargeWrites) {
  SocketPair pair;
  LineRig rig("fd:" + std::to_string(pair.door.fd));
  // Otherwise the line's own thread could send the buffered bytes at any moment, and the write
  // counts below would depend on timing.
  rig.line->set_background_send(false);
  rig.line->open();
  rig.waiter.wait(0);  // the door's first wait: opening is news it takes
  rig.send(std::string(1000, 'a'));
  EXPECT_EQ(rig.line->write_calls(), 1u) << "the first byte after opening leaves at once";
  EXPECT_EQ(read_bytes(pair.peer.fd, 1), "a");
  EXPECT_TRUE(nothing_waiting(pair.peer.fd)) << "the rest is buffered";
  rig.waiter.wait(0);
  EXPECT_EQ(rig.line->write_calls(), 2u) << "one write for the rest, before the wait";
  EXPECT_EQ(read_bytes(pair.peer.fd, 999), std::string(999, 'a'));

  const std::size_t full = HostLine::kOutputBufferBytes;
  // Two writes are counted so far. One byte leaves alone (3), two full buffers follow (4 and 5),
  // and the last 100 bytes stay buffered until the wait (6).
  rig.send(std::string(1 + 2 * full + 100, 'b'));
  EXPECT_EQ(rig.line->write_calls(), 5u)
      << "the first byte after the wait, then a write each time the buffer filled";
  rig.waiter.wait(0);
  EXPECT_EQ(rig.line->write_calls(), 6u);
  EXPECT_EQ(read_bytes(pair.peer.fd, 1 + 2 * full + 100), std::string(1 + 2 * full + 100, 'b'));
}

// The door writes, then works without waiting: the line's own thread sends.
TEST(HostLine, OutputLeavesWhileTheDoorRunsOnWithoutWaiting) {
  SocketPair pair;
  LineRig rig("fd:" + std::to_string(pair.door.fd));
  // Background sending keeps its default here, and nothing below waits or flushes, so only that
  // default can get the whole text out.
  rig.line->open();
  rig.send("Please wait");
  EXPECT_EQ(read_bytes(pair.peer.fd, 11), "Please wait") << "sent with no wait and no flush";
}

TEST(HostLine, SocketLosesCarrierWhenThePeerCloses) {
  SocketPair pair;
  LineRig rig("fd:" + std::to_string(pair.door.fd));
  rig.line->open();
  write_all(pair.peer.fd, "bye");
  // The peer closes while its bytes are still unread in the door's socket. The line has to deliver
  // them first, so the carrier is checked only after a second poll_now().
  pair.peer.reset();
  rig.waiter.poll_now();
  EXPECT_TRUE(rig.line->ready()) << "the waiting door is woken";
  EXPECT_EQ(rig.take_all(), "bye") << "what came before the close is kept";
  rig.waiter.poll_now();
  EXPECT_FALSE(rig.line->carrier());
  EXPECT_TRUE(rig.line->can_transmit()) << "a dead line drops output instead of blocking";
  // With the carrier gone the pushed bytes are discarded, so the output counts as empty without a
  // flush.
  rig.send("lost");
  EXPECT_TRUE(rig.line->output_empty());
}

TEST(HostLine, WritingToAGonePeerIsALostCarrierNotASignal) {
  SocketPair pair;
  LineRig rig("fd:" + std::to_string(pair.door.fd));
  rig.line->open();
  // No poll_now() follows, so the line learns that the peer is gone from its own failing write. A
  // SIGPIPE would by default end the whole test process.
  pair.peer.reset();
  rig.send("hello");
  rig.line->flush();  // EPIPE without SIGPIPE
  EXPECT_FALSE(rig.line->carrier());
}

TEST(HostLine, HangUpShutsASocketDownEvenWhileTheBbsHoldsACopy) {
  SocketPair pair;
  // While this copy is open, closing the line's descriptor alone would not end the connection. The
  // peer sees the end only because the socket itself is shut down, which acts on every copy.
  Fd bbs_copy(::dup(pair.door.fd));
  LineRig rig("fd:" + std::to_string(pair.door.fd));
  rig.line->open();
  rig.send("bye");
  rig.line->set_modem_control(false, false);
  EXPECT_EQ(read_bytes(pair.peer.fd, 3), "bye") << "output before the drop still goes out";
  EXPECT_TRUE(sees_end(pair.peer.fd));
  EXPECT_FALSE(rig.line->carrier());
  rig.line->set_modem_control(true, true);  // DTR back up: the call stays gone
  EXPECT_FALSE(rig.line->carrier());
  // Cleared so that the pair does not close the number a second time, when it might already belong
  // to another descriptor.
  pair.door.fd = -1;  // the line closed its end
}

TEST(HostLine, PtyIsRawAndHasCarrierWhileItsOtherSideIsOpen) {
  Pty pty;
  ASSERT_FALSE(pty.slave_path.empty());
  LineRig rig(pty.slave_path);
  rig.line->open();
  ASSERT_TRUE(rig.line->is_open()) << (rig.notices.empty() ? "" : rig.notices[0]);
  EXPECT_TRUE(rig.line->carrier());
  // With usual terminal settings the LF would reach the master as CR LF, and four bytes would not
  // match.
  rig.send("a\nb\xFF");
  rig.line->flush();
  EXPECT_EQ(read_bytes(pty.master.fd, 4), "a\nb\xFF") << "no output processing";
  // With usual terminal settings CR would become LF, 03h would be taken as the interrupt key, and
  // input would be held until a line end.
  write_all(pty.master.fd, "x\r\x03");
  rig.pass();
  EXPECT_EQ(rig.take_all(), "x\r\x03") << "no input processing, no signal keys";
  pty.master.reset();
  rig.waiter.poll_now();
  EXPECT_FALSE(rig.line->carrier());
}

TEST(HostLine, HangUpOnAPtyClosesTheDoorsEnd) {
  Pty pty;
  ASSERT_FALSE(pty.slave_path.empty());
  LineRig rig(pty.slave_path);
  rig.line->open();
  // Only the first argument drops; the second stays true, and that is enough to hang up. The line
  // holds the only open slave descriptor, so closing it is what the master sees as the end.
  rig.line->set_modem_control(false, true);
  EXPECT_TRUE(sees_end(pty.master.fd));
  EXPECT_FALSE(rig.line->carrier());
}

TEST(HostLine, FullInputBufferTakesTheDescriptorOutOfThePoll) {
  SocketPair pair;
  LineRig rig("fd:" + std::to_string(pair.door.fd));
  // can_receive() is false from the start, so what arrives stays in the line's own buffer until
  // the loop below makes room.
  rig.client.room = 0;  // a driver that takes nothing yet
  rig.line->open();
  std::string sent;
  for (int i = 0; i < 6000; ++i) sent += static_cast<char>('0' + i % 10);
  write_all(pair.peer.fd, sent);
  pair.peer.reset();  // and gone: a hang-up must not make the door spin
  rig.waiter.poll_now();
  rig.waiter.poll_now();
  // A poll reports a hang-up even for a descriptor that asks for no events, so a full line has to
  // leave its descriptor out altogether. Otherwise each wait would return at once.
  std::vector<pollfd> fds;
  rig.line->collect_fds(fds);
  EXPECT_TRUE(fds.empty()) << "full: nothing to poll for";
  EXPECT_TRUE(rig.line->carrier()) << "not polled while full";

  // room limits the total collected, so each pass lets in 1000 more bytes: accept_input() hands
  // over buffered ones and poll_now() refills the buffer from the socket. The limit of 100 passes
  // ends the test if the line gets stuck.
  for (int pass = 0; pass < 100 && rig.client.got.size() < sent.size(); ++pass) {
    rig.client.room += 1000;
    rig.line->accept_input();
    rig.waiter.poll_now();
  }
  EXPECT_EQ(rig.client.got, sent) << "every byte, in order, none lost while the client was full";
  rig.waiter.poll_now();
  EXPECT_FALSE(rig.line->carrier());
}

// The chip reads the line's status on every register read; each read must
// say what the line's state is after every kind of change.
TEST(HostLine, StatusFollowsEveryChange) {
  for (const char* options : {"", ",telnet"}) {
    SocketPair pair;
    // A small socket send buffer keeps one flush from taking the whole output buffer, which the
    // "partly written" step below depends on.
    const int small = 4096;
    ::setsockopt(pair.door.fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    LineRig rig("fd:" + std::to_string(pair.door.fd) + options);
    HostLine& line = *rig.line;
    line.set_background_send(false);
    struct Expected {
      bool carrier;
      bool room;
      bool empty;
    };
    // Compares the separate ways of asking for the same state at one moment: the status struct,
    // the bits, can_transmit() and output_empty() must not drift apart after a step.
    const auto agrees = [&](const char* step, Expected want) {
      const ModemStatus m = line.modem_status();
      EXPECT_EQ(m.carrier, want.carrier) << options << ": " << step;
      EXPECT_EQ(line.can_transmit(), want.room) << options << ": " << step;
      EXPECT_EQ(m.cts, want.room) << options << ": " << step << " (CTS follows room)";
      EXPECT_EQ(line.modem_bits(), platform::modem_bits_of(m))
          << options << ": " << step << " (the bits the chip reads)";
      EXPECT_EQ(line.output_empty(), want.empty) << options << ": " << step;
    };
    // Without a carrier output is dropped, so the line has room and is empty although nothing is
    // open.
    agrees("not open yet", {false, true, true});
    line.open();
    if (*options) read_bytes(pair.peer.fd, 12);  // the telnet offer
    agrees("open", {true, true, true});
    rig.send("x");
    agrees("the first byte, sent at once", {true, true, true});
    EXPECT_EQ(read_bytes(pair.peer.fd, 1), "x");
    write_all(pair.peer.fd, "ab");
    rig.waiter.poll_now();
    EXPECT_EQ(rig.take_all(), "ab") << options;
    std::size_t sent = 0;
    // The exact count also shows that no byte left early: "x" used the immediate write and no
    // wait() has run since. The upper limit ends the loop if the line never reports itself full.
    while (line.can_transmit() && sent < 10'000'000) {
      line.output().push('y');
      ++sent;
    }
    ASSERT_EQ(sent, HostLine::kOutputBufferBytes) << options << ": a full buffer";
    agrees("full", {true, false, false});
    line.flush();
    agrees("partly written", {true, true, false});
    // The caller reads, the line writes the rest as the socket takes it.
    std::string got;
    // Reading and waiting must alternate, because the socket takes more only after the peer has
    // read some. MSG_DONTWAIT keeps recv from blocking when nothing has arrived yet.
    for (int pass = 0; pass < 1000 && (got.size() < sent || !line.output_empty()); ++pass) {
      char buf[4096];
      const ssize_t n = ::recv(pair.peer.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      rig.waiter.wait(0);
    }
    EXPECT_EQ(got, std::string(sent, 'y')) << options;
    agrees("all written", {true, true, true});
    pair.peer.reset();
    rig.waiter.poll_now();
    rig.waiter.poll_now();
    agrees("carrier lost", {false, true, true});
  }
}

TEST(HostLine, TelnetNegotiatesOnConnectAndKeepsCommandsFromTheDoor) {
  SocketPair pair;
  LineRig rig("fd:" + std::to_string(pair.door.fd) + ",telnet");
  rig.line->open();
  // In telnet terms: WILL echo, WILL suppress go-ahead, WILL binary and DO binary, three bytes
  // each.
  EXPECT_EQ(read_bytes(pair.peer.fd, 12), bytes({255, 251, 1, 255, 251, 3, 255, 251, 0, 255, 253, 0}));

  // The first four commands answer the line's own offers and get no reply. DO 24 and WILL 31 were
  // not offered, so they are refused with WONT 24 and DONT 31. In the data, 255 255 is one FFh, CR
  // NUL and CR LF both become a lone CR, and 255 241 vanishes.
  write_all(pair.peer.fd, bytes({255, 253, 1, 255, 253, 3, 255, 253, 0, 255, 251, 0,  // answers
                                 255, 253, 24, 255, 251, 31,                             // others
                                 'A', 255, 255, 'B', 13, 0, 'C', 13, 10, 'D', 255, 241}));
  rig.pass();
  EXPECT_EQ(rig.take_all(), "A\xFF" "B\rC\rD");
  EXPECT_EQ(read_bytes(pair.peer.fd, 6), bytes({255, 252, 24, 255, 254, 31}));

  rig.send("x\xFF");
  rig.line->flush();
  EXPECT_EQ(read_bytes(pair.peer.fd, 3), "x\xFF\xFF");
}

TEST(HostLine, Utf8BothWays) {
  SocketPair pair;
  LineRig rig("fd:" + std::to_string(pair.door.fd) + ",utf8");
  rig.line->open();
  // C4h and B0h become three bytes each and FFh becomes two, which with "A" and 01h makes ten. The
  // control byte 01h goes out unchanged, although the smiley sent below comes in as 01h.
  rig.send("\xC4\xB0" "A\x01\xFF");
  rig.line->flush();
  EXPECT_EQ(read_bytes(pair.peer.fd, 10), "\u2500\u2591A\x01\u00A0");

  // C3h needs a continuation byte and "(" is not one, so only C3h is dropped and "(" is kept.
  write_all(pair.peer.fd, "\u00E9\u263Ax\xFF\u20AC\xC3(");
  rig.pass();
  EXPECT_EQ(rig.take_all(), "\x82\x01x(") << "FFh, the euro sign and the broken sequence are dropped";
}

TEST(HostLine, TelnetAndUtf8Together) {
  SocketPair pair;
  LineRig rig("fd:" + std::to_string(pair.door.fd) + ",telnet,utf8");
  rig.line->open();
  read_bytes(pair.peer.fd, 12);
  // Telnet commands have to be taken out before UTF-8 is decoded; only then do E2h 94h 80h join up
  // as one glyph, C4h.
  write_all(pair.peer.fd, bytes({0xE2, 255, 241, 0x94, 0x80, 13, 0}));  // a NOP inside a glyph
  rig.pass();
  EXPECT_EQ(rig.take_all(), "\xC4\r");
}

TEST(HostLine, DelbsAndHomeForModernCallers) {
  SocketPair pair;
  LineRig rig("fd:" + std::to_string(pair.door.fd) + ",delbs,home");
  rig.line->set_background_send(false);
  rig.line->open();
  // The clear screen leaves in two writes: the home still follows it.
  rig.send("A\x1B[");
  // The flush forces the cut inside the sequence, so the line has to remember the ESC [ it has
  // already sent.
  rig.line->flush();
  rig.send("2JB");
  rig.line->flush();
  EXPECT_EQ(read_bytes(pair.peer.fd, 9), "A\x1B[2J\x1B[HB");

  write_all(pair.peer.fd, "x\x7F");
  rig.pass();
  EXPECT_EQ(rig.take_all(), "x\x08");
}

TEST(HostLine, DescriptorThatIsNotOpenIsReportedAsNoCarrier) {
  LineRig rig("fd:987");
  rig.line->open();
  EXPECT_FALSE(rig.line->carrier());
  ASSERT_EQ(rig.notices.size(), 1u);
  EXPECT_NE(rig.notices[0].find("DOORKIT_COM1"), std::string::npos) << rig.notices[0];
  rig.send("x");
  EXPECT_TRUE(rig.line->output_empty());
}

TEST(HostLine, InheritedDescriptorGetsItsFlagsBack) {
  SocketPair pair;
  // These flags belong to the open file that all copies of the descriptor share, so a leftover
  // O_NONBLOCK would also change reads and writes for any other holder.
  const int flags = ::fcntl(pair.door.fd, F_GETFL);
  {
    // The inner scope destroys the line before the flags are compared and while "end" may still be
    // buffered.
    LineRig rig("fd:" + std::to_string(pair.door.fd));
    rig.line->open();
    EXPECT_NE(::fcntl(pair.door.fd, F_GETFL) & O_NONBLOCK, 0);
    rig.send("end");
  }
  EXPECT_EQ(::fcntl(pair.door.fd, F_GETFL), flags) << "still open, flags as found";
  EXPECT_EQ(read_bytes(pair.peer.fd, 3), "end") << "sent at close";
}

}  // namespace

namespace {

TEST(HostLine, InheritedTtyIsRawWhileInUseAndGetsItsSettingsBack) {
  Pty pty;
  ASSERT_FALSE(pty.slave_path.empty());
  Fd slave(::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  termios before{};
  ASSERT_EQ(::tcgetattr(slave.fd, &before), 0);
  // If the terminal did not start in line mode, the check for raw mode below would prove nothing.
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  {
    LineRig rig("fd:" + std::to_string(slave.fd));
    rig.line->open();
    termios during{};
    ::tcgetattr(slave.fd, &during);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_TRUE(rig.line->carrier());
  }
  termios after{};
  ::tcgetattr(slave.fd, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

}  // namespace
