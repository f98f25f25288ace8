// A built door started as a BBS starts it on node 2 of the demo board (the
// UART node on COM1): in a session of its own, headless, local keys from a
// DOORKIT_KEYS file, and the caller on the other end of a socket pair handed
// over as descriptor 3. The test plays the caller; the local screen comes
// back from the dump at the end.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "board/description.h"
#include "common/temp_files.h"
#include "doorkit/records.h"

namespace session_test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct DoorSettings {
  std::string program = "exampledoor";
  std::string clock = "10:00:00";                  // DOORKIT_CLOCK
  std::string keys;                                // DOORKIT_KEYS lines
  std::function<void(doorkit::DropRecord&)> drop;  // changes to ORVDOOR.2
  std::string events;  // EVENTS.2 in place of the demo's, when not empty

  DoorSettings& at(std::string c) { return clock = std::move(c), *this; }
  DoorSettings& typed(std::string k) { return keys = std::move(k), *this; }
  DoorSettings& caller(std::function<void(doorkit::DropRecord&)> d) {
    return drop = std::move(d), *this;
  }
  DoorSettings& schedule(std::string e) { return events = std::move(e), *this; }
};

class DoorProcess {
 public:
  static constexpr int kNode = 2;
  static constexpr auto kLimit = std::chrono::seconds(30);

  explicit DoorProcess(const DoorSettings& s)
      : board_(board::parse_board(read_file(fs::path(DOORKIT_SOURCE_DIR) / "demo" / "board.txt"))) {
    if (s.drop) {
      auto& bytes = board_.file("C:\\ORVANE\\DATA\\ORVDOOR.2").bytes;
      auto drop = doorkit::decode<doorkit::DropRecord>(bytes);
      s.drop(drop);
      const auto record = doorkit::encode(drop);
      bytes.assign(record.begin(), record.end());
    }
    if (!s.events.empty()) {
      auto& bytes = board_.file("C:\\ORVANE\\DATA\\EVENTS.2").bytes;
      bytes.assign(s.events.begin(), s.events.end());
    }
    board::write_board(board_, dir_.path());
    std::ofstream(dir_.path() / "keys", std::ios::binary) << s.keys;
    start(s);
  }
  ~DoorProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (caller_ >= 0) ::close(caller_);
    if (bbs_copy_ >= 0) ::close(bbs_copy_);
  }
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // Reads what the door sends until `part` has arrived (true), the line
  // closed or the door ended (false).
  bool read_until(std::string_view part) {
    const auto limit = std::chrono::steady_clock::now() + kLimit;
    while (received.find(part) == std::string::npos) {
      if (!read_some(100) && (closed_ || exited())) return received.find(part) != std::string::npos;
      if (std::chrono::steady_clock::now() > limit) return false;
    }
    return true;
  }
  void send(std::string_view bytes) { (void)!::write(caller_, bytes.data(), bytes.size()); }
  // The caller hangs up.
  void hang_up() {
    ::close(caller_);
    caller_ = -1;
  }

  // Waits for the door to end, reading the line meanwhile; the exit code
  // (-1 when it had to be killed).
  int wait() {
    const auto limit = std::chrono::steady_clock::now() + kLimit;
    while (!exited()) {
      if (std::chrono::steady_clock::now() > limit) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        ADD_FAILURE() << program_ << " did not end";
        return -1;
      }
      if (caller_ < 0 || closed_ || !read_some(20)) ::usleep(2000);
    }
    while (caller_ >= 0 && !closed_ && read_some(0)) {
    }
    return exit_code_;
  }
  // True when the door hung the line up.
  bool line_closed() {
    while (caller_ >= 0 && !closed_ && read_some(0)) {
    }
    return closed_;
  }

  // The local screen at the end.
  std::vector<std::string> screen() const { return lines_of(read_file(dir_.path() / "screen")); }
  std::string row(int r) const {
    std::string s = screen().at(static_cast<std::size_t>(r - 1));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // The first row (1-based) that starts with `prefix`, or 0.
  int find_row(std::string_view prefix) const {
    const auto rows = screen();
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (rows[r].starts_with(prefix)) return static_cast<int>(r + 1);
    return 0;
  }
  std::string state() const { return read_file(dir_.path() / "screen.state"); }
  std::string errors() const { return read_file(dir_.path() / "stderr"); }
  std::string host_file(std::string_view dos_path) const {
    return read_file(board::host_path(dir_.path(), dos_path));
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
    program_ = std::string(DOORKIT_BIN_DIR) + "/" + s.program;
    const std::string node = std::to_string(kNode);
    std::vector<char*> argv{program_.data(), const_cast<char*>(node.c_str()), nullptr};
    std::vector<std::string> env{"DOORKIT_CONSOLE=headless",
                                 "DOORKIT_KEYS=" + (dir_.path() / "keys").string(),
                                 "DOORKIT_SCREEN_DUMP=" + (dir_.path() / "screen").string(),
                                 "DOORKIT_COM1=fd:3", "DOORKIT_CLOCK=" + s.clock};
    for (const auto& [name, value] : board::board_environment(board_, dir_.path()))
      env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const fs::path cwd = dir_.path() / "door";
    fs::create_directories(cwd);
    const std::string err = (dir_.path() / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    if (posix_spawn(&pid_, program_.c_str(), &actions, &attr, argv.data(), envp.data()) != 0) {
      ADD_FAILURE() << "cannot start " << program_;
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // Kept open as the BBS keeps it: the caller then sees the line close only
    // when the door hangs up, not merely because the door ended.
    bbs_copy_ = pair[1];
  }

  // One read of the line, waiting up to `timeout_ms`; false when nothing came.
  bool read_some(int timeout_ms) {
    if (caller_ < 0 || closed_) return false;
    pollfd p{caller_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(caller_, buf, sizeof buf);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    received.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  bool exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return true;
  }

  test_common::TempDir dir_;
  board::Board board_;
  std::string program_;
  pid_t pid_ = -1;
  int caller_ = -1;
  int bbs_copy_ = -1;
  bool closed_ = false;
  int exit_code_ = -1;
};

}  // namespace session_test
