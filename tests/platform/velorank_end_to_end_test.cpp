// Starts the built velorank with host settings and reads back what it left.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_files.h"

namespace {

using test_files::read_file;

// Runs the real program as a child process and judges it by its exit code, its standard error and
// the screen dump files it leaves. Each test makes a temporary directory, passes it to
// run_velorank for the captured output, and compares whole texts afterwards. An exit_code still at
// -1 means that the program did not start or did not end by a normal exit.
struct ProgramRun {
  int exit_code = -1;
  std::string errors;
};

// Runs velorank with exactly `env`, standard input from /dev/null,
// standard output and error into files, in a session of its own (so never a
// terminal, not even a controlling one).
ProgramRun run_velorank(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& dir) {
  const std::string program = std::string(DOORKIT_BIN_DIR) + "/velorank";
  // posix_spawn wants arrays of char* closed by a null pointer. They point into `program`, `args`
  // and `env`, so those strings must stay unchanged until the spawn call returns.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  // Output goes to files, not pipes, so the child cannot block on a full pipe while the parent
  // sits in waitpid.
  const std::string out = dir + "/stdout", err = dir + "/stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  ProgramRun run;
  // posix_spawn returns zero on success and an error number otherwise; there is a child to wait
  // for only on zero.
  if (posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data()) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // Read after the wait, when the child has written all it will.
  run.errors = read_file(err);
  return run;
}

TEST(VelorankEndToEnd, EndsWithExitZeroAndLeavesTheStartScreenInTheDump) {
  test_files::TempDir dir;
  const std::string dump = dir.path + "/screen";
  const ProgramRun run = run_velorank({"1"}, {"DOORKIT_SCREEN_DUMP=" + dump, "DOORKIT_CONSOLE=headless"},
                               dir.path);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "");
  std::string text, attr;
  // The expected screen is 25 rows of 80 blanks. The attribute file has two hex digits per cell,
  // so each of its rows is 160 characters and a newline.
  for (int r = 0; r < 25; ++r) {
    text += std::string(80, ' ') + "\n";
    for (int c = 0; c < 80; ++c) attr += "07";
    attr += "\n";
  }
  EXPECT_EQ(read_file(dump), text);
  EXPECT_EQ(read_file(dump + ".attr"), attr);
  EXPECT_EQ(read_file(dump + ".state"),
            "rows=25\ncursor=1,1\nwindow=1,1,80,25\nborder=0\nvideo=on\ncursor_visible=yes\n"
            "blink=on\nexit=0\n");
}

// The messages come in the order clock, console, keys, although the environment lists the console
// first.
TEST(VelorankEndToEnd, MalformedOrUnusableSettingsGetOneLineEachAndTheDoorGoesOn) {
  test_files::TempDir dir;
  const std::string dump = dir.path + "/screen";
  const ProgramRun run = run_velorank({"1"},
                               {"DOORKIT_SCREEN_DUMP=" + dump, "DOORKIT_CONSOLE=vga",
                                "DOORKIT_CLOCK=noon", "DOORKIT_KEYS=" + dir.path + "/none"},
                               dir.path);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors,
            "DOORKIT_CLOCK: \"noon\" is not HH:MM:SS or YYYY-MM-DDTHH:MM:SS with an optional "
            "*RATE; using the host clock\n"
            "DOORKIT_CONSOLE: \"vga\" is neither tty nor headless; using the default\n"
            "DOORKIT_KEYS: cannot open \"" + dir.path +
                "/none\": No such file or directory; no local keys will come\n");
  EXPECT_TRUE(read_file(dump + ".state").ends_with("exit=0\n"));
}

// The child has a session of its own and no terminal on its standard streams, so asking for tty
// must fall back.
TEST(VelorankEndToEnd, TtyWithoutATerminalRunsHeadlessAndSaysSo) {
  test_files::TempDir dir;
  const ProgramRun run = run_velorank({"1"}, {"DOORKIT_CONSOLE=tty"}, dir.path);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors,
            "DOORKIT_CONSOLE: the terminal could not be taken over; the local screen runs "
            "headless\n");
}

}  // namespace
