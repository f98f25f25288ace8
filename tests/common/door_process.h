// A built door started as a BBS starts it: in a session of its own (never
// with a terminal), with exactly the environment given, standard input from
// /dev/null and the other descriptors where the test puts them, every signal
// at its default action and none blocked; waited for
// within a generous limit, after which a door that hangs is killed, so that
// the fault fails the test instead of stalling the suite. Also what a door
// leaves behind: its local screen, dumped.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/temp_files.h"

namespace test_common {

// A program of this build ("velorank").
inline std::string built_program(std::string_view name) {
  return std::string(DOORKIT_BIN_DIR) + "/" + std::string(name);
}

struct DoorLaunch {
  std::string program{};            // its path
  std::vector<std::string> args{};  // after the program's name
  std::vector<std::string> env{};   // the whole environment, "NAME=value"
  std::filesystem::path cwd{};      // empty: the test's own
  std::filesystem::path out{};      // standard output; empty: /dev/null
  std::filesystem::path err{};      // standard error; empty: /dev/null
  // Descriptors of the test's that the door gets: {ours, its number there}.
  // One handed over as 1 or 2 takes the place of `out` or `err`.
  std::vector<std::pair<int, int>> fds{};
};

class DoorProcess {
 public:
  static constexpr auto kLimit = std::chrono::seconds(30);

  explicit DoorProcess(const DoorLaunch& launch) : program_(launch.program) { start(launch); }
  // A door that is still running is killed.
  ~DoorProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (pidfd_ >= 0) ::close(pidfd_);
  }
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // -1 once the door has ended (or when it never started).
  pid_t pid() const { return pid_; }

  // True when the door has ended; never waits.
  bool ended() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    ended_with(status);
    return true;
  }

  // Waits for the door's end. Meanwhile `on_input` is called whenever `fd`
  // has something to read (or its other end closed), until it returns false.
  // The exit code; -1 when the door never started, was ended by a signal or
  // had to be killed after the limit (which fails the test).
  int wait(int fd = -1, const std::function<bool()>& on_input = {}) {
    const auto limit = std::chrono::steady_clock::now() + kLimit;
    bool watching = fd >= 0 && on_input;
    while (!ended()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          limit - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        ADD_FAILURE() << program_ << " did not end";
        return -1;
      }
      pollfd p[2] = {{pidfd_, POLLIN, 0}, {watching ? fd : -1, POLLIN, 0}};
      // Without a process descriptor the end is looked for every few ms.
      const int left_ms = static_cast<int>(left.count());
      const int timeout_ms = pidfd_ >= 0 ? left_ms : std::min(left_ms, 5);
      if (::poll(p, 2, timeout_ms) > 0 && watching && p[1].revents != 0) watching = on_input();
    }
    return exit_code_;
  }

 private:
  void start(const DoorLaunch& launch) {
    std::vector<char*> argv{const_cast<char*>(launch.program.c_str())};
    for (const auto& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : launch.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!launch.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.cwd.c_str());
    const auto handed = [&](int number) {
      return std::any_of(launch.fds.begin(), launch.fds.end(),
                         [&](const auto& fd) { return fd.second == number; });
    };
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    for (const auto& [number, path] : {std::pair(1, &launch.out), std::pair(2, &launch.err)}) {
      if (handed(number)) continue;
      if (path->empty())
        posix_spawn_file_actions_addopen(&actions, number, "/dev/null", O_WRONLY, 0);
      else
        posix_spawn_file_actions_addopen(&actions, number, path->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // Each descriptor goes over from a copy above every number handed out, so
    // that no dup2 lands on another's source or onto itself (which would keep
    // close-on-exec).
    int above = 3;
    for (const auto& fd : launch.fds) above = std::max(above, fd.second + 1);
    std::vector<int> copies;
    for (const auto& [ours, theirs] : launch.fds) {
      const int copy = ::fcntl(ours, F_DUPFD_CLOEXEC, above);
      if (copy < 0) ADD_FAILURE() << "cannot hand descriptor " << ours << " to the door";
      copies.push_back(copy);
      posix_spawn_file_actions_adddup2(&actions, copy, theirs);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Every signal at its default action, whatever the test runner ignores:
    // the door must stand on its own handling of SIGPIPE and SIGXFSZ.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (posix_spawn(&pid_, launch.program.c_str(), &actions, &attr, argv.data(), envp.data()) !=
        0) {
      ADD_FAILURE() << "cannot start " << launch.program;
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    for (const int copy : copies)
      if (copy >= 0) ::close(copy);
#ifdef SYS_pidfd_open
    if (pid_ > 0) pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
#endif
  }

  void ended_with(int status) {
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
  }

  std::string program_;
  pid_t pid_ = -1;
  int pidfd_ = -1;  // readable once the door has ended
  int exit_code_ = -1;
};

// A screen row without its trailing blanks.
inline std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The local screen a door dumped: DOORKIT_SCREEN_DUMP=PATH writes PATH (rows
// of 80 glyphs, UTF-8), PATH.attr (rows of 160 hex digits) and PATH.state.
struct ScreenDump {
  std::vector<std::string> screen;
  std::vector<std::string> attrs;
  std::string state;

  // The attribute of column `col` (1-based) of row `row`.
  int attr(int col, int row) const {
    return std::stoi(attrs.at(static_cast<std::size_t>(row - 1))
                         .substr(static_cast<std::size_t>(col - 1) * 2, 2),
                     nullptr, 16);
  }
  // Row `r` (1-based) as dumped.
  std::string row(int r) const { return screen.at(static_cast<std::size_t>(r - 1)); }
  // The row without trailing blanks.
  std::string trimmed(int r) const { return test_common::trimmed(row(r)); }
  // The first row (1-based) that starts with `prefix`, or 0.
  int find_row(std::string_view prefix) const {
    for (std::size_t r = 0; r < screen.size(); ++r)
      if (screen[r].starts_with(prefix)) return static_cast<int>(r + 1);
    return 0;
  }
};

// Empty where a file is missing.
inline ScreenDump read_screen_dump(const std::filesystem::path& dump) {
  ScreenDump d;
  d.screen = lines_of(read_file(dump));
  d.attrs = lines_of(read_file(dump.string() + ".attr"));
  d.state = read_file(dump.string() + ".state");
  return d;
}

// A door that ran to its end.
struct DoorRun : ScreenDump {
  int exit_code = -1;  // as DoorProcess::wait gives it
  std::string errors;  // what it wrote on standard error
};

// Runs the door to its end; its last screen is read from `dump`, its
// standard error from `launch.err`.
inline DoorRun run_door(const DoorLaunch& launch, const std::filesystem::path& dump) {
  const int exit_code = DoorProcess(launch).wait();
  return DoorRun{read_screen_dump(dump), exit_code,
                 launch.err.empty() ? std::string() : read_file(launch.err)};
}

}  // namespace test_common
