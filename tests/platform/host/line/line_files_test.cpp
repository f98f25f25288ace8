// Which files a caller's line names before it opens, and a line on standard
// input and output that is a terminal: raw while the line has it, its modes
// back at every end (a crash included).
#include "platform/host/line/line_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/descriptors.h"
#include "common/pty.h"
#include "platform/host/line/line_endpoint.h"

namespace {

using namespace platform;
using test_common::Fd;
using test_common::read_bytes;
using test_common::SocketPair;
using test_common::write_all;

LineSetting setting(const std::string& value) {
  std::string error;
  const auto s = parse_line_setting(value, error);
  EXPECT_TRUE(s) << value << ": " << error;
  return s.value_or(LineSetting{});
}

dev_t device_of(int fd) {
  struct stat st {};
  EXPECT_EQ(::fstat(fd, &st), 0);
  return st.st_rdev;
}

TEST(LineFiles, ALineIsOnATerminalByDescriptorOrByPath) {
  test_common::Pty mine;
  test_common::Pty other;
  SocketPair socket;
  const std::string path = ::ptsname(mine.master);
  struct Case {
    std::string value;
    bool on_mine;
  };
  const Case cases[] = {
      {"fd:" + std::to_string(mine.slave), true},
      {path + ",telnet", true},
      {"fd:" + std::to_string(other.slave), false},
      {::ptsname(other.master), false},
      {"fd:" + std::to_string(socket.door.fd), false},
      {"fd:987", false},
      {"/nonexistent/tty", false},
      {"tcp:127.0.0.1:23", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(line_on_terminal(setting(c.value), device_of(mine.slave)), c.on_mine) << c.value;
}

TEST(LineFiles, ALineSharesAFileWithADescriptorOnTheSameTerminalPipeOrSocket) {
  test_common::Pty pty;
  SocketPair socket;
  SocketPair other_socket;
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  const Fd pipe_in(pipe_fds[0]);
  const Fd pipe_out(pipe_fds[1]);
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  const Fd other_pipe_in(pipe_fds[0]);
  const Fd other_pipe_out(pipe_fds[1]);
  const Fd socket_copy(::fcntl(socket.door.fd, F_DUPFD_CLOEXEC, 0));
  const Fd pty_again(::open(::ptsname(pty.master), O_RDWR | O_NOCTTY | O_CLOEXEC));
  const Fd null_fd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  struct Case {
    std::string value;
    int fd;
    bool shared;
  };
  const Case cases[] = {
      {"fd:" + std::to_string(socket_copy.fd), socket.door.fd, true},
      {"fd:" + std::to_string(other_socket.door.fd), socket.door.fd, false},
      {"fd:" + std::to_string(pipe_out.fd), pipe_out.fd, true},
      {"fd:" + std::to_string(other_pipe_out.fd), pipe_out.fd, false},
      {"fd:" + std::to_string(pty_again.fd), pty.slave, true},
      {std::string(::ptsname(pty.master)), pty.slave, true},
      {std::string(::ptsname(pty.master)), null_fd.fd, false},
      {"fd:987", pty.slave, false},
      {"tcp-listen:127.0.0.1:0", pty.slave, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(line_shares_file(setting(c.value), c.fd), c.shared) << c.value << " and " << c.fd;
}

// In a child that starts a session and takes the pty as its controlling
// terminal: the exit status says what the child found (0 all as expected).
TEST(LineFiles, TheControllingTerminalIsFoundAndNamedByDevTty) {
  test_common::Pty pty;
  test_common::Pty other;
  const std::string path = ::ptsname(pty.master);
  const std::string other_path = ::ptsname(other.master);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setsid() < 0) ::_exit(10);
    const int tty = ::open(path.c_str(), O_RDWR);  // the first terminal a leader opens
    if (tty < 0) ::_exit(11);
    const auto found = controlling_terminal();
    if (!found) ::_exit(12);
    if (*found != device_of(tty)) ::_exit(13);
    if (!line_on_terminal(setting("/dev/tty"), *found)) ::_exit(14);
    if (!line_on_terminal(setting(path), *found)) ::_exit(15);
    if (line_on_terminal(setting(other_path), *found)) ::_exit(16);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct Modes {
  explicit Modes(int fd) { EXPECT_EQ(::tcgetattr(fd, &t), 0); }
  termios t{};
};

void ExpectSameModes(const termios& after, const termios& before) {
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
}

// Standard input and output as two descriptors on one pty, as a board hands
// them over, and one more that looks at its modes after the line let go.
struct StdioPty {
  test_common::Pty pty;
  Fd out{::open(::ptsname(pty.master), O_RDWR | O_NOCTTY | O_CLOEXEC)};
  Fd observer{::open(::ptsname(pty.master), O_RDWR | O_NOCTTY | O_CLOEXEC)};
  std::unique_ptr<LineEndpoint> open_line() {
    std::string error;
    auto endpoint = make_endpoint(pty.slave, out.fd, false, true, error);
    EXPECT_TRUE(endpoint) << error;
    return endpoint;
  }
};

TEST(StdioLine, ATerminalRunsRawWhileTheLineHasItAndGetsItsModesBackAtEitherEnd) {
  for (const bool hang_up : {false, true}) {
    SCOPED_TRACE(hang_up ? "hang-up" : "closed");
    StdioPty stdio;
    const Modes before(stdio.pty.slave);
    ASSERT_NE(before.t.c_lflag & ICANON, 0u);
    auto line = stdio.open_line();
    const Modes during(stdio.pty.slave);
    EXPECT_EQ(during.t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(during.t.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(during.t.c_oflag & OPOST, 0u);
    EXPECT_EQ(during.t.c_cflag, before.t.c_cflag) << "the format is the board's";
    EXPECT_STREQ(line->kind(), "terminal");

    // CR arrives as CR, once, and nothing is echoed; LF leaves as LF.
    write_all(stdio.pty.master, "hi\r\x03");
    std::uint8_t got[8];
    const auto io = line->read(got, sizeof got);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), io.bytes), "hi\r\x03");
    const std::string sent = "a\n";
    line->write(reinterpret_cast<const std::uint8_t*>(sent.data()), sent.size());
    EXPECT_EQ(read_bytes(stdio.pty.master, 2), "a\n");

    if (hang_up) {
      EXPECT_TRUE(line->hang_up());
      // The door's end was closed: those numbers are no longer ours.
      stdio.pty.slave = -1;
      stdio.out.fd = -1;
    } else {
      line.reset();
    }
    ExpectSameModes(Modes(stdio.observer.fd).t, before.t);
  }
}

TEST(StdioLine, PipesAreLeftAsTheyAre) {
  int in[2];
  int out[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const Fd a(in[0]), b(in[1]), c(out[0]), d(out[1]);
  std::string error;
  const auto line = make_endpoint(a.fd, d.fd, false, true, error);
  ASSERT_TRUE(line) << error;
  EXPECT_STREQ(line->kind(), "pipe");
}

// A child with the line open dies of a signal it cannot survive: the
// terminal still gets its modes back, for a stdio line and for fd:N alike.
TEST(StdioLine, ACrashStillGivesTheTerminalItsModesBack) {
  for (const bool stdio : {true, false}) {
    SCOPED_TRACE(stdio ? "stdio" : "fd:N");
    StdioPty tty;
    const Modes before(tty.pty.slave);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      std::string error;
      const int out = stdio ? tty.out.fd : tty.pty.slave;
      auto line = make_endpoint(tty.pty.slave, out, false, stdio, error);
      termios raw{};
      ::tcgetattr(tty.pty.slave, &raw);
      if (!line || (raw.c_lflag & ICANON) != 0) ::_exit(1);
      ::raise(SIGSEGV);
      ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    ExpectSameModes(Modes(tty.pty.slave).t, before.t);
  }
}

}  // namespace
