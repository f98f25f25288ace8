// A built door started as a BBS starts it on node 2 of the demo board (the
// UART node on COM1): headless, local keys from a DOORKIT_KEYS file, and the
// caller on the other end of a socket pair handed over as descriptor 3. The
// test plays the caller; the local screen comes back from the dump at the end.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "common/demo_board.h"
#include "common/descriptors.h"
#include "common/door_process.h"
#include "common/temp_files.h"
#include "common/tmux_pane.h"
#include "doorkit/records.h"

namespace session_test {

namespace fs = std::filesystem;

struct DoorSettings {
  std::string program = "exampledoor";
  std::string clock = "10:00:00";                  // DOORKIT_CLOCK
  std::string keys;                                // DOORKIT_KEYS lines
  std::function<void(doorkit::DropRecord&)> drop;  // changes to ORVDOOR.2
  std::string events;     // EVENTS.2 in place of the demo's, when not empty
  bool key_fifo = false;  // DOORKIT_KEYS is a FIFO: the test presses keys as it goes
  int node = 2;           // 3: the FOSSIL node, on COM2
  std::string welcome;    // the WELCOME screen's bytes in place of the demo's, when not empty
  bool small_buffers = false;  // the socket holds little: a caller who stops reading stalls the door
  std::string line;       // the node's DOORKIT_COM<n> in place of the socket pair (its "fd:3")

  DoorSettings& at(std::string c) { return clock = std::move(c), *this; }
  DoorSettings& typed(std::string k) { return keys = std::move(k), *this; }
  DoorSettings& caller(std::function<void(doorkit::DropRecord&)> d) {
    return drop = std::move(d), *this;
  }
  DoorSettings& schedule(std::string e) { return events = std::move(e), *this; }
  DoorSettings& keys_as_they_come() { return key_fifo = true, *this; }
  DoorSettings& on_node(int n) { return node = n, *this; }
  DoorSettings& welcome_screen(std::string bytes) { return welcome = std::move(bytes), *this; }
  DoorSettings& with_small_buffers() { return small_buffers = true, *this; }
  DoorSettings& on_line(std::string value) { return line = std::move(value), *this; }
};

class CallerDoor {
 public:
  static constexpr auto kLimit = test_common::DoorProcess::kLimit;

  explicit CallerDoor(const DoorSettings& s) : board_(test_common::demo_board()) {
    if (s.drop) test_common::edit_record(board_, "C:\\ORVANE\\DATA\\ORVDOOR.2", s.drop);
    if (!s.events.empty()) {
      auto& bytes = board_.file("C:\\ORVANE\\DATA\\EVENTS.2").bytes;
      bytes.assign(s.events.begin(), s.events.end());
    }
    if (!s.welcome.empty()) {
      auto& bytes = board_.file("C:\\ORVANE\\TEXT\\ENGLISH\\WELCOME.PCB").bytes;
      bytes.assign(s.welcome.begin(), s.welcome.end());
    }
    board::write_board(board_, dir_.path());
    const fs::path keys = dir_.path() / "keys";
    if (s.key_fifo) {
      // Held open for reading and writing: the door's open never waits for a
      // writer, and the door sees no end of its keys while the test runs.
      if (::mkfifo(keys.c_str(), 0600) != 0 ||
          (keys_ = ::open(keys.c_str(), O_RDWR | O_CLOEXEC)) < 0)
        ADD_FAILURE() << "cannot make the key FIFO";
      press(s.keys);
    } else {
      std::ofstream(keys, std::ios::binary) << s.keys;
    }
    start(s);
  }
  ~CallerDoor() {
    door_.reset();
    if (caller_ >= 0) ::close(caller_);
    if (bbs_copy_ >= 0) ::close(bbs_copy_);
    if (keys_ >= 0) ::close(keys_);
  }
  CallerDoor(const CallerDoor&) = delete;
  CallerDoor& operator=(const CallerDoor&) = delete;

  // Reads what the door sends until `part` has arrived (true), the line
  // closed or the door ended (false).
  bool read_until(std::string_view part) {
    const auto limit = std::chrono::steady_clock::now() + kLimit;
    while (received.find(part) == std::string::npos) {
      if (!read_some(100) && (closed_ || ended())) return received.find(part) != std::string::npos;
      if (std::chrono::steady_clock::now() > limit) return false;
    }
    return true;
  }
  void send(std::string_view bytes) { (void)!::write(caller_, bytes.data(), bytes.size()); }
  // The sysop presses keys: DOORKIT_KEYS lines into the key FIFO.
  void press(std::string_view lines) {
    if (keys_ >= 0 && !lines.empty()) (void)!::write(keys_, lines.data(), lines.size());
  }
  // The caller hangs up.
  void hang_up() {
    ::close(caller_);
    caller_ = -1;
  }

  // Waits for the door to end reading nothing: a caller who stopped reading.
  int wait_without_reading() { return door_ ? door_->wait(-1, [] { return false; }) : -1; }

  // Waits for the door to end, reading the line meanwhile; the exit code
  // (-1 when it had to be killed).
  int wait() {
    if (!door_) return -1;
    const int code =
        door_->wait(caller_ >= 0 && !closed_ ? caller_ : -1, [this] { return read_some(0); });
    while (caller_ >= 0 && !closed_ && read_some(0)) {
    }
    return code;
  }
  // True when the door hung the line up.
  bool line_closed() {
    while (caller_ >= 0 && !closed_ && read_some(0)) {
    }
    return closed_;
  }

  // The local screen at the end.
  test_common::ScreenDump dump() const {
    return test_common::read_screen_dump(dir_.path() / "screen");
  }
  // The local screen now: the door dumps it on SIGUSR1 (at its next wait);
  // empty rows when no dump came in time.
  test_common::ScreenDump snapshot() {
    const fs::path path = dir_.path() / "screen";
    std::error_code ec;
    fs::remove(path, ec);
    if (!door_ || ::kill(door_->pid(), SIGUSR1) != 0) return {};
    // The dump's main file is written last, so once it is there all three are.
    test_common::eventually([&] {
      read_some(0);
      return fs::exists(path);
    });
    return dump();
  }
  std::string row(int r) const { return dump().trimmed(r); }
  // The first row (1-based) that starts with `prefix`, or 0.
  int find_row(std::string_view prefix) const { return dump().find_row(prefix); }
  std::string state() const { return dump().state; }
  std::string errors() const { return test_common::read_file(dir_.path() / "stderr"); }
  std::string host_file(std::string_view dos_path) const {
    return test_common::read_file(board::host_path(dir_.path(), dos_path));
  }

  std::string received;  // everything the door sent to the caller

 private:
  void start(const DoorSettings& s) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      ADD_FAILURE() << "socketpair";
      return;
    }
    caller_ = pair[0];
    // Kept open as the BBS keeps it: the caller then sees the line close only
    // when the door hangs up, not merely because the door ended.
    bbs_copy_ = pair[1];
    if (s.small_buffers) {
      const int bytes = 4096;
      ::setsockopt(caller_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
      ::setsockopt(bbs_copy_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    }
    // Node 2 is the UART node on COM1, node 3 the FOSSIL node on COM2.
    const std::string com = s.node == 3 ? "DOORKIT_COM2=" : "DOORKIT_COM1=";
    test_common::DoorLaunch launch{
        .program = test_common::built_program(s.program),
        .args = {std::to_string(s.node)},
        .env = {"DOORKIT_CONSOLE=headless", "DOORKIT_KEYS=" + (dir_.path() / "keys").string(),
                "DOORKIT_SCREEN_DUMP=" + (dir_.path() / "screen").string(),
                com + (s.line.empty() ? "fd:3" : s.line), "DOORKIT_CLOCK=" + s.clock},
        .cwd = dir_.path() / "door",
        .err = dir_.path() / "stderr",
        .fds = {{bbs_copy_, 3}}};
    const auto board_env = test_common::board_settings(board_, dir_.path());
    launch.env.insert(launch.env.end(), board_env.begin(), board_env.end());
    fs::create_directories(launch.cwd);
    door_.emplace(launch);
  }

  // One read of the line, waiting up to `timeout_ms`; false when nothing came.
  bool read_some(int timeout_ms) { return test_common::read_some(caller_, timeout_ms, received, closed_); }

  bool ended() { return !door_ || door_->ended(); }

  test_common::TempDir dir_{"session"};
  board::Board board_;
  int caller_ = -1;
  int bbs_copy_ = -1;
  int keys_ = -1;  // the key FIFO, when the keys come as the test goes
  bool closed_ = false;
  std::optional<test_common::DoorProcess> door_;
};

}  // namespace session_test
