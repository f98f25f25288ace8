// The whole door on the sysop's real terminal: velorank and a door that waits
// for keys (tty_test_door.cpp) run on the demo board in a tmux pane. The pane is
// compared cell by cell, text and colours, with the door's screen model
// (DOORKIT_SCREEN_DUMP: on SIGUSR1 at the door's waits, and at the end);
// function and Alt keys typed into the pane must reach the door as PC scan
// codes; after the end the terminal must be as it was, with the last screen
// left above the shell's output. Skipped when tmux is missing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/tmux_pane.h"
#include "tests/e2e/door_in_tmux.h"
#include "tests/e2e/tty_test_door.h"

namespace {

using test_common::eventually;
using test_common::PaneRows;
using test_common::self_path;
using ttydoor_test::DoorInTmux;
using ttydoor_test::ScreenModel;

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// stty's settings without the terminal's size, which a test may change.
std::string without_size(std::string stty) {
  const std::size_t from = stty.find("rows ");
  const std::size_t columns = stty.find("columns ", from);
  const std::size_t to = columns == std::string::npos ? columns : stty.find("; ", columns);
  if (from != std::string::npos && to != std::string::npos) stty.erase(from, to + 2 - from);
  return stty;
}

class TtyDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_common::have_tmux())
      GTEST_SKIP() << "tmux is not installed: the sysop's-terminal tests are skipped";
  }

  // After the door's end: its exit status, a clean terminal, and the last
  // screen (the final dump) above the shell's output, cell for cell. The
  // pane rows below the screen, up to the exit line, are returned.
  std::vector<std::string> expect_ended_cleanly(DoorInTmux& door) {
    EXPECT_TRUE(door.wait_for("door-exited", true)) << door.capture(true);
    const auto model = door.final_dump();
    if (!model) {
      ADD_FAILURE() << "no final screen dump";
      return {};
    }
    EXPECT_EQ(model->state.at("exit"), "0");
    EXPECT_EQ(door.server().tmux("display -p '#{alternate_on},#{cursor_flag}'"), "0,1\n")
        << "normal screen, cursor visible";
    EXPECT_FALSE(door.stty_before().empty());
    EXPECT_EQ(without_size(door.stty_after()), without_size(door.stty_before()))
        << "the terminal's modes come back";

    const PaneRows rows = door.pane(true);
    // The last screen is the one nearest above the shell's output: a screen
    // that changed its height was cleared whole, which tmux keeps in its history.
    std::size_t exited = 0;
    while (exited < rows.size() && test_common::row_text(rows[exited]).rfind("door-exited", 0) != 0)
      ++exited;
    const std::string first = model->row_text(0);
    std::size_t top = rows.size();
    for (std::size_t r = 0; r < exited; ++r)
      if (test_common::row_text(rows[r]) == first) top = r;
    if (top == rows.size()) {
      ADD_FAILURE() << "the last screen is gone:\n" << door.capture(true);
      return {};
    }
    const auto diff = ttydoor_test::differences(rows, top, *model);
    EXPECT_TRUE(diff.empty()) << joined(diff) << door.capture(true);

    std::vector<std::string> below;
    for (std::size_t r = top + static_cast<std::size_t>(model->rows()); r < rows.size(); ++r) {
      below.push_back(test_common::row_text(rows[r]));
      if (below.back().rfind("door-exited", 0) == 0) {
        // The shell's text comes in the terminal's own colours.
        EXPECT_EQ(rows[r][0].fg, 39);
        EXPECT_EQ(rows[r][0].bg, 49);
        break;
      }
    }
    EXPECT_TRUE(!below.empty() && below.back() == "door-exited 0") << joined(below);
    return below;
  }
};

TEST_F(TtyDoor, VeloranksReportShowsUnderTheStatusBarAndStaysAfterTheEnd) {
  DoorInTmux door;
  ASSERT_TRUE(door.start(std::string(DOORKIT_BIN_DIR) + "/velorank", {"1"}));
  const auto below = expect_ended_cleanly(door);
  EXPECT_EQ(below, std::vector<std::string>{"door-exited 0"}) << "nothing else on the terminal";

  const auto model = door.final_dump();
  ASSERT_TRUE(model);
  EXPECT_EQ(model->row_text(0).substr(0, 17), " User:Rick Rocket");
  EXPECT_NE(model->row_text(2).find("Name/Handle"), std::string::npos) << "the header on row 3";
  EXPECT_NE(model->row_text(4).find("Data Hoarder"), std::string::npos) << "rank 1 on row 5";
}

TEST_F(TtyDoor, OnATerminalTooSmallTheMessageStaysAndTheLastScreenFollowsAsLines) {
  DoorInTmux door;
  door.set_pane_size(80, 24);
  ASSERT_TRUE(door.start(std::string(DOORKIT_BIN_DIR) + "/velorank", {"1"}));
  ASSERT_TRUE(door.wait_for("door-exited", true)) << door.capture(true);
  EXPECT_EQ(door.stty_after(), door.stty_before()) << "the terminal's modes come back";
  const auto model = door.final_dump();
  ASSERT_TRUE(model);

  std::vector<std::string> lines;
  for (const auto& row : door.pane(true)) {
    std::string text = test_common::row_text(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    lines.push_back(text);
  }
  std::size_t at = 0;
  while (at < lines.size() && lines[at].find("please enlarge it.") == std::string::npos) ++at;
  ASSERT_LT(at, lines.size()) << "the message stays:\n" << door.capture(true);
  // Below it, every row of the last screen that holds text, in order.
  int last_row = model->rows() - 1;
  while (last_row >= 0 && model->row_text(last_row).find_last_not_of(' ') == std::string::npos)
    --last_row;
  ASSERT_GE(last_row, 4);
  for (int r = 0; r <= last_row; ++r) {
    std::string want = model->row_text(r);
    while (!want.empty() && want.back() == ' ') want.pop_back();
    if (want.empty()) continue;
    while (at < lines.size() && lines[at] != want) ++at;
    ASSERT_LT(at, lines.size()) << "row " << r + 1 << " \"" << want << "\" is missing:\n"
                                << door.capture(true);
  }
  EXPECT_NE(model->row_text(4).find("Data Hoarder"), std::string::npos);
  while (at < lines.size() && lines[at] != "door-exited 0") ++at;
  EXPECT_LT(at, lines.size()) << "the shell's line comes after the screen";
}

TEST_F(TtyDoor, TheDrawnTerminalMatchesTheModelAtEveryWaitAndKeysArriveAsScanCodes) {
  DoorInTmux door;
  // A page of 12 lines: the top list stops at a more prompt.
  door.edit_drop([](doorkit::DropRecord& d) { d.ScreenLines = 12; });
  const std::string self = self_path();
  ASSERT_FALSE(self.empty());
  ASSERT_TRUE(door.start(self, {}, {std::string(ttydoor_test::kDoorVariable) + "=1"},
                         DoorInTmux::Stdout::kDiscarded));

  std::string why;
  ASSERT_TRUE(door.wait_for("More (Y)es, (N)o, (NS) non-stop?")) << door.capture();
  EXPECT_TRUE(door.pane_matches_model_at_wait(&why)) << "at the more prompt:\n" << why;
  // Non-stop: no more prompts from here on.
  door.send_keys("N");
  door.send_keys("S");
  ASSERT_TRUE(door.wait_for("More (Y)es, (N)o, (NS) non-stop? NS")) << door.capture();
  door.send_keys("Enter");

  // The notice about drive Q: comes while the screen is drawn; it must not
  // land on the drawing.
  ASSERT_TRUE(door.wait_for("Press any key to continue...")) << door.capture();
  EXPECT_TRUE(door.pane_matches_model_at_wait(&why)) << "at the press-any-key prompt:\n" << why;
  EXPECT_FALSE(door.pane_shows(ttydoor_test::kUnmappedNotice));
  // A sysop key at the prompt: Alt-2 shows the status bar's second page (the
  // caller's uploads and downloads) and the prompt goes on waiting.
  door.send_keys("M-2");
  ASSERT_TRUE(eventually([&] {
    const auto rows = door.pane();
    return rows.size() > 1 && test_common::row_text(rows[1]).find(" UL:") != std::string::npos;
  })) << door.capture();
  EXPECT_TRUE(door.pane_matches_model_at_wait(&why)) << "after Alt-2:\n" << why;
  door.send_keys("Space");
  ASSERT_TRUE(door.wait_for("Key:")) << door.capture();

  // clang-format off
  struct Typed {
    const char* tmux_key;
    const char* shown;  // what the door read: 0;SCAN for an extended key
  };
  const Typed typed[] = {
      {"F1",     "0;3B"}, {"F2",    "0;3C"}, {"F10",   "0;44"}, {"S-F1",  "0;54"},
      {"C-F1",   "0;5E"}, {"S-F10", "0;5D"}, {"C-F10", "0;67"}, {"M-a",   "0;1E"},
      {"M-h",    "0;23"}, {"M-x",   "0;2D"}, {"M-2",   "0;79"}, {"M-0",   "0;81"},
      {"PPage",  "0;49"}, {"NPage", "0;51"}, {"Up",    "0;48"}, {"Home",  "0;47"},
      {"Escape", "1B"},   {"C-c",   "03"},   {"Enter", "0D"},   {"x",     "78"},
  };
  // clang-format on
  int typed_count = 0;
  for (const auto& t : typed) {
    door.send_keys(t.tmux_key);
    const std::string line = std::string("Key: ") + t.shown;
    ASSERT_TRUE(door.wait_for(line)) << t.tmux_key << " did not arrive as " << t.shown << ":\n"
                                     << door.capture();
    if (++typed_count % 5 == 0) {
      EXPECT_TRUE(door.pane_matches_model_at_wait(&why)) << "after " << t.tmux_key << ":\n" << why;
    }
  }

  door.send_keys("q");
  const auto below = expect_ended_cleanly(door);
  // What came on standard error while the screen was drawn follows it.
  ASSERT_FALSE(below.empty());
  EXPECT_EQ(below.front().rfind(ttydoor_test::kUnmappedNotice, 0), 0u) << joined(below);
}

// Every end gives the terminal back: an ending signal at a wait, a crash
// (which attempts nothing else), a runtime error from a capture file at the
// process's file-size limit.
TEST_F(TtyDoor, TheTerminalComesBackFromSignalsCrashesAndRuntimeErrors) {
  struct Case {
    const char* what;
    std::optional<int> sig;   // sent at the more prompt; else velorank runs to its end
    int shell_status;         // what the shell saw: the exit code or 128 + the signal
    bool final_dump;          // an orderly end writes it
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, 128 + SIGTERM, true},
      {"SIGQUIT", SIGQUIT, 128 + SIGQUIT, false},
      {"SIGABRT", SIGABRT, 128 + SIGABRT, false},
      {"SIGSEGV", SIGSEGV, 128 + SIGSEGV, false},
      {"capture file at the size limit", std::nullopt, 101, true},
  };
  constexpr int kLimit = 64 * 1024;  // above every dump file's size
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorInTmux door;
    if (c.sig) {
      door.edit_drop([](doorkit::DropRecord& d) { d.ScreenLines = 12; });
      ASSERT_TRUE(door.start(self_path(), {}, {std::string(ttydoor_test::kDoorVariable) + "=1"},
                             DoorInTmux::Stdout::kDiscarded));
      ASSERT_TRUE(door.wait_for("More (Y)es, (N)o, (NS) non-stop?")) << door.capture();
      ASSERT_EQ(::kill(*door.pid(), *c.sig), 0);
    } else {
      door.edit_drop([](doorkit::DropRecord& d) { d.CaptureOn = 1; });
      door.board().file("C:\\ORVANE\\LOGS\\ORVCAP.1").bytes.assign(kLimit, 'c');
      ASSERT_TRUE(door.start("/usr/bin/prlimit",
                             {"--fsize=" + std::to_string(kLimit),
                              std::string(DOORKIT_BIN_DIR) + "/velorank", "1"}));
    }
    const std::string exited = "door-exited " + std::to_string(c.shell_status);
    ASSERT_TRUE(door.wait_for(exited, true)) << door.capture(true);
    EXPECT_EQ(door.server().tmux("display -p '#{alternate_on},#{cursor_flag}'"), "0,1\n")
        << "normal screen, cursor visible";
    EXPECT_FALSE(door.stty_before().empty());
    EXPECT_EQ(without_size(door.stty_after()), without_size(door.stty_before()))
        << "the terminal's modes come back";
    const auto dump = door.final_dump();
    EXPECT_EQ(dump.has_value(), c.final_dump);
    if (dump && !c.sig) {
      EXPECT_EQ(dump->state.at("exit"), "101");
      EXPECT_TRUE(door.pane_shows("Runtime error 101", true)) << door.capture(true);
    }
  }
}

// A caller on loopback TCP: the test listens, the door connects out to it
// (DOORKIT_COM1=tcp:127.0.0.1:PORT) when it opens its port.
class TcpCaller {
 public:
  TcpCaller() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      ADD_FAILURE() << "cannot listen on loopback";
    port_ = ntohs(a.sin_port);
  }
  ~TcpCaller() {
    if (fd_ >= 0) ::close(fd_);
    if (listener_ >= 0) ::close(listener_);
  }
  TcpCaller(const TcpCaller&) = delete;
  TcpCaller& operator=(const TcpCaller&) = delete;

  std::string setting() const { return "DOORKIT_COM1=tcp:127.0.0.1:" + std::to_string(port_); }
  // Reads until `part` has arrived; false after a generous limit or when
  // the line closed first.
  bool read_until(const std::string& part) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received.find(part) == std::string::npos) {
      if (std::chrono::steady_clock::now() > limit || !read_some()) return false;
    }
    return true;
  }
  void send(const std::string& bytes) { (void)!::write(fd_, bytes.data(), bytes.size()); }

  std::string received;

 private:
  bool read_some() {
    if (fd_ < 0) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) return true;
      fd_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      return fd_ >= 0;
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) return true;
    char buf[4096];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    received.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int listener_ = -1;
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(TtyDoor, TheSysopChatsFromTheTerminalAndTheCallerSeesTheSameText) {
  // The example door on the demo board's UART node, the sysop at the pane.
  TcpCaller caller;
  DoorInTmux door;
  ASSERT_TRUE(door.start(std::string(DOORKIT_BIN_DIR) + "/exampledoor", {"2"}, {caller.setting()}));
  ASSERT_TRUE(caller.read_until("Your line (Q quits): ")) << door.capture();

  door.send_keys("F1");
  ASSERT_TRUE(caller.read_until("just type! ***")) << door.capture();
  ASSERT_TRUE(door.wait_for("just type! ***")) << door.capture();
  // Each character comes back in its typist's colour: strings 10 and 11.
  const std::string own = "\x1b[1;36;40m", sysop = "\x1b[1;33;40m";
  caller.send("hi ");
  ASSERT_TRUE(caller.read_until(own + "h" + own + "i" + own + " ")) << caller.received;
  door.send_keys("-l hey");
  ASSERT_TRUE(door.wait_for("hi hey")) << door.capture();
  ASSERT_TRUE(caller.read_until(sysop + "h" + sysop + "e" + sysop + "y")) << caller.received;
  std::string why;
  EXPECT_TRUE(door.pane_matches_model_at_wait(&why)) << "in the chat:\n" << why;

  door.send_keys("Escape");
  ASSERT_TRUE(caller.read_until("*** The chat is over; back to the door. ***"));
  ASSERT_TRUE(door.wait_for("The chat is over")) << door.capture();
  caller.send("Q\r");
  expect_ended_cleanly(door);
}

// The 50-line screen on the sysop's terminal: Alt-M at the example door's
// prompt on the demo board's local node.
class TtyFiftyLines : public TtyDoor {
 protected:
  // Waits until the door's screen has `rows` rows.
  static bool screen_has_rows(DoorInTmux& door, int rows) {
    return eventually([&] {
      const auto m = door.snapshot();
      return m && m->rows() == rows;
    });
  }
};

TEST_F(TtyFiftyLines, OnAn80x51TerminalAltMDraws50LinesAndBack) {
  DoorInTmux door;
  door.set_pane_size(80, 51);
  ASSERT_TRUE(door.start(std::string(DOORKIT_BIN_DIR) + "/exampledoor", {"1"}));
  ASSERT_TRUE(door.wait_for("Your line (Q quits):")) << door.capture();

  door.send_keys("M-m");
  ASSERT_TRUE(screen_has_rows(door, 50)) << door.capture();
  std::string why;
  EXPECT_TRUE(door.pane_matches_model_at_wait(&why)) << "on 50 lines:\n" << why;
  // The door's output goes on below row 25.
  for (int i = 0; i < 12; ++i) {
    door.send_keys("-l line" + std::to_string(i));
    door.send_keys("Enter");
    ASSERT_TRUE(door.wait_for("You wrote: line" + std::to_string(i))) << door.capture();
  }
  const auto rows = door.pane();
  ASSERT_GE(rows.size(), 50u);
  int last = 0;
  for (int r = 0; r < 50; ++r)
    if (test_common::row_text(rows[static_cast<std::size_t>(r)]).find("You wrote: line11") == 0)
      last = r + 1;
  EXPECT_GT(last, 25) << door.capture();
  EXPECT_TRUE(door.pane_matches_model_at_wait(&why)) << "past row 25:\n" << why;

  door.send_keys("M-m");
  ASSERT_TRUE(screen_has_rows(door, 25)) << door.capture();
  EXPECT_TRUE(door.pane_matches_model_at_wait(&why)) << "back on 25 lines:\n" << why;
  // The rows below the 25-line screen are clean again.
  ASSERT_TRUE(eventually([&] {
    const auto pane = door.pane();
    for (std::size_t r = 25; r < pane.size(); ++r)
      if (!test_common::row_text(pane[r]).empty()) return false;
    return pane.size() == 51;
  })) << door.capture();

  door.send_keys("q");
  door.send_keys("Enter");
  expect_ended_cleanly(door);
}

TEST_F(TtyFiftyLines, OnAn80x30TerminalThe50LineScreenAsksForMoreRoomAndComesWhenItGrows) {
  DoorInTmux door;
  door.set_pane_size(80, 30);
  ASSERT_TRUE(door.start(std::string(DOORKIT_BIN_DIR) + "/exampledoor", {"1"}));
  ASSERT_TRUE(door.wait_for("Your line (Q quits):")) << door.capture();
  std::string why;
  EXPECT_TRUE(door.pane_matches_model_at_wait(&why)) << "25 lines fit:\n" << why;

  door.send_keys("M-m");
  ASSERT_TRUE(screen_has_rows(door, 50));
  ASSERT_TRUE(door.wait_for("The local screen needs a terminal of at least 80 x 50."))
      << door.capture();
  EXPECT_FALSE(door.pane_shows("Your line (Q quits):")) << door.capture();

  ASSERT_TRUE(door.resize(80, 51));
  ASSERT_TRUE(door.wait_for("Your line (Q quits):")) << door.capture();
  EXPECT_TRUE(door.pane_matches_model_at_wait(&why)) << "after the terminal grew:\n" << why;

  door.send_keys("M-m");
  ASSERT_TRUE(screen_has_rows(door, 25));
  EXPECT_TRUE(door.pane_matches_model_at_wait(&why)) << "back on 25 lines:\n" << why;
  door.send_keys("q");
  door.send_keys("Enter");
  expect_ended_cleanly(door);
}

}  // namespace
