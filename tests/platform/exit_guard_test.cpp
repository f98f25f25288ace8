/*
 * Drives a machine through its ways of ending and checks what is left behind: the exit code, the
 * order of the cleanups, the error line and the state dump. A GuardRig ties one machine to a
 * private dump path, an error stream and three recording cleanups; a test hands run() a body that
 * returns or throws, then reads the rig. Signal cases raise the signal in the test process itself
 * and rely on it being held until the machine next waits, polls or writes.
 */
#include "platform/exit_guard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/temp_files.h"
#include "platform/machine.h"
#include "platform/core/program_exit.h"

namespace {

using platform::ExitInfo;
using platform::ExitWay;
using platform::Machine;
using test_common::read_file;

// Gives the row's raw character codes as bytes, without translation to UTF-8. Trailing spaces are
// cut, so a blank row compares equal to "".
std::string row_text(const platform::ScreenView& s, int row) {
  std::string out;
  for (int c = 0; c < platform::ScreenView::kColumns; ++c) out += static_cast<char>(s.cell(row, c).ch);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The machine holds a pointer to errors, which is declared before it and so is destroyed after it.
// The cleanups capture this, so a rig must stay where it was built.
struct GuardRig {
  test_common::TempDir dir;
  std::string dump = dir.at("screen");
  std::ostringstream errors;
  std::unique_ptr<Machine> machine;
  std::vector<std::string> ran;  // cleanups in the order they ran, with the way out they saw

  GuardRig() {
    Machine::TestSetup setup;
    setup.errors = &errors;
    setup.screen_dump = dump;
    machine = std::make_unique<Machine>(setup);
    auto& guard = machine->exit_guard();
    for (const char* name : {"first", "second", "third"}) {
      guard.add_cleanup([this, name](const ExitInfo& exit) {
        const char* way = exit.way == ExitWay::kNormal         ? "normal"
                          : exit.way == ExitWay::kRuntimeError ? "runtime error"
                                                               : "signal";
        // An entry reads like "second:signal:143", so one comparison covers the order, the way out
        // and the code.
        ran.push_back(std::string(name) + ":" + way + ":" + std::to_string(exit.code));
      });
    }
  }
  std::string state() { return read_file(dump + ".state"); }
};

struct WayOut {
  const char* name;
  std::function<void(Machine&)> body;
  int code;
  const char* way;
  const char* console_line;  // the last line on the console, "" for none
};

// Signal rows expect 128 plus the signal number, so SIGTERM (15) gives 143, SIGHUP (1) gives 129
// and SIGINT (2) gives 130. Only the runtime error rows expect a console line.
const WayOut kWaysOut[] = {
    {"returns", [](Machine&) {}, 0, "normal", ""},
    {"program exit", [](Machine&) { throw platform::ProgramExit{100}; }, 100, "normal", ""},
    {"raised I/O error",
     [](Machine&) { throw platform::RuntimeError{100, "reading C:\\BBS\\DATA\\USERS.DAT"}; }, 100,
     "runtime error", "Runtime error 100 reading C:\\BBS\\DATA\\USERS.DAT."},
    {"heap overflow", [](Machine&) { throw std::bad_alloc(); }, 203, "runtime error",
     "Runtime error 203 heap overflow."},
    {"other exception", [](Machine&) { throw std::runtime_error("no such thing"); }, 217,
     "runtime error", "Runtime error 217 unhandled exception: no such thing."},
    {"signal exit", [](Machine&) { throw platform::SignalExit{SIGTERM}; }, 128 + SIGTERM, "signal",
     ""},
    {"SIGHUP at a wait",
     [](Machine& m) {
       // The raise only leaves the signal pending; it is the wait that throws, long before its
       // 1000 ms are up.
       std::raise(SIGHUP);
       m.waiter().wait(1000);
     },
     128 + SIGHUP, "signal", ""},
    {"SIGINT at a console write",
     [](Machine& m) {
       std::raise(SIGINT);
       m.console().Write("never shown");
     },
     128 + SIGINT, "signal", ""},
};

TEST(ExitGuard, EveryWayOutGivesItsCodeRunsTheCleanupsAndWritesTheDump) {
  for (const WayOut& w : kWaysOut) {
    SCOPED_TRACE(w.name);
    GuardRig rig;
    // GotoXY counts from 1 and takes the column first, while ScreenView rows count from 0, so this
    // text lands in view row 4 and an error line in row 5.
    rig.machine->console().GotoXY(1, 5);
    rig.machine->console().Write("text before");  // the error line starts a line of its own
    const int code = rig.machine->run([&] { w.body(*rig.machine); });
    EXPECT_EQ(code, w.code);
    const std::string tail = std::string(":") + w.way + ":" + std::to_string(w.code);
    // Cleanups run in the reverse of the order they were added, and each one sees the final way
    // out and code.
    EXPECT_EQ(rig.ran, (std::vector<std::string>{"third" + tail, "second" + tail, "first" + tail}));
    const std::string state = rig.state();
    // The leading newline in the pattern makes exit= a line of its own and the last one in the
    // file.
    EXPECT_TRUE(state.ends_with("\nexit=" + std::to_string(w.code) + "\n")) << state;
    EXPECT_EQ(row_text(rig.machine->screen(), 4), "text before");
    const std::string line = w.console_line;
    EXPECT_EQ(row_text(rig.machine->screen(), 5), line);
    if (line.empty()) {
      EXPECT_EQ(rig.errors.str(), "");
    } else {
      EXPECT_EQ(rig.errors.str(), line + "\n");  // headless: mirrored on standard error
      // A dumped row is 80 characters and a newline, so row 5 starts at byte 5 * 81 = 405. This
      // holds because the rows above are plain ASCII; other glyphs take several bytes in UTF-8.
      EXPECT_EQ(read_file(rig.dump).substr(5 * 81, line.size()), line);
    }
  }
}

TEST(ExitGuard, AFailingCleanupDoesNotStopTheOthers) {
  GuardRig rig;
  auto& guard = rig.machine->exit_guard();
  // Added after the rig's three, so it runs before them, and its throw would keep them from
  // running if it were not caught for each cleanup.
  guard.add_cleanup([](const ExitInfo&) { throw platform::RuntimeError{101, "writing NODE.1"}; });
  const auto removed = guard.add_cleanup([&](const ExitInfo&) { rig.ran.push_back("removed"); });
  guard.remove_cleanup(removed);
  // The code stays 7: a runtime error inside a cleanup is reported but does not replace the code
  // the program ended with.
  EXPECT_EQ(rig.machine->run([] { throw platform::ProgramExit{7}; }), 7);
  // A fourth entry would mean that the removed cleanup had still run.
  EXPECT_EQ(rig.ran.size(), 3u);
  EXPECT_EQ(rig.errors.str(), "cleanup at exit: Runtime error 101 writing NODE.1.\n");
  EXPECT_TRUE(rig.state().ends_with("exit=7\n"));
}

TEST(ExitGuard, ASignalDuringTheCleanupDoesNotCutItShort) {
  GuardRig rig;
  // This cleanup is added last and runs first. Both the write and the wait are points where a
  // pending signal would normally throw, so a throw here would cut the cleanup short.
  rig.machine->exit_guard().add_cleanup([&](const ExitInfo&) {
    std::raise(SIGTERM);
    rig.machine->console().WriteLn("still writing");
    rig.machine->waiter().wait(10);
  });
  // The body had already returned, so the late SIGTERM does not turn the code 0 into 143.
  EXPECT_EQ(rig.machine->run([] {}), 0);
  EXPECT_EQ(rig.ran.size(), 3u);
  EXPECT_TRUE(rig.state().ends_with("exit=0\n"));
}

TEST(Signals, APendingEndingSignalIsRaisedOnceAtTheNextDeliveryPoint) {
  // No run() here, so the SignalExit reaches the test directly instead of being turned into an
  // exit code.
  Machine m{Machine::TestSetup{}};
  std::raise(SIGTERM);
  EXPECT_EQ(m.signals().pending(), SIGTERM);
  try {
    m.keyboard().KeyPressed();  // polls the input sources: a wait of no time
    FAIL() << "no SignalExit";
  } catch (const platform::SignalExit& e) {
    EXPECT_EQ(e.signal, SIGTERM);
  }
  // Delivery clears the pending signal; without that, the write and the wait below would throw
  // again.
  EXPECT_EQ(m.signals().pending(), 0);
  EXPECT_NO_THROW(m.console().Write('x'));
  EXPECT_NO_THROW(m.waiter().wait(10));
}

}  // namespace
