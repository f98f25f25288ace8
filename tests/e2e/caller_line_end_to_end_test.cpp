// The built velorank on the demo board's remote nodes, with a caller on the
// other end of a socket: what the caller receives, and how the door ends
// when the caller or a signal ends it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "common/demo_board.h"
#include "common/door_process.h"
#include "common/temp_files.h"
#include "doorkit/records.h"
#include "support/cp437.h"

namespace {

namespace fs = std::filesystem;
using test_common::read_file;
using test_common::trimmed;
constexpr int kSafetyMs = 20000;  // a bound against a hung door, never a timing assumption

struct Fd {
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fd;
};

// Reads until the other side closes (or the safety bound runs out).
std::string read_to_end(int fd) {
  std::string got;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kSafetyMs) <= 0) break;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The caller's view of the demo report: the lines between the line ends,
// with the colour sequences taken out.
std::vector<std::string> text_lines(const std::string& stream, const std::string& line_end) {
  std::string plain;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    if (stream[i] == '\x1b' && i + 1 < stream.size() && stream[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < stream.size() && !(stream[j] >= '@' && stream[j] <= '~')) ++j;
      i = j;
      continue;
    }
    plain += stream[i];
  }
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = plain.find(line_end, at)) != std::string::npos;
       at = end + line_end.size())
    lines.push_back(plain.substr(at, end - at));
  lines.push_back(plain.substr(at));
  return lines;
}

// Every CR and LF of the stream stands in a pair `end`.
bool LineEndsAre(const std::string& s, std::string_view end) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r' && s[i] != '\n') continue;
    if (s.compare(i, 2, end) != 0) return false;
    ++i;
  }
  return true;
}

// Bytes 80h and up as the UTF-8 of their code page 437 glyphs.
std::string high_bytes_as_utf8(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (static_cast<unsigned char>(c) < 0x80) {
      out += c;
    } else {
      support::cp437::append_utf8(out, static_cast<std::uint8_t>(c));
    }
  }
  return out;
}

std::string swap_line_ends(std::string s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] == '\n' && s[i + 1] == '\r') {
      s[i] = '\r';
      s[++i] = '\n';
    }
  }
  return s;
}

struct DoorRun {
  int exit_code = -1;
  std::string received;  // what the caller got
  std::string errors;
  std::vector<std::string> screen;  // the local screen at the end, UTF-8 rows
};

// The demo board under a temporary root, a door started on it with a host
// line behind its port, and the caller's end of that line.
class DemoDoor {
 public:
  DemoDoor() : board_(test_common::demo_board()) {}

  void edit_drop(int node, const std::function<void(doorkit::DropRecord&)>& edit) {
    test_common::edit_record(board_, "C:\\ORVANE\\DATA\\ORVDOOR." + std::to_string(node), edit);
  }
  void edit_config(int node, const std::function<void(doorkit::BbsConfig&)>& edit) {
    test_common::edit_record(board_, "C:\\ORVANE\\CONFIG." + std::to_string(node), edit);
  }
  fs::path host(std::string_view dos_path) const { return board::host_path(dir_.path(), dos_path); }

  // Starts velorank on `node` with `line` (its "%d" the descriptor of the
  // door's end of a socket pair, when it has one) behind COM1 and COM2;
  // `typed` waits on the line before the door starts.
  void start(int node, const std::string& line, std::string_view typed = {}) {
    board::write_board(board_, dir_.path());
    test_common::DoorLaunch launch{.program = test_common::built_program("velorank"),
                                   .args = {std::to_string(node)}};
    Fd door_end;
    std::string value = line;
    if (const auto at = value.find("%d"); at != std::string::npos) {
      int pair[2] = {-1, -1};
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
      door_end.fd = pair[0];
      caller_.fd = pair[1];
      value.replace(at, 2, std::to_string(kDoorFd));
      launch.fds.emplace_back(door_end.fd, kDoorFd);
      send_all(caller_.fd, typed);
    }
    launch.env = {"DOORKIT_CONSOLE=headless", "DOORKIT_SCREEN_DUMP=" + dump().string(),
                  "DOORKIT_COM1=" + value, "DOORKIT_COM2=" + value};
    const auto board_env = test_common::board_settings(board_, dir_.path());
    launch.env.insert(launch.env.end(), board_env.begin(), board_env.end());
    int err_pipe[2] = {-1, -1};
    ::pipe2(err_pipe, O_CLOEXEC);
    errors_.fd = err_pipe[0];
    const Fd err_end(err_pipe[1]);
    launch.fds.emplace_back(err_end.fd, 2);
    door_.emplace(launch);
  }

  int caller() const { return caller_.fd; }
  void set_caller(int fd) { caller_.fd = fd; }
  pid_t pid() const { return door_ ? door_->pid() : -1; }

  // The door's standard error up to the first line that starts with `prefix`.
  std::string error_line(const std::string& prefix) {
    for (;;) {
      for (std::size_t at = 0, end; (end = error_text_.find('\n', at)) != std::string::npos;
           at = end + 1) {
        if (error_text_.compare(at, prefix.size(), prefix) == 0)
          return error_text_.substr(at, end - at);
      }
      pollfd p{errors_.fd, POLLIN, 0};
      char buf[512];
      if (::poll(&p, 1, kSafetyMs) <= 0) return {};
      const ssize_t n = ::read(errors_.fd, buf, sizeof buf);
      if (n <= 0) return {};
      error_text_.append(buf, static_cast<std::size_t>(n));
    }
  }

  // Reads what the caller gets up to the end (unless `received` is given),
  // then waits for the door to end.
  DoorRun finish(std::optional<std::string> received = std::nullopt) {
    DoorRun run;
    run.received = received ? *received : caller_.fd >= 0 ? read_to_end(caller_.fd) : "";
    run.exit_code = door_ ? door_->wait() : -1;
    error_text_ += read_to_end(errors_.fd);
    run.errors = error_text_;
    run.screen = test_common::read_screen_dump(dump()).screen;
    return run;
  }

 private:
  static constexpr int kDoorFd = 3;

  fs::path dump() const { return dir_.path() / "screen"; }

  test_common::TempDir dir_{"caller-line"};
  board::Board board_;
  Fd caller_;
  Fd errors_;
  std::string error_text_;
  // Last: a door still running is killed before its line closes.
  std::optional<test_common::DoorProcess> door_;
};

// The window starts at row 3: the report's lines are on the local screen from there.
constexpr int kFirstReportRow = 3;

// Each line the caller got is the row the sysop sees (the local screen shows
// the same text through its own ANSI terminal).
void ExpectSameAsLocalScreen(const DoorRun& run, const std::vector<std::string>& lines) {
  ASSERT_GE(run.screen.size(), 25u);
  ASSERT_GE(lines.size(), 20u);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(support::cp437::to_utf8(trimmed(lines[i])),
              trimmed(run.screen[kFirstReportRow - 1 + i]))
        << "line " << i;
  }
  EXPECT_EQ(lines.back(), "") << "the report ends with a line end";
}

TEST(CallerLine, UartAndFossilNodesSendTheReportWithTheirLineEnds) {
  DemoDoor uart;
  uart.start(2, "fd:%d");
  const DoorRun u = uart.finish();
  EXPECT_EQ(u.exit_code, 0);
  EXPECT_EQ(u.errors, "");
  ASSERT_TRUE(u.received.starts_with("\x1b[2J"))
      << testing::PrintToString(u.received.substr(0, 40));
  EXPECT_TRUE(LineEndsAre(u.received, "\n\r")) << "the UART driver ends lines with LF CR";
  EXPECT_NE(u.received.find("\x1b[0;37;40mRick Rocket"), std::string::npos)
      << "colours for an ANSI caller";
  ExpectSameAsLocalScreen(u, text_lines(u.received.substr(4), "\n\r"));

  DemoDoor fossil;
  fossil.start(3, "fd:%d");
  const DoorRun f = fossil.finish();
  EXPECT_EQ(f.exit_code, 0);
  EXPECT_EQ(f.errors, "");
  EXPECT_TRUE(LineEndsAre(f.received, "\r\n"));
  EXPECT_EQ(f.received, swap_line_ends(u.received)) << "the same report, with CR LF";
}

TEST(CallerLine, PlainTextCallerGetsNoColoursAndAFormFeed) {
  DemoDoor door;
  door.edit_drop(2, [](doorkit::DropRecord& d) { d.Emulation = "ASC"; });
  door.start(2, "fd:%d");
  const DoorRun run = door.finish();
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_FALSE(run.received.empty());
  EXPECT_EQ(run.received[0], '\f');
  EXPECT_EQ(run.received.find('\x1b'), std::string::npos);
  ExpectSameAsLocalScreen(run, text_lines(run.received.substr(1), "\n\r"));
}

TEST(CallerLine, NodeWithoutADriverSendsNothing) {
  DemoDoor door;
  door.edit_config(2, [](doorkit::BbsConfig& c) { c.CommDriver = 0; });
  door.start(2, "fd:%d");
  const DoorRun run = door.finish();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.received, "");
}

TEST(CallerLine, Utf8LineSendsCodePage437AsUtf8) {
  DemoDoor plain;
  plain.start(2, "fd:%d");
  const DoorRun p = plain.finish();
  DemoDoor utf8;
  utf8.start(2, "fd:%d,utf8");
  const DoorRun u = utf8.finish();
  EXPECT_EQ(u.exit_code, 0);
  ASSERT_NE(p.received.find("J\x94rg M\x81ller"), std::string::npos);
  EXPECT_EQ(u.received, high_bytes_as_utf8(p.received));
  EXPECT_NE(u.received.find("J\xC3\xB6rg M\xC3\xBCller"), std::string::npos);
}

TEST(CallerLine, TelnetClientGetsTheNegotiationAndTheReport) {
  DemoDoor plain;
  plain.start(2, "fd:%d");
  const std::string report = plain.finish().received;

  DemoDoor door;
  door.start(2, "tcp-listen:127.0.0.1:0,telnet");
  const std::string line = door.error_line("listening on ");
  ASSERT_TRUE(line.starts_with("listening on 127.0.0.1:")) << line;
  const int port = std::stoi(line.substr(line.rfind(':') + 1));
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  door.set_caller(fd);

  // A client that speaks the protocol: it answers each offer as it comes
  // and keeps what is not a telnet command.
  const std::string offer = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00";
  std::string raw = read_to_end(fd);
  std::string data;
  std::vector<std::string> commands;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\xFF' || i + 1 >= raw.size()) {
      data += raw[i];
      continue;
    }
    const char verb = raw[i + 1];
    if (verb == '\xFF') {
      data += '\xFF';
      ++i;
      continue;
    }
    if (i + 2 >= raw.size()) break;
    const char option = raw[i + 2];
    commands.push_back(raw.substr(i, 3));
    const char answer = verb == '\xFB' ? '\xFD' : '\xFB';  // WILL -> DO, DO -> WILL
    send_all(fd, std::string{'\xFF', answer, option});
    i += 2;
  }
  const DoorRun run = door.finish(raw);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(raw.starts_with(offer)) << testing::PrintToString(raw.substr(0, 12));
  EXPECT_EQ(commands.size(), 4u) << "nothing but the offer";
  EXPECT_EQ(data, report);
}

TEST(CallerLine, SigtermDuringOutputEndsWith143AndWritesTheNodeRecord) {
  DemoDoor door;
  // XOFF before the door starts: its output stops at its first poll of the
  // line (a wait, or 1024 bytes sent) and waits for an XON that never comes.
  door.start(2, "fd:%d", "\x13");
  pollfd p{door.caller(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, kSafetyMs), 1) << "the report has begun";
  ::kill(door.pid(), SIGTERM);
  const DoorRun run = door.finish();
  EXPECT_EQ(run.exit_code, 143);
  EXPECT_FALSE(run.received.empty());
  EXPECT_LT(run.received.size(), 2000u) << "the report was cut off";
  const std::string node = read_file(door.host("C:\\ORVANE\\DATA\\NODE.2"));
  ASSERT_EQ(node.size(), doorkit::kNodeRecordSize);
  const auto record = doorkit::decode<doorkit::NodeRecord>(
      std::span(reinterpret_cast<const std::uint8_t*>(node.data()), node.size()));
  EXPECT_EQ(record.Status, 0);
  EXPECT_EQ(record.Activity.str(), std::string(20, ' '));
  EXPECT_EQ(record.UserName, "Rick Rocket");
}

TEST(CallerLine, CallerWhoVanishesMidOutputEndsTheWaitNotTheDoor) {
  for (const bool paused : {true, false}) {
    DemoDoor door;
    door.start(2, "fd:%d", paused ? "\x13" : "");
    char first = 0;
    pollfd p{door.caller(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, kSafetyMs), 1);
    ASSERT_EQ(::read(door.caller(), &first, 1), 1);
    ::close(door.caller());
    door.set_caller(-1);
    const DoorRun run = door.finish(std::string(1, first));
    EXPECT_EQ(run.exit_code, 0) << "paused " << paused;
    EXPECT_EQ(run.errors, "") << "paused " << paused;
  }
}

}  // namespace
