#include "platform/host/console/front_end.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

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
    std::string error;
    EXPECT_EQ(platform::decide_console_mode(c.setting, c.tty_out, c.stdio_line, &error), c.mode)
        << (c.setting ? c.setting : "unset");
    EXPECT_EQ(!error.empty(), c.error) << error;
  }
  EXPECT_TRUE(platform::is_stdio_line("stdio"));
  EXPECT_TRUE(platform::is_stdio_line("stdio,telnet,utf8"));
  EXPECT_FALSE(platform::is_stdio_line("stdiox"));
  EXPECT_FALSE(platform::is_stdio_line("fd:0"));
}

// A stand-in front-end that records what the machine does with it.
struct FakeFrontEnd : platform::ConsoleFrontEnd {
  bool start_ok = true;
  int* starts = nullptr;
  int* restores = nullptr;
  bool start() override {
    ++*starts;
    return start_ok;
  }
  void restore() override { ++*restores; }
};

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
      fe->start_ok = false;
      fe->starts = &starts;
      fe->restores = &restores;
      return fe;
    });
    EXPECT_EQ(m.console_mode(), ConsoleMode::kHeadless);
    m.console().WriteLn("\xFE mirrored");
  }
  EXPECT_EQ(restores, 0);
  EXPECT_EQ(cerr.text.str(),
            "DOORKIT_CONSOLE: the terminal could not be taken over; the local screen runs "
            "headless\n\u25A0 mirrored\n");
}

}  // namespace
