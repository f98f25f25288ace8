// The terminal front-end on a pseudo-terminal: the test holds the master side
// and plays the sysop's terminal emulator.
#include "platform/host/console/tty_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "common/pty.h"
#include "platform/core/door_clock.h"
#include "platform/core/waiter.h"
#include "tests/platform/host/console/fake_screen.h"
#include "tests/platform/host/console/mini_vt.h"

using platform::Keystroke;
using platform::TtyTerminal;
using terminal_test::FakeScreen;
using terminal_test::KeyLog;
using terminal_test::MiniVt;
using test_common::Pty;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kPatience = std::chrono::seconds(10);

// Runs idle passes until `done` or the patience runs out.
bool wait_until(platform::Waiter& waiter, const std::function<bool()>& done) {
  const auto until = Clock::now() + kPatience;
  while (!done()) {
    if (Clock::now() > until) return false;
    waiter.wait(50);
  }
  return true;
}

TEST(TtyTerminal, TakesRawModeAndGivesTheTerminalBackOnce) {
  Pty pty(80, 25);
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ISIG);
  FakeScreen screen;
  KeyLog keys;
  {
    TtyTerminal term(screen, keys, pty.slave, pty.slave);
    EXPECT_EQ(screen.observer(), &term);
    termios raw{};
    ASSERT_EQ(::tcgetattr(pty.slave, &raw), 0);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));

    // The last screen is drawn at the end even when the door never waited.
    screen.put(0, 0, "last words", 0x0E);
    term.restore();
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);

    term.restore();  // a second call, and the destructor's, send nothing more
  }
  EXPECT_EQ(screen.observer(), nullptr);
  const std::string marker = "<end>";
  ASSERT_EQ(::write(pty.slave, marker.data(), marker.size()), ssize_t(marker.size()));
  ASSERT_TRUE(pty.read_until_text(marker));
  const std::string farewell = "\x1b[0m\x1b[?25h\x1b[25;1H\r\n";
  ASSERT_GE(pty.output.size(), farewell.size() + marker.size());
  EXPECT_EQ(pty.output.substr(pty.output.size() - farewell.size() - marker.size()),
            farewell + marker);
  EXPECT_EQ(pty.output.find(farewell), pty.output.rfind(farewell)) << "restored once";
  MiniVt vt(80, 25);
  vt.feed(pty.output.substr(0, pty.output.find(farewell)));
  EXPECT_EQ(vt.text(0, 0, 10), "last words");
}

TEST(TtyTerminal, KeysArriveAsPcKeystrokesAndEscAloneAfterItsTimeout) {
  Pty pty(80, 25);
  FakeScreen screen;
  KeyLog keys;
  TtyTerminal term(screen, keys, pty.slave, pty.slave);
  platform::HostClock clock;
  platform::Waiter waiter(clock);
  waiter.add(term);

  // Ctrl-C is a key, not a signal; Alt-x, F1 and Shift-F3 follow. (Sequences
  // split across reads are the decoder's tests: here the ESC timeout could
  // rightly fire between two writes.)
  pty.type("\x03\x1bx\x1bOP\x1b[1;2R");
  ASSERT_TRUE(wait_until(waiter, [&] { return keys.keys.size() >= 4; }));
  EXPECT_EQ(keys.keys, (std::vector<Keystroke>{{0x03, 0x2E}, {0, 0x2D}, {0, 0x3B}, {0, 0x56}}));

  // A lone ESC waits for its short real-time timeout through the deadline.
  keys.keys.clear();
  pty.type("\x1b");
  ASSERT_TRUE(wait_until(waiter, [&] { return !keys.keys.empty(); }));
  EXPECT_EQ(keys.keys, (std::vector<Keystroke>{{0x1B, 0x01}}));
  waiter.remove(term);
}

TEST(TtyTerminal, DrawsBeforeEveryWaitAndOtherwiseAtABoundedRate) {
  Pty pty(80, 25);
  FakeScreen screen;
  KeyLog keys;
  TtyTerminal term(screen, keys, pty.slave, pty.slave);
  term.before_block();
  EXPECT_FALSE(term.deadline()) << "nothing to draw, nothing to wait for";

  screen.put(5, 0, "first", 0x1F);
  const auto t0 = Clock::now();
  term.before_block();
  const auto t1 = Clock::now();
  ASSERT_TRUE(pty.read_until_text("first"));

  // A change right after a redraw is drawn no sooner than the interval
  // (unless the door waits): the deadline says when.
  screen.put(6, 0, "second", 0x1F);
  const auto d = term.deadline();
  ASSERT_TRUE(d);
  EXPECT_GE(*d, t0 + TtyTerminal::kRedrawInterval);
  EXPECT_LE(*d, t1 + TtyTerminal::kRedrawInterval);
  term.before_block();  // the door waits: drawn at once
  EXPECT_FALSE(term.deadline());
  ASSERT_TRUE(pty.read_until_text("second"));

  // While output streams, any pass of the Waiter draws once the deadline is due.
  screen.put(7, 0, "third", 0x1F);
  const auto due = term.deadline();
  ASSERT_TRUE(due);
  std::this_thread::sleep_until(*due);
  term.on_fds({});
  EXPECT_FALSE(term.deadline());
  ASSERT_TRUE(pty.read_until_text("third"));

  // And a door that writes without ever waiting is drawn too, from the changes
  // themselves, once the interval has passed.
  std::this_thread::sleep_for(TtyTerminal::kRedrawInterval);
  screen.put(8, 0, "fourth", 0x1F);
  for (int i = 0; i < TtyTerminal::kChangesPerClockCheck; ++i) term.screen_changed();
  ASSERT_TRUE(pty.read_until_text("fourth")) << "drawn without a pass of the Waiter";
}

TEST(TtyTerminal, ATooSmallTerminalGetsAMessageUntilItIsResized) {
  Pty pty(60, 20);
  FakeScreen screen;
  screen.put(0, 0, "visible again", 0x07);
  KeyLog keys;
  TtyTerminal term(screen, keys, pty.slave, pty.slave);
  term.before_block();
  ASSERT_TRUE(pty.read_until_text("This one is 60 x 20"));
  EXPECT_EQ(pty.output.find("visible again"), std::string::npos);

  // Resized without a signal: noticed at the next wait, with no screen change.
  pty.output.clear();
  pty.resize(80, 25);
  term.before_block();
  ASSERT_TRUE(pty.read_until_text("visible again"));

  // Resized with SIGWINCH: the resize pipe wakes the Waiter and the screen is drawn anew.
  pty.resize(60, 20);
  term.before_block();
  ASSERT_TRUE(pty.read_until_text("This one is 60 x 20"));
  pty.output.clear();
  pty.resize(100, 30);
  ::raise(SIGWINCH);
  platform::HostClock clock;
  platform::Waiter waiter(clock);
  waiter.add(term);
  waiter.poll_now();  // the pipe is readable: drawn without waiting for before_block
  ASSERT_TRUE(pty.read_until_text("visible again"));
  waiter.remove(term);
  MiniVt vt(100, 30);
  vt.feed(pty.output);
  EXPECT_EQ(vt.text(0, 0, 13), "visible again");
  EXPECT_EQ(vt.at(25, 0).bg, 40) << "the frame below the screen, in the black border";
}

TEST(TtyTerminal, StopsPollingInputThatEnded) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null_fd, 0);
  FakeScreen screen;
  KeyLog keys;
  {
    TtyTerminal term(screen, keys, p[0], null_fd);
    ASSERT_EQ(::write(p[1], "a", 1), 1);
    ::close(p[1]);
    platform::HostClock clock;
    platform::Waiter waiter(clock);
    waiter.add(term);
    waiter.poll_now();
    waiter.poll_now();
    EXPECT_EQ(keys.keys, (std::vector<Keystroke>{{'a', 0x1E}}));
    std::vector<pollfd> fds;
    term.collect_fds(fds);
    for (const auto& f : fds)
      EXPECT_NE(f.fd, p[0]) << "an ended input would wake every poll at once";
    waiter.remove(term);
  }
  ::close(p[0]);
  ::close(null_fd);
}

}  // namespace
