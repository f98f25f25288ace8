// A fresh kit on a test machine: fake clock, headless screen, keys pushed
// directly, and optionally drive C: on a directory of the test's.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/kit.h"
#include "platform/machine.h"
#include "support/cp437.h"
#include "support/text.h"

namespace kit_test {

struct KitOptions {
  support::DateTime start{1999, 12, 31, 10, 0, 0, 0};
  std::map<std::string, std::string, std::less<>> variables;  // e.g. DOORKIT_DRIVE_C
  std::vector<std::string> args{"door", "1"};
};

// The options with drive C: on `dir`.
inline KitOptions on_drive_c(const std::filesystem::path& dir) {
  KitOptions o;
  o.variables["DOORKIT_DRIVE_C"] = dir.string();
  return o;
}

// A kit as the start-up leaves it on a local 25-line node with the status bar
// off: blocks created, ScreenRows 25, an ANSI caller with 24 lines and an
// hour left counted from the start, the watchdog's switches on, no event due.
class KitFixture {
 public:
  explicit KitFixture(KitOptions options = {}) : machine_(setup(options)), kit(machine_) {
    doorkit::CreateBlocks(kit);
    kit.config.Lines25 = 1;
    kit.drop.Emulation = "ANS";
    kit.drop.ScreenLines = 24;
    kit.drop.LocalOnly = 1;
    kit.session().ScreenRows = 25;
    kit.session().LineCount = 1;
    kit.session().StatusPage = 1;
    const support::ShortString now = support::ClockHHMMSS(machine_.clock());
    kit.drop.TimeLeft = 3600;
    kit.drop.TimeCountedFrom = now;
    kit.session().SecondsLeft = 3600;
    kit.session().LastLocalKeyTime = now;
    kit.session().CarrierWatch = 1;
    kit.session().TimeWatch = 1;
    kit.session().NextEvent.Time = "00:00";
    kit.session().NextEvent.Flags = 1;
    kit.session().LastEvent.Time = "xx:xx";
  }

  platform::Machine& machine() { return machine_; }
  platform::FakeClock& clock() { return *machine_.fake_clock(); }
  std::string errors() const { return errors_.str(); }

  // Row `row` (1-based) of the screen as code page 437 text of 80 characters.
  std::string row(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s.push_back(static_cast<char>(machine_.screen().cell(row - 1, c).ch));
    return s;
  }
  // The same without trailing blanks.
  std::string row_trimmed(int r) {
    std::string s = row(r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  std::uint8_t attr(int col, int row) { return machine_.screen().cell(row - 1, col - 1).attr; }
  char ch(int col, int row) { return static_cast<char>(machine_.screen().cell(row - 1, col - 1).ch); }
  // Cursor in screen coordinates, 1-based.
  int cursor_col() { return machine_.screen().cursor_col() + 1; }
  int cursor_row() { return machine_.screen().cursor_row() + 1; }

  void push_key(std::uint8_t ascii, std::uint8_t scan = 0) { machine_.keyboard().push_key({ascii, scan}); }

 private:
  platform::Machine::TestSetup setup(const KitOptions& o) {
    platform::Machine::TestSetup s;
    s.start = o.start;
    s.errors = &errors_;
    s.args = o.args;
    s.variables = o.variables;
    return s;
  }

  std::ostringstream errors_;
  platform::Machine machine_;

 public:
  doorkit::Kit kit;
};

}  // namespace kit_test
