// The example door as a sysop would try it: the built exampledoor on node 1
// of the demo board (a local node), headless, keys from a file, the local
// screen read back from the dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "board/board.h"
#include "common/demo_board.h"
#include "common/door_process.h"
#include "common/temp_files.h"

namespace {

namespace fs = std::filesystem;

using test_common::DoorRun;

// exampledoor with its local keys from a file.
DoorRun RunExampleDoor(const std::string& key_lines) {
  test_common::TempDir dir;
  const board::Board demo = test_common::demo_board();
  board::write_board(demo, dir.path());
  const fs::path keys = dir.path() / "keys", dump = dir.path() / "screen";
  std::ofstream(keys, std::ios::binary) << key_lines;

  test_common::DoorLaunch launch{
      .program = test_common::built_program("exampledoor"),
      .args = {"1"},
      .env = {"DOORKIT_CONSOLE=headless", "DOORKIT_KEYS=" + keys.string(),
              "DOORKIT_SCREEN_DUMP=" + dump.string()},
      .err = dir.path() / "stderr"};
  const auto board_env = test_common::board_settings(demo, dir.path());
  launch.env.insert(launch.env.end(), board_env.begin(), board_env.end());
  return test_common::run_door(launch, dump);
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
  EXPECT_EQ(run.trimmed(3), " *** Welcome to Velorank Demo BBS ***");
  EXPECT_EQ(run.attr(2, 3), 0x1F);
  EXPECT_EQ(run.trimmed(6), "  Hello Rick Rocket from Lakeside!");

  // The caller's line comes back with its colour code acting and its other
  // code shown as typed.
  const int typed = run.find_row("Your line (Q quits): Hi");
  ASSERT_GT(typed, 0);
  EXPECT_EQ(run.trimmed(typed), "Your line (Q quits): Hi @X4Ethere @USERNAME@");
  EXPECT_EQ(run.attr(1, typed), 0x0F);
  EXPECT_EQ(run.trimmed(typed + 1), "You wrote: Hi there @USERNAME@");
  EXPECT_EQ(run.attr(15, typed + 1), 0x4E) << "the caller's colour";
  EXPECT_EQ(run.trimmed(typed + 2), "Your line (Q quits): Q");
}

TEST(ExampleDoor, ALowerCaseQEndsItToo) {
  const DoorRun run = RunExampleDoor("q\nEnter\n");
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_GT(run.find_row("Your line (Q quits): q"), 0);
}

}  // namespace
