// A small board for the start-up tests: a local node 1 under C:\BBS, written
// under a temporary root, with a test machine (fake clock at 10:00:00) and a
// kit on it.
#pragma once

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "board/description.h"
#include "common/temp_files.h"
#include "doorkit/kit.h"
#include "platform/machine.h"

namespace startup_test {

// `config_extra` and `drop_extra`: more "Field = value" lines for the
// configuration and the drop record; `more`: further sections.
inline std::string small_board(const std::string& config_extra = "",
                               const std::string& drop_extra = "", const std::string& more = "",
                               const std::string& config_path = "C:\\BBS\\CONFIG.1") {
  std::string d = "[board]\nOrvane = C:\\BBS\n[dir C:\\BBS\\LOGS]\n";
  d += "[config " + config_path + "]\n";
  d += "BoardName = \"Test Board\"\n"
       "SystemPath = \"C:\\BBS\\\"\n"
       "DataPath = \"C:\\BBS\\DATA\"\n"
       "NfoPath = \"C:\\BBS\\NFO\"\n"
       "LogPath = \"C:\\BBS\\LOGS\"\n"
       "StatusFg = 0\nStatusBg = 3\nStatusHiFg = 15\n"
       "Lines25 = 1\n";
  d += config_extra;
  d += "\n[drop C:\\BBS\\DATA\\ORVDOOR.1]\n"
       "UserName = \"Ada Caller\"\n"
       "Location = \"Lakeside\"\n"
       "TimeLeft = 3600\n"
       "Language = 1\n"
       "TimeCountedFrom = \"09:30:00\"\n"
       "StatusBarOn = 1\n"
       "Emulation = \"ANS\"\n"
       "NodeNumber = 1\n";
  d += drop_extra;
  d += "\n[strings C:\\BBS\\STRS1.1]\nRecords = 200\n"
       "1 = \"Hello\"\n"
       "200 = \"Three minutes left\"\n";
  return d + more;
}

// The board on disk, and a machine and kit that find it.
class BoardMachine {
 public:
  explicit BoardMachine(const std::string& description,
                        std::vector<std::string> args = {"door", "1"}) {
    const board::Board b = board::parse_board(description);
    board::write_board(b, root_.path());
    platform::Machine::TestSetup setup;
    setup.args = std::move(args);
    setup.errors = &errors_;
    for (const auto& [name, value] : board::board_environment(b, root_.path()))
      setup.variables[name] = value;
    machine_ = std::make_unique<platform::Machine>(setup);
    kit_ = std::make_unique<doorkit::Kit>(*machine_);
  }

  platform::Machine& machine() { return *machine_; }
  doorkit::Kit& kit() { return *kit_; }
  std::string errors() const { return errors_.str(); }
  std::filesystem::path host(std::string_view dos_path) const {
    return board::host_path(root_.path(), dos_path);
  }
  std::string row(int r) {
    std::string s;
    for (int c = 0; c < 80; ++c)
      s.push_back(static_cast<char>(machine_->screen().cell(r - 1, c).ch));
    return s;
  }

 private:
  test_common::TempDir root_;
  std::ostringstream errors_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<doorkit::Kit> kit_;
};

}  // namespace startup_test
