// A door on the demo board, run on the sysop's real terminal: a tmux pane
// (80 x 25 unless the test sets another size) of a server of the test's own.
// The pane runs a small script: the terminal's modes are written down, the
// door runs (its pid in a file, its screen dumped on SIGUSR1 and at the end),
// the exit status is echoed and the modes are written down again; the pane
// then stays open with `cat`.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "common/demo_board.h"
#include "common/temp_files.h"
#include "common/tmux_pane.h"
#include "doorkit/records.h"
#include "tests/e2e/screen_model.h"

namespace ttydoor_test {

namespace fs = std::filesystem;

inline std::string sh_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class DoorInTmux {
 public:
  static constexpr char kDrop[] = "C:\\ORVANE\\DATA\\ORVDOOR.1";
  // A fixed clock: the caller's time allowance (counted from 00:00:00) and
  // the event schedule cannot end the door while a test runs.
  static constexpr char kClock[] = "00:05:00";

  DoorInTmux() : board_(test_common::demo_board()) {}
  ~DoorInTmux() {
    // Ends the pane's processes with SIGHUP, a door left waiting included; a
    // door that is still writing its last dump is given a moment.
    server_.kill();
    test_common::eventually([&] { return root_.remove(); }, std::chrono::seconds(5));
  }
  DoorInTmux(const DoorInTmux&) = delete;
  DoorInTmux& operator=(const DoorInTmux&) = delete;

  void edit_drop(const std::function<void(doorkit::DropRecord&)>& edit) {
    test_common::edit_record(board_, kDrop, edit);
  }
  // The board as it will be written at the start.
  board::Board& board() { return board_; }

  enum class Stdout { kTerminal, kDiscarded };

  // Starts `program args` on the board in the pane, with `extra` settings
  // (the screen is drawn on /dev/tty whatever standard output is). False
  // when tmux could not start the session.
  bool start(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& extra = {}, Stdout out = Stdout::kTerminal) {
    board::write_board(board_, root_.path());
    const fs::path cwd = root_.path() / "door";
    fs::create_directories(cwd);
    std::string command = "env";
    std::vector<std::string> env{"DOORKIT_CONSOLE=tty", "DOORKIT_SCREEN_DUMP=" + dump_path(),
                                 std::string("DOORKIT_CLOCK=") + kClock};
    const auto board_env = test_common::board_settings(board_, root_.path());
    env.insert(env.end(), board_env.begin(), board_env.end());
    env.insert(env.end(), extra.begin(), extra.end());
    for (const auto& e : env) command += " " + sh_quote(e);
    command += " " + sh_quote(program);
    for (const auto& a : args) command += " " + sh_quote(a);
    if (out == Stdout::kDiscarded) command += " >/dev/null";
    const std::string script = root_.at("run.sh");
    std::ofstream(script) << "cd " << sh_quote(cwd.string()) << " || exit 1\n"
                          << "stty -a > " << sh_quote(file("stty-before")) << "\n"
                          << "sh -c 'echo $$ > \"$0\"; exec \"$@\"' " << sh_quote(file("pid"))
                          << " " << command << "\n"
                          << "echo \"door-exited $?\"\n"
                          << "stty -a > " << sh_quote(file("stty-after")) << "\n"
                          << "exec cat\n";
    int status = 0;
    server_.tmux("new-session -d -x " + std::to_string(columns_) + " -y " + std::to_string(rows_) +
                     " " + sh_quote("sh " + sh_quote(script)),
                 &status);
    return status == 0;
  }
  // The pane's size for start(); 80 x 25 unless set.
  void set_pane_size(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
  }
  // The terminal changes size while the door runs (the door gets SIGWINCH).
  bool resize(int columns, int rows) {
    int status = 0;
    server_.tmux("resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows),
                 &status);
    return status == 0;
  }

  test_common::TmuxServer& server() { return server_; }
  std::string capture(bool history = false) const { return server_.capture(history); }
  test_common::PaneRows pane(bool history = false) const {
    return test_common::parse_capture(capture(history));
  }
  void send_keys(const std::string& keys) { server_.tmux("send-keys " + keys); }
  // "X,Y,V": the pane's cursor, 0-based, and whether it is shown.
  std::string pane_cursor() const {
    std::string s = server_.tmux("display -p '#{cursor_x},#{cursor_y},#{cursor_flag}'");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

  // The pane's text (without colours) holds `text` on one row.
  bool pane_shows(const std::string& text, bool history = false) const {
    for (const auto& row : pane(history))
      if (test_common::row_text(row).find(text) != std::string::npos) return true;
    return false;
  }
  // Waits until the pane shows `text`.
  bool wait_for(const std::string& text, bool history = false) const {
    return test_common::eventually([&] { return pane_shows(text, history); });
  }

  std::optional<pid_t> pid() const {
    const std::string s = test_common::read_file(file("pid"));
    if (s.empty()) return std::nullopt;
    return static_cast<pid_t>(std::stoi(s));
  }

  // A screen dump taken on SIGUSR1, once the door has written it whole.
  std::optional<ScreenModel> snapshot() {
    const auto p = pid();
    if (!p) return std::nullopt;
    std::error_code ec;
    fs::remove(dump_path(), ec);
    if (::kill(*p, SIGUSR1) != 0) return std::nullopt;
    std::optional<ScreenModel> m;
    test_common::eventually([&] { return (m = read_dump(dump_path())).has_value(); });
    return m;
  }
  // The dump written at the end; it carries the exit code.
  std::optional<ScreenModel> final_dump() const {
    auto m = read_dump(dump_path());
    if (m && !m->state.count("exit")) return std::nullopt;
    return m;
  }

  // At a wait of the door, the pane shows the model in every cell and the
  // cursor where the model has it. Taken again until both agree (the pane
  // may still be drawing), with a generous deadline; false with the last
  // differences in `why`.
  bool pane_matches_model_at_wait(std::string* why) {
    bool same = false;
    test_common::eventually([&] {
      const auto m = snapshot();
      if (!m) {
        *why = "no screen dump";
        return false;
      }
      const auto diff = differences(pane(), 0, *m);
      const std::string want_cursor = std::to_string(m->cursor_col() - 1) + "," +
                                      std::to_string(m->cursor_row() - 1) + "," +
                                      (m->cursor_visible() ? "1" : "0");
      const std::string cursor = pane_cursor();
      *why = "";
      for (const auto& d : diff) *why += d + "\n";
      if (cursor != want_cursor) *why += "cursor " + cursor + ", want " + want_cursor + "\n";
      same = why->empty();
      return same;
    });
    return same;
  }

  std::string stty_before() const { return test_common::read_file(file("stty-before")); }
  std::string stty_after() const { return test_common::read_file(file("stty-after")); }

 private:
  std::string file(const char* name) const { return root_.at(name); }
  std::string dump_path() const { return file("screen"); }

  int columns_ = 80;
  int rows_ = 25;
  test_common::TmuxServer server_;
  test_common::TempDir root_{"ttydoor"};
  board::Board board_;
};

}  // namespace ttydoor_test
