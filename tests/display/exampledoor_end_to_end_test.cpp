// The example door as a sysop would try it: the built exampledoor on node 1
// of the demo board (a local node), headless, keys from a file, the local
// screen read back from the dump.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/description.h"
#include "common/temp_files.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct DoorRun {
  int exit_code = -1;
  std::string errors;
  std::vector<std::string> screen;  // rows of 80 glyphs, UTF-8
  std::vector<std::string> attrs;   // rows of 160 hex digits
  std::string state;

  int attr(int col, int row) const {
    return std::stoi(attrs.at(static_cast<std::size_t>(row - 1))
                         .substr(static_cast<std::size_t>(col - 1) * 2, 2),
                     nullptr, 16);
  }
  // The first row (1-based) that starts with `prefix`, or 0.
  int find_row(const std::string& prefix) const {
    for (std::size_t r = 0; r < screen.size(); ++r)
      if (screen[r].rfind(prefix, 0) == 0) return static_cast<int>(r + 1);
    return 0;
  }
  std::string row(int r) const { return trimmed(screen.at(static_cast<std::size_t>(r - 1))); }
};

// exampledoor in a session of its own (no terminal), standard input from
// /dev/null; killed after a generous limit so that a door that hangs fails
// the test instead of stalling the suite.
DoorRun RunExampleDoor(const std::string& key_lines) {
  test_common::TempDir dir;
  const board::Board demo =
      board::parse_board(read_file(fs::path(DOORKIT_SOURCE_DIR) / "demo" / "board.txt"));
  board::write_board(demo, dir.path());
  const fs::path keys = dir.path() / "keys", dump = dir.path() / "screen";
  std::ofstream(keys, std::ios::binary) << key_lines;

  std::vector<std::string> env{"DOORKIT_CONSOLE=headless", "DOORKIT_KEYS=" + keys.string(),
                               "DOORKIT_SCREEN_DUMP=" + dump.string()};
  for (const auto& [name, value] : board::board_environment(demo, dir.path()))
    env.push_back(name + "=" + value);
  const std::string program = std::string(DOORKIT_BIN_DIR) + "/exampledoor";
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("1"), nullptr};
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const std::string err = (dir.path() / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  DoorRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data()) == 0) {
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "exampledoor did not end";
    } else if (WIFEXITED(status)) {
      run.exit_code = WEXITSTATUS(status);
    }
  } else {
    ADD_FAILURE() << "cannot start " << program;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  run.errors = read_file(err);
  run.screen = lines_of(read_file(dump));
  run.attrs = lines_of(read_file(dump.string() + ".attr"));
  run.state = read_file(dump.string() + ".state");
  return run;
}

TEST(ExampleDoor, WelcomeThenEchoesLinesUntilQ) {
  const DoorRun run = RunExampleDoor(
      "text:Hi @X4Ethere @USERNAME@\n"
      "Enter\n"
      "Q\n"
      "Enter\n");
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_NE(run.state.find("exit=0"), std::string::npos);
  ASSERT_EQ(run.screen.size(), 25u);

  // The WELCOME screen in the door's window, its codes expanded.
  EXPECT_EQ(run.row(3), " *** Welcome to Velorank Demo BBS ***");
  EXPECT_EQ(run.attr(2, 3), 0x1F);
  EXPECT_EQ(run.row(6), "  Hello Rick Rocket from Lakeside!");

  // The caller's line comes back with its colour code acting and its other
  // code shown as typed.
  const int typed = run.find_row("Your line (Q quits): Hi");
  ASSERT_GT(typed, 0);
  EXPECT_EQ(run.row(typed), "Your line (Q quits): Hi @X4Ethere @USERNAME@");
  EXPECT_EQ(run.attr(1, typed), 0x0F);
  EXPECT_EQ(run.row(typed + 1), "You wrote: Hi there @USERNAME@");
  EXPECT_EQ(run.attr(15, typed + 1), 0x4E) << "the caller's colour";
  EXPECT_EQ(run.row(typed + 2), "Your line (Q quits): Q");
}

TEST(ExampleDoor, ALowerCaseQEndsItToo) {
  const DoorRun run = RunExampleDoor("q\nEnter\n");
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_GT(run.find_row("Your line (Q quits): q"), 0);
}

}  // namespace
