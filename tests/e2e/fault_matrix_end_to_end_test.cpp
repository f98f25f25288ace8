// Faults a BBS and an unlucky sysop bring, on the built doors of the demo
// board: a caller who closes or resets the line mid-output, every signal
// during output and during a wait, capture files that cannot be written, a
// file-size limit below the node record, a standard error nobody reads, a NUL
// in the key file. Each case checks the exit code, the notice, the node
// record's bytes and the dump.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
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

namespace {

namespace fs = std::filesystem;
using test_common::read_file;

constexpr char kPrompt[] = "Your line (Q quits): ";
constexpr char kXoff = '\x13';
constexpr char kXon = '\x11';
constexpr char kOldNodeRecord = 'o';  // NODE.<n> before the door: 106 of these

bool have_prlimit() {
  int status = 0;
  test_common::run("command -v prlimit >/dev/null 2>&1", &status);
  return status == 0;
}

struct Fault {
  std::string program = "exampledoor";
  int node = 2;                     // 2: UART on COM1, 3: FOSSIL on COM2, 1: local
  std::string line_first{};         // bytes on the caller's line before the door starts
  std::string keys{};               // DOORKIT_KEYS lines
  std::string clock = "10:00:00";   // DOORKIT_CLOCK
  std::optional<long> size_limit{}; // the process's file-size limit in bytes (prlimit)
  bool stderr_unread = false;       // standard error: a pipe whose reader is gone
  bool capture = false;             // the drop record asks for the capture file
  std::function<void(const fs::path& root)> prepare{};  // files set up after the board
};

// A door on the demo board with a caller on a socket pair (nodes 2 and 3).
class FaultDoor {
 public:
  static constexpr auto kLimit = test_common::DoorProcess::kLimit;

  explicit FaultDoor(const Fault& f) : node_(f.node), board_(test_common::demo_board()) {
    const std::string n = std::to_string(f.node);
    test_common::edit_record<doorkit::DropRecord>(
        board_, "C:\\ORVANE\\DATA\\ORVDOOR." + n, [&](doorkit::DropRecord& d) {
          d.CaptureOn = f.capture ? 1 : 0;
          d.TimeLeft = 86400;  // the time allowance never ends a case
        });
    board_.file("C:\\ORVANE\\DATA\\NODE." + n).bytes.assign(doorkit::kNodeRecordSize, kOldNodeRecord);
    board::write_board(board_, dir_.path());
    if (f.prepare) f.prepare(dir_.path());
    std::ofstream(dir_.path() / "keys", std::ios::binary) << f.keys;

    int pair[2] = {-1, -1};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    caller_ = pair[0];
    door_end_ = pair[1];
    send(f.line_first);

    test_common::DoorLaunch launch{
        .program = test_common::built_program(f.program),
        .args = {n},
        .env = {"DOORKIT_CONSOLE=headless", "DOORKIT_KEYS=" + (dir_.path() / "keys").string(),
                "DOORKIT_SCREEN_DUMP=" + dump_path().string(), "DOORKIT_COM1=fd:3",
                "DOORKIT_COM2=fd:3", "DOORKIT_CLOCK=" + f.clock},
        .cwd = dir_.path() / "door",
        .err = dir_.path() / "stderr",
        .fds = {{door_end_, 3}}};
    if (f.size_limit) {
      launch.args.insert(launch.args.begin(), {"--fsize=" + std::to_string(*f.size_limit),
                                               launch.program});
      launch.program = "/usr/bin/prlimit";
    }
    int err_pipe[2] = {-1, -1};
    if (f.stderr_unread) {
      EXPECT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
      ::close(err_pipe[0]);
      launch.fds.emplace_back(err_pipe[1], 2);
    }
    const auto board_env = test_common::board_settings(board_, dir_.path());
    launch.env.insert(launch.env.end(), board_env.begin(), board_env.end());
    fs::create_directories(launch.cwd);
    door_.emplace(launch);
    if (err_pipe[1] >= 0) ::close(err_pipe[1]);
  }
  ~FaultDoor() {
    door_.reset();
    if (caller_ >= 0) ::close(caller_);
    if (door_end_ >= 0) ::close(door_end_);
  }
  FaultDoor(const FaultDoor&) = delete;
  FaultDoor& operator=(const FaultDoor&) = delete;

  pid_t pid() const { return door_->pid(); }
  void send(std::string_view bytes) {
    if (bytes.empty()) return;
    EXPECT_EQ(::send(caller_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Reads the line until `part` has come (empty: any byte); false when the
  // line closed or the door ended first.
  bool read_until(std::string_view part) {
    const auto got = [&] {
      return part.empty() ? !received_.empty() : received_.find(part) != std::string::npos;
    };
    const auto limit = std::chrono::steady_clock::now() + kLimit;
    while (!got()) {
      if (!read_some(100) &&
          (closed_ || door_->ended() || std::chrono::steady_clock::now() > limit))
        return got();
    }
    return true;
  }
  // The caller goes: a close, or a reset (the peer sees ECONNRESET).
  void hang_up(bool reset) {
    if (reset) {
      const linger abortive{1, 0};
      ::setsockopt(caller_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    ::shutdown(caller_, reset ? SHUT_RDWR : SHUT_WR);
    ::close(caller_);
    caller_ = -1;
    // The door's copy is the BBS's: the caller is gone only when both are.
    ::close(door_end_);
    door_end_ = -1;
  }
  int wait() {
    return door_->wait(caller_, [this] { return read_some(0); });
  }

  test_common::ScreenDump dump() const { return test_common::read_screen_dump(dump_path()); }
  std::string exit_in_dump() const {
    const std::string state = dump().state;
    const auto at = state.find("exit=");
    return at == std::string::npos ? "none" : state.substr(at + 5, state.find('\n', at) - at - 5);
  }
  bool dump_shows(std::string_view text) const {
    for (const auto& row : dump().screen)
      if (row.find(text) != std::string::npos) return true;
    return false;
  }
  std::string errors() const { return read_file(dir_.path() / "stderr"); }
  std::string host_file(std::string_view dos_path) const {
    return read_file(board::host_path(dir_.path(), dos_path));
  }
  std::string node_record() const {
    return host_file("C:\\ORVANE\\DATA\\NODE." + std::to_string(node_));
  }
  fs::path dump_path() const { return dir_.path() / "screen"; }

 private:
  bool read_some(int timeout_ms) { return test_common::read_some(caller_, timeout_ms, received_, closed_); }

  test_common::TempDir dir_{"fault"};
  int node_;
  board::Board board_;
  int caller_ = -1;
  int door_end_ = -1;
  bool closed_ = false;
  std::string received_;
  std::optional<test_common::DoorProcess> door_;
};

// The node record the door writes when it closes: status 0, the caller's name.
void ExpectClosingNodeRecord(const std::string& bytes) {
  ASSERT_EQ(bytes.size(), doorkit::kNodeRecordSize);
  const auto record = doorkit::decode<doorkit::NodeRecord>(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(record.Status, 0);
  EXPECT_EQ(record.UserName, "Rick Rocket");
}

const std::string kUntouchedNodeRecord(doorkit::kNodeRecordSize, kOldNodeRecord);

TEST(FaultMatrix, TheCallerClosesOrResetsMidOutputOnEachNodeKind) {
  struct Case {
    const char* what;
    int node;
    bool reset;
  };
  const Case cases[] = {
      {"UART, close", 2, false}, {"UART, reset", 2, true},
      {"FOSSIL, close", 3, false}, {"FOSSIL, reset", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // XOFF first: a UART node's output stops with the welcome screen under way.
    FaultDoor door(Fault{.node = c.node, .line_first = std::string(1, kXoff)});
    ASSERT_TRUE(door.read_until("")) << door.errors();
    door.hang_up(c.reset);
    EXPECT_EQ(door.wait(), 0) << door.errors();
    EXPECT_TRUE(door.dump_shows("\u25A0 Lost carrier"));
    EXPECT_EQ(door.exit_in_dump(), "0");
    EXPECT_EQ(door.errors().find("Runtime error"), std::string::npos) << door.errors();
    ExpectClosingNodeRecord(door.node_record());
  }
}

TEST(FaultMatrix, SignalsDuringOutputAndDuringAWait) {
  struct Case {
    int sig;
    bool ends;  // else the door goes on to its normal end
  };
  const Case cases[] = {{SIGTERM, true},  {SIGHUP, true},   {SIGINT, true},  {SIGPIPE, false},
                        {SIGXFSZ, false}, {SIGUSR1, false}, {SIGWINCH, false}};
  for (const bool at_wait : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(strsignal(c.sig)) + (at_wait ? ", at a wait" : ", during output"));
      // During output: velorank's report held by XOFF. At a wait: the example
      // door's line prompt.
      Fault f;
      if (at_wait) {
        f.program = "exampledoor";
      } else {
        f.program = "velorank";
        f.line_first = std::string(1, kXoff);
      }
      FaultDoor door(f);
      ASSERT_TRUE(door.read_until(at_wait ? kPrompt : "")) << door.errors();
      ASSERT_EQ(::kill(door.pid(), c.sig), 0);
      if (c.sig == SIGUSR1) {
        EXPECT_TRUE(test_common::eventually([&] { return !door.dump().state.empty(); }))
            << "SIGUSR1 dumps the screen";
        EXPECT_EQ(door.exit_in_dump(), "none") << "a snapshot, not the end";
      }
      // Released: what is not an end lets the door finish as usual.
      door.send(at_wait ? "Q\r" : std::string(1, kXon));
      const int code = door.wait();
      const int want = c.ends ? 128 + c.sig : 0;
      EXPECT_EQ(code, want) << door.errors();
      EXPECT_EQ(door.exit_in_dump(), std::to_string(want));
      if (c.ends) {
        ExpectClosingNodeRecord(door.node_record());
      } else {
        EXPECT_EQ(door.node_record(), kUntouchedNodeRecord) << "a normal end leaves it";
      }
      EXPECT_EQ(door.errors().find("Runtime error"), std::string::npos) << door.errors();
    }
  }
}

TEST(FaultMatrix, CaptureFilesThatCannotBeWrittenEndWithTheirRuntimeError) {
  if (!have_prlimit()) GTEST_SKIP() << "prlimit (util-linux) is missing: the size-limit case is skipped";
  constexpr long kLimit = 64 * 1024;  // above every dump file's size
  const fs::path capture = "C/ORVANE/LOGS/ORVCAP.2";
  struct Case {
    const char* what;
    std::optional<long> limit;
    std::function<void(const fs::path&)> prepare;
    int code;
  };
  const Case cases[] = {
      {"at the file-size limit", kLimit,
       [&](const fs::path& root) {
         std::ofstream(root / capture, std::ios::binary) << std::string(kLimit, 'c');
       },
       101},
      {"on a full device", std::nullopt,
       [&](const fs::path& root) { fs::create_symlink("/dev/full", root / capture); }, 101},
      {"read-only", std::nullopt,
       [&](const fs::path& root) {
         std::ofstream(root / capture, std::ios::binary) << "old\r\n";
         fs::permissions(root / capture, fs::perms::owner_read | fs::perms::group_read);
       },
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultDoor door(Fault{.program = "velorank", .size_limit = c.limit, .capture = true,
                         .prepare = c.prepare});
    EXPECT_EQ(door.wait(), c.code) << door.errors();
    const std::string notice = "Runtime error " + std::to_string(c.code);
    EXPECT_NE(door.errors().find(notice), std::string::npos) << door.errors();
    EXPECT_TRUE(door.dump_shows(notice));
    EXPECT_EQ(door.exit_in_dump(), std::to_string(c.code));
  }
}

TEST(FaultMatrix, ALimitBelowTheNodeRecordLeavesTheOldOneWhole) {
  if (!have_prlimit()) GTEST_SKIP() << "prlimit (util-linux) is missing";
  FaultDoor door(Fault{.size_limit = 50});
  ASSERT_TRUE(door.read_until(kPrompt)) << door.errors();
  door.hang_up(false);
  EXPECT_EQ(door.wait(), 0) << door.errors();
  EXPECT_EQ(door.node_record(), kUntouchedNodeRecord);
}

TEST(FaultMatrix, AStandardErrorNobodyReadsIsDroppedQuietly) {
  // A malformed clock setting is told on standard error before anything else;
  // the lost carrier's notices follow it there.
  for (const int node : {1, 2}) {
    SCOPED_TRACE("node " + std::to_string(node));
    FaultDoor door(Fault{.program = "velorank", .node = node, .clock = "not a clock",
                         .stderr_unread = true});
    EXPECT_EQ(door.wait(), 0);
    EXPECT_EQ(door.exit_in_dump(), "0");
    EXPECT_GT(door.dump().screen.size(), 0u);
  }
  FaultDoor door(Fault{.clock = "not a clock", .stderr_unread = true});
  ASSERT_TRUE(door.read_until(kPrompt));
  door.hang_up(false);
  EXPECT_EQ(door.wait(), 0);
  EXPECT_TRUE(door.dump_shows("\u25A0 Lost carrier"));
  EXPECT_EQ(door.exit_in_dump(), "0");
}

TEST(FaultMatrix, ANulInTheKeyFileLeavesTheDoorToItsWatchdog) {
  // The NUL keys come while the door waits for a line; its watchdog must
  // still end an idle caller (ten door minutes a real second).
  FaultDoor door(Fault{.node = 1, .keys = std::string("\0\ntext:a\0b\n", 11),
                       .clock = "10:00:00*600"});
  EXPECT_EQ(door.wait(), 0) << door.errors();
  EXPECT_TRUE(door.dump_shows("\u25A0 User timeout")) << door.errors();
  EXPECT_EQ(door.exit_in_dump(), "0");
  ExpectClosingNodeRecord(door.node_record());
}

}  // namespace
