// A door waiting for a key: what it costs while nothing happens, and how
// soon it answers a caller's byte. The door is the built exampledoor on the
// UART node 2 of a board whose environment (DOORKIT_DRIVE_C, ORVANE) this
// program inherits, with the caller on a socket pair (DOORKIT_COM1=fd:3),
// waiting in InputLine at its prompt. Its echo is set against a minimal
// program that only echoes (poll, read, write), timed the same way.
// Run through scripts/bench-idle.sh, which builds the board and sets:
//   BENCH_DOOR          the door program
//   BENCH_IDLE_SECONDS  how long the idle door is watched (default 60)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kPrompt[] = "Your line (Q quits): ";

// One end of a socket pair with a process on the other end.
class Peer {
 public:
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  ~Peer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }

  // The door, its caller's line on descriptor 3.
  static Peer door(const std::string& program) {
    Peer p;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return p;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.emplace_back("DOORKIT_CONSOLE=headless");
    env.emplace_back("DOORKIT_COM1=fd:3");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string prog = program, node = "2";
    std::vector<char*> argv{prog.data(), node.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    if (posix_spawn(&p.pid_, prog.c_str(), &actions, &attr, argv.data(), envp.data()) != 0)
      p.pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pair[1]);
    p.fd_ = pair[0];
    return p;
  }

  // The minimal echo: blocks in poll, reads what came, writes it back.
  static Peer minimal_echo() {
    Peer p;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return p;
    p.pid_ = ::fork();
    if (p.pid_ == 0) {
      ::close(pair[0]);
      char buf[256];
      for (;;) {
        pollfd f{pair[1], POLLIN, 0};
        if (::poll(&f, 1, -1) < 0) continue;
        const ssize_t n = ::read(pair[1], buf, sizeof buf);
        if (n <= 0 || ::write(pair[1], buf, static_cast<std::size_t>(n)) != n) ::_exit(0);
      }
    }
    ::close(pair[1]);
    p.fd_ = pair[0];
    return p;
  }

  bool ok() const { return pid_ > 0 && fd_ >= 0; }
  pid_t pid() const { return pid_; }

  // Reads until `part` has arrived since the last call (false: the line
  // closed or 10 s passed).
  bool read_until(std::string_view part) {
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (seen_.find(part) == std::string::npos) {
      pollfd f{fd_, POLLIN, 0};
      if (::poll(&f, 1, 100) > 0) {
        char buf[4096];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) return false;
        seen_.append(buf, static_cast<std::size_t>(n));
      }
      if (Clock::now() > limit) return false;
    }
    seen_.erase(0, seen_.find(part) + part.size());
    return true;
  }
  void send(std::string_view bytes) { (void)!::write(fd_, bytes.data(), bytes.size()); }

 private:
  Peer() = default;
  Peer(Peer&& o) noexcept : pid_(o.pid_), fd_(o.fd_), seen_(std::move(o.seen_)) {
    o.pid_ = -1;
    o.fd_ = -1;
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string seen_;
};

std::string door_program() {
  const char* p = std::getenv("BENCH_DOOR");
  return p ? p : "build/exampledoor";
}

// CPU time of a process in nanoseconds: utime + stime of /proc/<pid>/stat
// (clock ticks), and the scheduler's own nanosecond count.
struct CpuTime {
  double stat_ns = 0;
  double sched_ns = 0;
  double voluntary_switches = 0;  // the door's blocking waits, near enough
};
CpuTime cpu_time(pid_t pid) {
  CpuTime t;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string f;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14 || i == 15)
      t.stat_ns += std::stod(f) * 1e9 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  sched >> t.sched_ns;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  while (std::getline(status, line)) {
    if (line.starts_with("voluntary_ctxt_switches:"))
      t.voluntary_switches = std::stod(line.substr(24));
  }
  return t;
}

void BM_IdleDoorCpuShare(benchmark::State& state) {
  const char* s = std::getenv("BENCH_IDLE_SECONDS");
  const double seconds = s ? std::atof(s) : 60.0;
  Peer door = Peer::door(door_program());
  if (!door.ok() || !door.read_until(kPrompt)) {
    state.SkipWithError("the door did not reach its prompt (run through scripts/bench-idle.sh)");
    return;
  }
  for (auto _ : state) {
    const CpuTime before = cpu_time(door.pid());
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall_ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    const CpuTime after = cpu_time(door.pid());
    state.SetIterationTime(wall_ns / 1e9);
    state.counters["cpu_percent_stat"] = 100.0 * (after.stat_ns - before.stat_ns) / wall_ns;
    state.counters["cpu_percent_sched"] = 100.0 * (after.sched_ns - before.sched_ns) / wall_ns;
    state.counters["wakeups_per_s"] =
        (after.voluntary_switches - before.voluntary_switches) / (wall_ns / 1e9);
  }
}
BENCHMARK(BM_IdleDoorCpuShare)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One byte to the peer and its echo back, timed; then a backspace, untimed,
// so the door's line never fills up.
void EchoRoundTrips(benchmark::State& state, Peer& peer, std::string_view backspace_echo) {
  for (auto _ : state) {
    const auto t0 = Clock::now();
    peer.send("a");
    if (!peer.read_until("a")) {
      state.SkipWithError("no echo");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    peer.send("\b");
    if (!peer.read_until(backspace_echo)) {
      state.SkipWithError("no echo of the backspace");
      return;
    }
  }
}

void BM_EchoDoor(benchmark::State& state) {
  Peer door = Peer::door(door_program());
  if (!door.ok() || !door.read_until(kPrompt)) {
    state.SkipWithError("the door did not reach its prompt (run through scripts/bench-idle.sh)");
    return;
  }
  EchoRoundTrips(state, door, "\b \b");
}
BENCHMARK(BM_EchoDoor)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_EchoMinimal(benchmark::State& state) {
  Peer echo = Peer::minimal_echo();
  if (!echo.ok()) {
    state.SkipWithError("fork");
    return;
  }
  EchoRoundTrips(state, echo, "\b");
}
BENCHMARK(BM_EchoMinimal)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
