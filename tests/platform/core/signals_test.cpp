#include "platform/core/signals.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "common/pty.h"
#include "platform/core/crash_restore.h"

namespace {

void (*disposition(int sig))(int) {
  struct sigaction now {};
  ::sigaction(sig, nullptr, &now);
  return now.sa_handler;
}

TEST(Signals, WritesToAGoneReaderOrPastTheSizeLimitFailInsteadOfKilling) {
  const auto pipe_before = disposition(SIGPIPE);
  const auto fsize_before = disposition(SIGXFSZ);
  {
    platform::Signals signals;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    errno = 0;
    EXPECT_EQ(::write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(fds[1]);
    EXPECT_EQ(::raise(SIGXFSZ), 0);  // still here
    EXPECT_EQ(disposition(SIGXFSZ), SIG_IGN);
  }
  EXPECT_EQ(disposition(SIGPIPE), pipe_before) << "given back with the object";
  EXPECT_EQ(disposition(SIGXFSZ), fsize_before);
}

// In a forked child: the terminal raw, its cooked modes registered for
// restore (and taken back again when `removed`), then the signal raised.
[[noreturn]] void raise_on_a_raw_terminal(int slave, const termios& cooked, int sig, bool removed) {
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  termios raw = cooked;
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  const auto entry = platform::crash_restore::add(slave, &cooked, slave, "<reset>");
  if (removed) platform::crash_restore::remove(entry);
  ::raise(sig);
  ::_exit(0);  // only if the signal did not end the process
}

// In a child: the terminal in raw mode and registered, then the signal. The
// child must die of that signal, with the terminal's modes back and the reset
// bytes written.
TEST(CrashRestore, FatalSignalsGiveTheTerminalBackAndStillEndTheProcess) {
  for (const int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    test_common::Pty pty;
    termios cooked{};
    ASSERT_EQ(::tcgetattr(pty.slave, &cooked), 0);
    ASSERT_NE(cooked.c_lflag & ICANON, 0u);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) raise_on_a_raw_terminal(pty.slave, cooked, sig, false);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, cooked.c_lflag);
    EXPECT_EQ(after.c_iflag, cooked.c_iflag);
    EXPECT_EQ(after.c_oflag, cooked.c_oflag);
    EXPECT_TRUE(pty.read_until([](const std::string& out) {
      return out.find("<reset>") != std::string::npos;
    })) << pty.output;
  }
}

TEST(CrashRestore, ARemovedTerminalIsLeftAlone) {
  test_common::Pty pty;
  termios cooked{};
  ASSERT_EQ(::tcgetattr(pty.slave, &cooked), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) raise_on_a_raw_terminal(pty.slave, cooked, SIGQUIT, true);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag & ICANON, 0u) << "still raw: nothing was registered";
  // The modes are put back by hand for the pty's own end.
  ::tcsetattr(pty.slave, TCSANOW, &cooked);
}

}  // namespace
