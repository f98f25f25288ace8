// A stdio door under a pty, as boards that run stdio doors start it: the
// caller's terminal is the door's standard input, output and error, and
// nothing but the door itself sets the terminal up. The test plays the
// caller's terminal on the pty's master side.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cstring>
#include <string>
#include <string_view>

#include "board/board.h"
#include "common/demo_board.h"
#include "common/descriptors.h"
#include "common/door_process.h"
#include "common/pty.h"
#include "common/temp_files.h"

namespace {

std::size_t count_of(std::string_view haystack, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size()))
    ++n;
  return n;
}

void ExpectSameModes(int fd, const termios& before) {
  termios after{};
  ASSERT_EQ(::tcgetattr(fd, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
}

constexpr std::string_view kPrompt = "Your line (Q quits): ";

// exampledoor on the demo board's UART node with DOORKIT_COM1=stdio on a pty
// in its cooked modes, with `extra` settings; no DOORKIT_CONSOLE, so the
// console's default is the one under test.
class StdioDoor {
 public:
  explicit StdioDoor(std::vector<std::string> extra = {}) {
    ::tcgetattr(pty.slave, &before);
    const board::Board demo = test_common::demo_board();
    board::write_board(demo, dir_.path());
    test_common::DoorLaunch launch{.program = test_common::built_program("exampledoor"),
                                   .args = {"2"},
                                   .env = {"DOORKIT_COM1=stdio", "DOORKIT_SCREEN_DUMP=" + dump()}};
    const auto board_env = test_common::board_settings(demo, dir_.path());
    launch.env.insert(launch.env.end(), board_env.begin(), board_env.end());
    launch.env.insert(launch.env.end(), extra.begin(), extra.end());
    launch.fds = {{pty.slave, 0}, {pty.slave, 1}, {pty.slave, 2}};
    door.emplace(launch);
  }
  std::string dump() const { return (dir_.path() / "screen").string(); }

  test_common::Pty pty;
  termios before{};
  std::optional<test_common::DoorProcess> door;

 private:
  test_common::TempDir dir_;
};

TEST(StdioUnderAPty, TakesALineTypedWithEnterEchoesItOnceAndEndsWithQ) {
  StdioDoor s;
  ASSERT_TRUE(s.pty.read_until_text(kPrompt)) << s.pty.output;
  const std::size_t prompt = s.pty.output.rfind(kPrompt);
  s.pty.type("hello\r");
  ASSERT_TRUE(s.pty.read_until_text("You wrote: ")) << s.pty.output;
  // The door's own line end, LF CR, as it sent it.
  ASSERT_TRUE(s.pty.read_until_text("hello\n\r")) << s.pty.output;
  s.pty.type("Q\r");
  EXPECT_EQ(s.door->wait(), 0) << s.pty.output;
  const std::string typed = s.pty.output.substr(prompt, s.pty.output.find("You wrote: ") - prompt);
  EXPECT_EQ(count_of(typed, "hello"), 1u) << "echoed once: " << typed;
  ExpectSameModes(s.pty.slave, s.before);
}

TEST(StdioUnderAPty, SignalsAndACrashGiveThePtyItsModesBack) {
  struct Case {
    int sig;
    int exit_code;  // -1: ended by the signal itself
  };
  for (const Case c : {Case{SIGTERM, 128 + SIGTERM}, Case{SIGHUP, 128 + SIGHUP}, Case{SIGQUIT, -1},
                       Case{SIGSEGV, -1}}) {
    SCOPED_TRACE(strsignal(c.sig));
    StdioDoor s({"DOORKIT_CONSOLE=headless"});
    ASSERT_TRUE(s.pty.read_until_text(kPrompt)) << s.pty.output;
    ASSERT_EQ(::kill(s.door->pid(), c.sig), 0);
    EXPECT_EQ(s.door->wait(), c.exit_code);
    ExpectSameModes(s.pty.slave, s.before);
  }
}

// The door's standard error is the caller's screen here: the local notices
// ("■ User timeout") stay off it and are on the local screen.
TEST(StdioUnderAPty, HeadlessNoticesStayOffTheCallersScreen) {
  StdioDoor s({"DOORKIT_CLOCK=10:00:00*600"});
  ASSERT_TRUE(s.pty.read_until_text(kPrompt)) << s.pty.output;
  EXPECT_EQ(s.door->wait(), 0);
  // The door has ended: all it wrote is waiting on the master side.
  bool closed = false;
  while (test_common::read_some(s.pty.master, 0, s.pty.output, closed)) {
  }
  EXPECT_EQ(s.pty.output.find("User timeout"), std::string::npos) << s.pty.output;
  EXPECT_EQ(s.pty.output.find("\u25A0"), std::string::npos) << s.pty.output;
  const test_common::ScreenDump dump = test_common::read_screen_dump(s.dump());
  bool on_screen = false;
  for (const std::string& row : dump.screen)
    on_screen = on_screen || row.starts_with("\u25A0 User timeout");
  EXPECT_TRUE(on_screen);
}

}  // namespace
