// A small door that waits for keys, for the real-terminal tests: this test
// program is that door when started with TTYDOOR_TEST_DOOR set (the tests
// start it so in a tmux pane, standard output aside, so that the test
// runner's own lines stay off the terminal). It runs on the real Machine with
// the sysop's terminal as its console:
//   the kit's start-up on the board of the environment, paging on;
//   the top list (with ScreenLines small, a more prompt waits within it);
//   a look at an unmapped drive (its notice goes to standard error while the
//   screen is drawn), then the press-any-key prompt;
//   then "Key: " and every key as the door reads it, an extended key as
//   0;SCAN, any other as its code in hex, until "q";
//   the normal close.
#include "tests/e2e/tty_test_door.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "doorkit/key_input.h"
#include "doorkit/kit.h"
#include "doorkit/output.h"
#include "doorkit/startup.h"
#include "platform/machine.h"
#include "platform/host/console/tty_front_end.h"
#include "report/velorank.h"

namespace {

std::string hex(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

void ShowKeys(doorkit::Kit& kit) {
  for (;;) {
    doorkit::DoorWrite(kit, "@X0EKey: ");
    const char ch = doorkit::GetKey(kit);
    const auto source = static_cast<doorkit::KeySource>(kit.session().KeySource);
    std::string code;
    if (ch == 0 && source == doorkit::KeySource::kLocal)
      code = "0;" + hex(kit.machine.keyboard().ReadKey());
    else
      code = hex(static_cast<unsigned char>(ch));
    doorkit::DoorWriteLn(kit, "@X0A" + code);
    if (ch == 'q') return;
  }
}

int RunTestDoor() {
  char* argv[] = {const_cast<char*>("ttydoor"), const_cast<char*>("1"), nullptr};
  platform::Machine machine(platform::HostEnvironment::from_process(2, argv, environ),
                            platform::tty_front_end_factory(std::getenv("TERM")));
  doorkit::Kit kit(machine);
  return machine.run([&kit] {
    doorkit::DoorStartup(kit);
    doorkit::DoorWrite(kit, "@PAUSEON@");
    report::RunReport(kit);
    doorkit::FileExists(kit, ttydoor_test::kUnmappedPath);
    doorkit::PressAnyKey(kit);
    ShowKeys(kit);
    doorkit::DoorWriteLn(kit, "@X0FBye.");
    doorkit::DoorClose(kit);
  });
}

// Started as the door, the program is the door and nothing else. It runs
// where the tests would (the kit's tables are set up by then), before any test.
class TestDoorEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv(ttydoor_test::kDoorVariable) == nullptr) return;
    const int code = RunTestDoor();
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(code);
  }
};

[[maybe_unused]] ::testing::Environment* const kTestDoor =
    ::testing::AddGlobalTestEnvironment(new TestDoorEnvironment);

}  // namespace
