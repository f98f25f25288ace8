/*
 * Checks how a machine chooses between drawing on the sysop's terminal and running headless, and
 * what follows for the front end and standard error. The decision is tested first as a plain
 * function over a table, then through whole machines with a counting front end. Cases that need
 * their own controlling terminal or standard error run in a forked child, which reports back
 * through its exit status.
 */
#include "platform/host/console/front_end.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <sstream>

#include "common/descriptors.h"
#include "common/pty.h"
#include "platform/machine.h"

namespace {

using platform::ConsoleMode;

TEST(ConsoleMode, DecidedFromTheSettingThenFromTheTerminalAndTheLines) {
  // clang-format off
  struct { const char* setting; bool tty_out; bool stdio_line; ConsoleMode mode; bool error; } cases[] = {
      {"tty",      false, true,  ConsoleMode::kTty,      false},
      {"headless", true,  false, ConsoleMode::kHeadless, false},
      {nullptr,    true,  false, ConsoleMode::kTty,      false},
      {nullptr,    true,  true,  ConsoleMode::kHeadless, false},
      {nullptr,    false, false, ConsoleMode::kHeadless, false},
      {"TTY",      true,  false, ConsoleMode::kTty,      true },  // malformed: as if unset
      {"",         false, false, ConsoleMode::kHeadless, true },
  };
  // clang-format on
  for (const auto& c : cases) {
    // Fresh for each case, since a malformed setting is recognised by the text it leaves here.
    std::string error;
    EXPECT_EQ(platform::decide_console_mode(c.setting, c.tty_out, c.stdio_line, &error), c.mode)
        << (c.setting ? c.setting : "unset");
    EXPECT_EQ(!error.empty(), c.error) << error;
  }
  EXPECT_TRUE(platform::is_stdio_line("stdio"));
  EXPECT_TRUE(platform::is_stdio_line("stdio,telnet,utf8"));
  // The name has to end at a comma or at the end of the string, so a longer word with the same
  // beginning does not count.
  EXPECT_FALSE(platform::is_stdio_line("stdiox"));
  EXPECT_FALSE(platform::is_stdio_line("fd:0"));
}

// A stand-in front-end that records what the machine does with it.
struct FakeFrontEnd : platform::ConsoleFrontEnd {
  bool start_ok = true;
  // The counters live in the test because the machine owns the front end and may destroy it before
  // they are read. Both must be set before the machine calls start() or restore().
  int* starts = nullptr;
  int* restores = nullptr;
  bool start() override {
    ++*starts;
    return start_ok;
  }
  void restore() override { ++*restores; }
};

// Redirects std::cerr for the scope. text must be declared before old, whose initialiser already
// takes its buffer; the destructor puts the old buffer back before text goes away.
struct CerrCapture {
  std::ostringstream text;
  std::streambuf* old = std::cerr.rdbuf(text.rdbuf());
  ~CerrCapture() { std::cerr.rdbuf(old); }
};

TEST(ConsoleMode, ATtyFrontEndIsStartedAndRestoredOnceAtTheEnd) {
  int starts = 0, restores = 0;
  platform::HostEnvironment host;
  host.stdout_is_terminal = true;
  host.variables = {{"DOORKIT_COM1", "tcp:127.0.0.1:23"}};
  CerrCapture cerr;
  {
    platform::Machine m(host, [&](platform::FrontEndContext) {
      auto fe = std::make_unique<FakeFrontEnd>();
      fe->starts = &starts;
      fe->restores = &restores;
      return fe;
    });
    EXPECT_EQ(m.console_mode(), ConsoleMode::kTty);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(m.run([] {}), 0);
    // The terminal is given back by the end of run(), before the machine is destroyed; the check
    // after the block shows that destruction does not restore it a second time.
    EXPECT_EQ(restores, 1);
    m.console().WriteLn("\xFE not mirrored: the sysop sees the terminal");
  }
  EXPECT_EQ(restores, 1);
  EXPECT_EQ(cerr.text.str(), "");
}

TEST(ConsoleMode, AFrontEndThatCannotStartLeavesTheDoorHeadless) {
  int starts = 0, restores = 0;
  platform::HostEnvironment host;
  host.variables = {{"DOORKIT_CONSOLE", "tty"}};
  CerrCapture cerr;
  {
    platform::Machine m(host, [&](platform::FrontEndContext) {
      auto fe = std::make_unique<FakeFrontEnd>();
      // The setting asks for a terminal, but start() reports failure, so the machine has to fall
      // back to headless.
      fe->start_ok = false;
      fe->starts = &starts;
      fe->restores = &restores;
      return fe;
    });
    EXPECT_EQ(m.console_mode(), ConsoleMode::kHeadless);
    m.console().WriteLn("\xFE mirrored");
  }
  // A front end that never started took nothing over, so it must not be asked to restore the
  // terminal.
  EXPECT_EQ(restores, 0);
  EXPECT_EQ(cerr.text.str(),
            "DOORKIT_CONSOLE: the terminal could not be taken over; the local screen runs "
            "headless\n\u25A0 mirrored\n");
}

// Runs `body` in a child and gives its exit status (0: all as expected).
int in_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  // _exit ends the child without running the exit handlers or flushing the stdio buffers copied
  // from the test program, which would otherwise act twice.
  if (child == 0) ::_exit(body());
  int status = 0;
  // A failed fork or wait, or a child killed by a signal, gives -1, which no exit status can
  // equal.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The console mode a machine picks for DOORKIT_COM1=`line` with standard
// output a terminal; whether the front end was started is 1 in the result.
int mode_for_line(const std::string& line) {
  platform::HostEnvironment host;
  host.stdout_is_terminal = true;
  host.variables = {{"DOORKIT_COM1", line}};
  int starts = 0, restores = 0;
  platform::Machine m(host, [&](platform::FrontEndContext) {
    auto fe = std::make_unique<FakeFrontEnd>();
    fe->starts = &starts;
    fe->restores = &restores;
    return fe;
  });
  // Bit 1 is the mode and bit 0 the start count, so 3 is a terminal with its front end started
  // once and 0 is headless with no start.
  return (m.console_mode() == ConsoleMode::kTty ? 2 : 0) | starts;
}

// In a session of its own with a pty as the controlling terminal: a line on
// that terminal leaves it to the caller, a line on another keeps the default.
TEST(ConsoleMode, ALineOnTheControllingTerminalMakesTheDefaultHeadless) {
  test_common::Pty console;
  test_common::Pty other;
  const std::string console_path = ::ptsname(console.master);
  const std::string other_path = ::ptsname(other.master);
  struct Case {
    std::string line;
    int mode;  // as mode_for_line gives it
  };
  const Case cases[] = {
      {"fd:%d", 0}, {"/dev/tty", 0}, {console_path + ",telnet", 0},
      {"fd:" + std::to_string(other.slave), 3}, {other_path, 3}, {"tcp:127.0.0.1:23", 3},
  };
  for (const Case& c : cases) {
    const int status = in_child([&] {
      // setsid fails for a process group leader, which a freshly forked child is not. The new
      // session has no controlling terminal, so the open that follows can make the pty one.
      if (::setsid() < 0) return 100;
      // 100 and 101 report setup failures and stay clear of the modes 0 to 3.
      const int tty = ::open(console_path.c_str(), O_RDWR);
      if (tty < 0) return 101;
      std::string line = c.line;
      // The descriptor number is known only after the open in the child, so "fd:%d" becomes, say,
      // "fd:7" here.
      if (const auto at = line.find("%d"); at != std::string::npos)
        line.replace(at, 2, std::to_string(tty));
      CerrCapture quiet;
      return mode_for_line(line);
    });
    EXPECT_EQ(status, c.mode) << c.line;
  }
}

// Headless, the local notices are mirrored to standard error unless that is
// the caller's line: then the caller would read them.
TEST(ConsoleMode, NoticesStayOffAStandardErrorThatIsTheCallersLine) {
  for (const bool same : {true, false}) {
    test_common::SocketPair err;
    test_common::SocketPair other;
    const int status = in_child([&] {
      if (::dup2(err.door.fd, STDERR_FILENO) < 0) return 100;
      // Duplicates the same socket under a number of at least 10. The line then differs from
      // standard error in number, so the machine has to recognise the shared socket behind both.
      const int line_fd = same ? ::fcntl(err.door.fd, F_DUPFD, 10) : other.door.fd;
      platform::HostEnvironment host;
      host.variables = {{"DOORKIT_COM1", "fd:" + std::to_string(line_fd)}};
      platform::Machine m(host, {});
      if (m.console_mode() != ConsoleMode::kHeadless) return 101;
      m.console().WriteLn("\xFE notice");
      // Sent in both cases, so an absent notice cannot be mistaken for a broken connection.
      std::cerr << "end" << std::endl;
      return 0;
    });
    ASSERT_EQ(status, 0);
    // The child has exited, so this closes the last descriptor on the door's side and lets the
    // peer see the end of the stream.
    err.door.reset();
    EXPECT_EQ(test_common::read_bytes(err.peer.fd, 100), same ? "end\n" : "\u25A0 notice\nend\n")
        << (same ? "standard error is the line" : "another line");
  }
}

}  // namespace
