// Standard error is held while the sysop's terminal is drawn, when it is that
// terminal: this test program's own standard error is pointed at a
// pseudo-terminal for the while, and the master side shows what reached it.
#include "platform/host/console/stderr_hold.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "common/pty.h"

namespace {

using test_common::Pty;

// This process's standard error on `fd` for the test's length.
class StderrOn {
 public:
  explicit StderrOn(int fd) : saved_(::dup(STDERR_FILENO)) { ::dup2(fd, STDERR_FILENO); }
  ~StderrOn() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

TEST(StderrHold, HoldsWhatIsWrittenToTheDrawnTerminalUntilRelease) {
  Pty tty;
  StderrOn on(tty.slave);
  platform::StderrHold hold(tty.slave);
  ASSERT_TRUE(hold.holding());
  std::cerr << "DOS drive D: has no mapping" << std::endl;
  std::fputs("listening on 127.0.0.1:2323\n", stderr);
  ASSERT_EQ(::write(STDERR_FILENO, "raw line\n", 9), 9);
  hold.release();
  // Afterwards standard error is the terminal again, and a second release does nothing.
  std::cerr << "after" << std::endl;
  hold.release();
  // Anything that had leaked while held would stand before the held lines.
  EXPECT_EQ(tty.read_through("after\r\n"),
            "DOS drive D: has no mapping\r\nlistening on 127.0.0.1:2323\r\nraw line\r\nafter\r\n");
}

TEST(StderrHold, LeavesAnyOtherStandardErrorAlone) {
  Pty drawn;
  Pty other;
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  for (const int target : {other.slave, pipe_fds[1]}) {
    StderrOn on(target);
    platform::StderrHold hold(drawn.slave);
    EXPECT_FALSE(hold.holding());
    std::cerr << "passes" << std::endl;
  }
  EXPECT_EQ(other.read_through("passes\r\n"), "passes\r\n");
  char buf[16] = {};
  EXPECT_EQ(::read(pipe_fds[0], buf, sizeof buf), 7);
  EXPECT_EQ(std::string(buf), "passes\n");
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  ASSERT_EQ(::write(drawn.slave, "end\n", 4), 4);
  EXPECT_EQ(drawn.read_through("end\r\n"), "end\r\n") << "nothing reached the drawn terminal";
}

}  // namespace
