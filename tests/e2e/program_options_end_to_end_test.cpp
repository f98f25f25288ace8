// Every program answers --help and --version before it reads its own
// arguments: with nothing else set (no ORVANE, no node), exit 0 and the
// answer on standard output, never the kit's error screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/door_process.h"
#include "common/temp_files.h"
#include "platform/core/program_options.h"

namespace {

TEST(ProgramOptions, EveryProgramAnswersHelpAndVersion) {
  for (const char* program :
       {"velorank", "exampledoor", "boardfile", "showfile", "linerate", "runcost", "userbase",
        "ansiart"}) {
    for (const char* option : {"--help", "--version"}) {
      test_common::TempDir dir;
      test_common::DoorLaunch launch{.program = test_common::built_program(program),
                                     .args = {option},
                                     .out = dir.path() / "out",
                                     .err = dir.path() / "err"};
      test_common::DoorProcess door(launch);
      EXPECT_EQ(door.wait(), 0) << program << " " << option;
      const std::string out = test_common::read_file(dir.path() / "out");
      EXPECT_EQ(test_common::read_file(dir.path() / "err"), "") << program << " " << option;
      if (std::string(option) == "--help") {
        EXPECT_TRUE(out.starts_with(std::string("usage: ") + program)) << out;
      } else {
        EXPECT_EQ(out, std::string(program) + " " + std::string(platform::kKitVersion) +
                           " (ORVANE door kit)\n");
      }
    }
  }
}

TEST(ProgramOptions, OnlyTheFirstArgumentCounts) {
  // "--help" after the node is the door's own second argument: the door runs
  // (and, without ORVANE, shows its error screen and ends with 1).
  test_common::TempDir dir;
  test_common::DoorLaunch launch{.program = test_common::built_program("velorank"),
                                 .args = {"1", "--help"},
                                 .env = {"DOORKIT_CONSOLE=headless"},
                                 .out = dir.path() / "out",
                                 .err = dir.path() / "err"};
  test_common::DoorProcess door(launch);
  EXPECT_EQ(door.wait(), 1);
  EXPECT_NE(test_common::read_file(dir.path() / "err").find("Set enviromentstring"),
            std::string::npos);
}

}  // namespace
