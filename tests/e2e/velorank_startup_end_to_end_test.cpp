// Starts the built velorank as the BBS would for a new caller (headless, in
// a session of its own, never with a terminal) and reads back the screen
// dump, the exit code and what it said on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board.h"
#include "common/demo_board.h"
#include "common/door_process.h"
#include "common/temp_files.h"

namespace {

namespace fs = std::filesystem;
using test_common::read_file;

// run_velorank fills this by position, so a member added or moved here must be matched in its
// return statement. The -1 stands until a run has given its own exit code.
struct ProgramRun {
  int exit_code = -1;
  std::string errors;
  std::vector<std::string> rows;  // the dump's rows, UTF-8
  // Two characters for each cell and a newline after each row, so an 80-column row takes 161
  // bytes. The status bar test compares it as text.
  std::string attr;
  std::string state;
};

// Runs velorank with exactly `env`, standard output and error into files.
ProgramRun run_velorank(const std::vector<std::string>& args, const std::vector<std::string>& env,
                        const fs::path& dir) {
  // The dump's base path is given twice: here, where it is read, and in DOORKIT_SCREEN_DUMP, where
  // the program is told it. DemoBoard::env builds that from run_dir(), so `dir` must be the same
  // board's run_dir().
  const test_common::DoorRun door =
      test_common::run_door({.program = test_common::built_program("velorank"),
                             .args = args,
                             .env = env,
                             .out = dir / "stdout",
                             .err = dir / "stderr"},
                            dir / "screen");
  return {door.exit_code, door.errors, door.screen, read_file(dir / "screen.attr"), door.state};
}

std::string blanks(std::size_t n) {
  return std::string(n, ' ');
}
// Each of the 76 line characters takes three bytes in UTF-8, so the string is 228 bytes long but
// 76 columns wide; do not take its size() for a width.
std::string rule() {
  std::string r;
  for (int i = 0; i < 76; ++i) r += "\u2500";  // C4h
  return r;
}

// The demo board with `extra` sections after it, under a temporary root.
class DemoBoard {
 public:
  // Writes the board to disk, then sorts its environment in two: ORVANE is kept apart so that
  // env() can change it or leave it out, and the other entries are stored ready as NAME=value.
  explicit DemoBoard(const std::string& extra = "") {
    const board::Board b = test_common::demo_board(extra);
    board::write_board(b, root_.path());
    for (const auto& [name, value] : board::board_environment(b, root_.path())) {
      if (name == "ORVANE") {
        orvane_ = value;
      } else {
        drives_.push_back(name + "=" + value);
      }
    }
    fs::create_directories(root_.path() / "run");
  }

  // Headless with a screen dump, the board's drives and `orvane` (nullptr: unset).
  std::vector<std::string> env(const char* orvane) const {
    std::vector<std::string> e = drives_;
    e.push_back("DOORKIT_CONSOLE=headless");
    e.push_back("DOORKIT_SCREEN_DUMP=" + (run_dir() / "screen").string());
    // Only nullptr leaves the variable out; an empty string adds "ORVANE=", set but empty. The
    // startup test needs both, and both end in the same notice.
    if (orvane) e.push_back(std::string("ORVANE=") + orvane);
    return e;
  }
  std::vector<std::string> env() const { return env(orvane_.c_str()); }
  ProgramRun run(const std::vector<std::string>& args) const {
    return run_velorank(args, env(), run_dir());
  }
  fs::path run_dir() const { return root_.path() / "run"; }

 private:
  test_common::TempDir root_;
  std::vector<std::string> drives_;
  std::string orvane_;
};

// Each case must stop at startup with one notice, shown on screen row 3 and repeated on standard
// error. The node numbers lie just outside 1 to 225: 226 still fits in 8 bits and is refused,
// unlike 257, which Node257RunsAsNodeOne covers.
TEST(VelorankStartup, ErrorScreensEndWithExitCodeOne) {
  const std::string no_home = "\u25A0 Set enviromentstring (e.g. SET ORVANE=C:\\ORVANE)";
  const std::string bad_node = "\u25A0 Nodenumber expected on Commandline [1-225]";
  struct Case {
    const char* name;
    const char* orvane;  // nullptr: not set
    std::vector<std::string> args;
    std::string notice;
    std::string missing = {};  // the file whose host side follows on standard error
  };
  // The system's text for a missing file. The host path before it lies in a temporary directory
  // and changes, so only the two ends of that line are compared.
  const std::string no_dir = ": No such file or directory\n";
  // clang-format off
  const Case cases[] = {
      {"no ORVANE",          nullptr,         {"1"},   no_home},
      {"empty ORVANE",       "",              {"1"},   no_home},
      {"node 226",           "C:\\ORVANE",    {"226"}, bad_node},
      {"node 0",             "C:\\ORVANE",    {"0"},   bad_node},
      {"node abc",           "C:\\ORVANE",    {"abc"}, bad_node},
      {"empty node",         "C:\\ORVANE",    {""},    bad_node},
      {"no node",            "C:\\ORVANE",    {},      bad_node},
      {"no CONFIG.4",        "C:\\ORVANE",    {"4"},   "\u25A0 C:\\ORVANE\\CONFIG.4 does not exist!", "C:\\ORVANE\\CONFIG.4"},
      {"trailing backslash", "C:\\BBS\\",     {"1"},   "\u25A0 C:\\BBS\\CONFIG.1 does not exist!",    "C:\\BBS\\CONFIG.1"},
      {"without it",         "C:\\BBS",       {"1"},   "\u25A0 C:\\BBS\\CONFIG.1 does not exist!",    "C:\\BBS\\CONFIG.1"},
  };
  // clang-format on
  const DemoBoard demo;
  for (const Case& c : cases) {
    const ProgramRun run = run_velorank(c.args, demo.env(c.orvane), demo.run_dir());
    EXPECT_EQ(run.exit_code, 1) << c.name;
    if (c.missing.empty()) {
      EXPECT_EQ(run.errors, c.notice + "\n") << c.name;
    } else {
      // The notice names the DOS path; the next line, the host's side.
      const std::string next = c.notice + "\n" + c.missing + " is /";
      EXPECT_TRUE(run.errors.starts_with(next)) << c.name << ": " << run.errors;
      EXPECT_TRUE(run.errors.ends_with(no_dir)) << c.name << ": " << run.errors;
      // Exactly two line ends: nothing may come between or after the two lines, which the checks
      // of start and end alone would miss.
      EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 2) << run.errors;
    }
    // The rows are indexed below, so a dump of another size must stop the test here; ASSERT leaves
    // the whole test, not just this case.
    ASSERT_EQ(run.rows.size(), 25u) << c.name;
    // The title has 35 characters, and 45 blanks fill it up to 80 columns; the rule below takes 76
    // and 4.
    EXPECT_EQ(run.rows[0], "ORVANE UART doorkit Version 1.0Beta" + blanks(45)) << c.name;
    EXPECT_EQ(run.rows[1], rule() + blanks(4)) << c.name;
    EXPECT_TRUE(run.rows[2].starts_with(c.notice + " ")) << c.name << ": " << run.rows[2];
    for (std::size_t r = 3; r < 25; ++r)
      EXPECT_EQ(run.rows[r], blanks(80)) << c.name << " row " << r + 1;
    EXPECT_TRUE(run.state.ends_with("exit=1\n")) << c.name;
  }
}

TEST(VelorankStartup, DemoNodeOneShowsTheStatusBarAndEndsThroughDoorClose) {
  const DemoBoard demo;
  const ProgramRun run = demo.run({"1"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "");
  ASSERT_EQ(run.rows.size(), 25u);
  // The fields add up to 80 columns: 17 for the user, 19 blanks, 10 for the time label, 10 for the
  // right-aligned 60, 15 for the flags label and 9 for the flags.
  EXPECT_EQ(run.rows[0], " User:Rick Rocket" + blanks(19) + "     Time:" + "        60" +
                             "        Flags: " + "[Ascqf-] ");
  EXPECT_EQ(run.rows[1], " Location:Lakeside" + blanks(22) + " Heap memory: 333k" + blanks(6 + 16));
  // Rows 3 on hold the report (tests/report); its clear screen gives the
  // window rows 3 to 25.
  const std::string status_attr = [] {
    std::string s;
    for (int c = 0; c < 80; ++c) s += "30";
    return s + "\n";
  }();
  EXPECT_TRUE(run.attr.starts_with(status_attr + status_attr));
  // The whole state is compared, so a line added to the dump's state file has to be added here
  // too.
  EXPECT_EQ(run.state,
            "rows=25\ncursor=1,23\nwindow=1,3,80,25\nborder=0\nvideo=on\ncursor_visible=yes\n"
            "blink=on\nexit=0\n");
}

// 257 has the low 8 bits of 1: CONFIG.257 must exist, every file read is node 1's
// (the empty CONFIG.257 itself would end the door with runtime error 100).
TEST(VelorankStartup, Node257RunsAsNodeOne) {
  const DemoBoard demo("[file C:\\ORVANE\\CONFIG.257]\n");
  const ProgramRun run = demo.run({"257"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "");
  ASSERT_FALSE(run.rows.empty());
  EXPECT_TRUE(run.rows[0].starts_with(" User:Rick Rocket "));
}

// Each case adds sections that leave one file too short for the read at startup. 38144 is 149
// times 256, so STRS1.1 ends on a whole string and still falls short of one record: a file cut at
// a neat boundary gets the same error.
TEST(VelorankStartup, AFileShorterThanOneRecordEndsWithRuntimeError100) {
  struct Case {
    const char* name;
    const char* extra;
    const char* file;
  };
  // clang-format off
  const Case cases[] = {
      {"short CONFIG",  "[file C:\\ORVANE\\CONFIG.1]\nSize = 5000\n",                   "CONFIG.1"},
      {"short ORVDOOR", "[file C:\\ORVANE\\DATA\\ORVDOOR.1]\nSize = 1000\n",            "ORVDOOR.1"},
      {"short SXDOOR",  "[file C:\\ORVANE\\CONFIG.1]\n@1538 = 01\n"
                        "[raw C:\\ORVANE\\DATA\\SXDOOR.1]\n00 01 02\n",                  "SXDOOR.1"},
      {"149 strings",   "[file C:\\ORVANE\\STRS1.1]\nSize = 38144\n",                    "STRS1.1"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const DemoBoard demo(c.extra);
    const ProgramRun run = demo.run({"1"});
    EXPECT_EQ(run.exit_code, 100) << c.name;
    EXPECT_TRUE(run.errors.starts_with("Runtime error 100 reading "))
        << c.name << ": " << run.errors;
    EXPECT_NE(run.errors.find(c.file), std::string::npos) << c.name << ": " << run.errors;
    EXPECT_TRUE(run.state.ends_with("exit=100\n")) << c.name;
  }
}

// The host settings are the platform's; the door still starts and ends.
TEST(VelorankHostSettings, MalformedOrUnusableSettingsGetOneLineEachAndTheDoorGoesOn) {
  const DemoBoard demo;
  std::vector<std::string> env = demo.env();
  env.push_back("DOORKIT_CLOCK=noon");
  env.push_back("DOORKIT_KEYS=" + (demo.run_dir() / "none").string());
  // The old entry goes out first, or the environment would name DOORKIT_CONSOLE twice. The text
  // must match what DemoBoard::env adds letter for letter; otherwise nothing is erased and no
  // error tells.
  std::erase(env, std::string("DOORKIT_CONSOLE=headless"));
  env.push_back("DOORKIT_CONSOLE=vga");
  const ProgramRun run = run_velorank({"1"}, env, demo.run_dir());
  EXPECT_EQ(run.exit_code, 0);
  // The lines come in the order clock, console, keys, although the settings above were added as
  // clock, keys, console. The text is compared whole, so that order counts.
  EXPECT_EQ(run.errors,
            "DOORKIT_CLOCK: \"noon\" is not HH:MM:SS or YYYY-MM-DDTHH:MM:SS with an optional "
            "*RATE; using the host clock\n"
            "DOORKIT_CONSOLE: \"vga\" is neither tty nor headless; using the default\n"
            "DOORKIT_KEYS: cannot open \"" +
                (demo.run_dir() / "none").string() +
                "\": No such file or directory; no local keys will come\n");
  EXPECT_TRUE(run.state.ends_with("exit=0\n"));
}

// A remote node whose port has no line says which variable to set, and the
// door ends as it does without a caller; a misspelt name is pointed out.
TEST(VelorankHostSettings, ARemoteNodeWithoutItsLineNamesTheVariableToSet) {
  // %d is a marker for with_port, not a printf format; it has to be in the text, since replace
  // throws when find gives npos.
  const std::string how =
      "; set DOORKIT_COM%d to the caller's line (fd:N, stdio, tcp:HOST:PORT, tcp-listen:ADDR:PORT "
      "or a device path)";
  const auto with_port = [&](int port) {
    std::string text = how;
    text.replace(text.find("%d"), 2, std::to_string(port));
    return text;
  };
  struct Case {
    const char* what;
    const char* node;
    std::vector<std::string> settings;
    int exit_code;
    std::string errors;
  };
  // Nodes 2 and 3 have no line, with different ends: the UART node on COM1 runs on as without
  // carrier and exits 0, the FOSSIL node on COM2 stops with 1. Node 1 is local and asks for no
  // line.
  const Case cases[] = {
      {"UART node, misspelt variable", "2", {"DOORKIT_COMM1=fd:3"}, 0,
       "DOORKIT_COMM1 is not a host setting and is ignored (did you mean DOORKIT_COM1?)\n"
       "DOORKIT_COM1 is not set: COM1 has no line, so the caller gets nothing and the door runs "
       "as without carrier" + with_port(1) + "\n"},
      {"FOSSIL node, the wrong port's variable", "3", {"DOORKIT_COM1=fd:3"}, 1,
       "DOORKIT_COM2 is not set: the FOSSIL substitute answers as loaded only for a port with a "
       "line" + with_port(2) + "; set now: DOORKIT_COM1\n"
       "\u25a0 BBS closed with errors.\n\u25a0 Fossil driver is not loaded.\n"},
      {"local node", "1", {"DOORKIT_VERBOSE=1"}, 0,
       "DOORKIT_VERBOSE is not a host setting and is ignored (known: "
       "DOORKIT_DRIVE_A..DOORKIT_DRIVE_Z, DOORKIT_COM1..DOORKIT_COM8, DOORKIT_CONSOLE, "
       "DOORKIT_KEYS, DOORKIT_SCREEN_DUMP, DOORKIT_CLOCK)\n"},
  };
  for (const Case& c : cases) {
    const DemoBoard demo;
    std::vector<std::string> env = demo.env();
    env.insert(env.end(), c.settings.begin(), c.settings.end());
    const ProgramRun run = run_velorank({c.node}, env, demo.run_dir());
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(run.errors, c.errors) << c.what;
  }
}

// The program has no terminal in these runs, so tty cannot be honoured; it must still finish with
// 0 and say why the screen is headless.
TEST(VelorankHostSettings, TtyWithoutATerminalRunsHeadlessAndSaysSo) {
  const DemoBoard demo;
  std::vector<std::string> env = demo.env();
  std::erase(env, std::string("DOORKIT_CONSOLE=headless"));
  env.push_back("DOORKIT_CONSOLE=tty");
  const ProgramRun run = run_velorank({"1"}, env, demo.run_dir());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors,
            "DOORKIT_CONSOLE: the terminal could not be taken over; the local screen runs "
            "headless\n");
}

}  // namespace
