// The README's wrappers for running a door under a BBS (scripts/bbs/), each
// started as a board starts it, with a drop file as modern boards write it:
// the caller's socket handed over (DOOR32.SYS), stdio on a pseudo-terminal,
// a connection to the board's port, and a serial line. The test plays the
// caller on the other end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/descriptors.h"
#include "common/door_process.h"
#include "common/pty.h"
#include "common/temp_files.h"

namespace {

namespace fs = std::filesystem;

// The limit for one whole read_until call and for the wait for a connection; it only has to be
// long enough for a slow machine, since a passing run goes on as soon as the text arrives.
constexpr auto kPatience = std::chrono::seconds(20);

std::string wrapper(std::string_view name) {
  return (fs::path(DOORKIT_SOURCE_DIR) / "scripts" / "bbs" / name).string();
}

// Reads `fd` into `got` until `text` has come; false when it ends first or
// the patience runs out.
bool read_until(int fd, std::string& got, std::string_view text) {
  // The deadline is fixed once, so output that trickles in without the wanted text cannot stretch
  // the wait.
  const auto until = std::chrono::steady_clock::now() + kPatience;
  // The search covers everything collected so far, so a text that has already come is found
  // without another read. It also finds a text split over two reads.
  while (got.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top of the loop, where the deadline
    // decides whether to go on.
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // 0 means the other end closed. An error counts as the end too, as reading a pty master fails
    // once nobody holds the slave open.
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// Matches do not overlap, as the search goes on behind each one: "aa" is found twice in "aaaa".
// The needle must not be empty, or the search would never move forward.
std::size_t count_of(std::string_view haystack, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size()))
    ++n;
  return n;
}

// DOOR32.SYS as Mystic and ENiGMA write it: CR LF, lower-case name, the
// socket's descriptor on line 2, a line more than the standard's.
std::string door32(int comm_type, int handle, int node) {
  return std::to_string(comm_type) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nMystic BBS 1.12 A48\r\n7\r\nAda Lovelace\r\nCountess\r\n30\r\n55\r\n1\r\n" +
         std::to_string(node) + "\r\nextra\r\n";
}

// DOOR.SYS's 52 lines, LF only as some Unix boards write it.
std::string door_sys(std::string_view port, int node) {
  std::string lines[52];
  // clang-format off
  lines[0] = std::string(port); lines[1] = "38400"; lines[2] = "8"; lines[3] = std::to_string(node);
  lines[4] = "38400"; lines[5] = "Y"; lines[6] = "N"; lines[7] = "Y"; lines[8] = "Y";
  lines[9] = "Grace Hopper"; lines[10] = "Arlington, VA"; lines[11] = "555-0100";
  lines[12] = "555-0101"; lines[13] = "SECRET"; lines[14] = "50"; lines[15] = "12";
  lines[16] = "12/24/26"; lines[17] = "3000"; lines[18] = "50"; lines[19] = "GR";
  lines[20] = "24"; lines[21] = "N"; lines[25] = "7"; lines[34] = "The Sysop"; lines[35] = "Amazing Grace";
  // clang-format on
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

class Wrapper {
 public:
  // The sample description is copied and extended in the temporary directory, so the shipped one
  // stays unchanged. The two users have very different upload counts, which gives velorank a clear
  // order.
  Wrapper() {
    board_ = dir_.path() / "board.txt";
    // The shipped sample description, and a user base for velorank.
    std::ofstream(board_, std::ios::binary)
        << test_common::read_file(wrapper("board.txt"))
        << "\n[user C:\\ORVANE\\DATA\\USERS.DAT]\nUserName = \"Top Uploader\"\n"
           "UploadBytes = 123456789\nCalls = 42\n"
           "[user C:\\ORVANE\\DATA\\USERS.DAT]\nUserName = \"Second Best\"\nUploadBytes = 1000\n";
  }

  fs::path drop_file(const std::string& name, const std::string& text) {
    const fs::path p = dir_.path() / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  // The wrapper finds the doors by name because the build's directory comes first in PATH. The
  // node directories and the error output go below the temporary directory, so a Wrapper must
  // outlive the process started from its launch; the tests declare it first for that reason.
  test_common::DoorLaunch launch(std::string_view script, std::vector<std::string> args,
                                 std::string_view door = "exampledoor") {
    return test_common::DoorLaunch{
        .program = wrapper(script),
        .args = std::move(args),
        .env = {"PATH=" + fs::path(DOORKIT_BIN_DIR).string() + ":/usr/bin:/bin",
                "DOOR=" + std::string(door), "BOARD=" + board_.string(),
                "NODES=" + (dir_.path() / "nodes").string(), "DOORKIT_CONSOLE=headless"},
        .err = dir_.path() / "stderr"};
  }

  std::string errors() const { return test_common::read_file(dir_.path() / "stderr"); }
  fs::path path() const { return dir_.path(); }

 private:
  test_common::TempDir dir_;
  fs::path board_;
};

// The example door's dialogue on the caller's side: a line typed with Enter
// comes back, then Q ends the door.
void TalkToExampleDoor(int caller, std::string& got) {
  // Each line is typed only after its prompt has come, so no input is sent before the door is
  // ready for it.
  ASSERT_TRUE(read_until(caller, got, "Your line (Q quits): ")) << got;
  test_common::write_all(caller, "hello\r");
  ASSERT_TRUE(read_until(caller, got, "You wrote: ")) << got;
  ASSERT_TRUE(read_until(caller, got, "hello")) << got;
  test_common::write_all(caller, "Q\r");
}

TEST(BbsWrapper, Door32SocketHandleRunsTheExampleDoor) {
  Wrapper w;
  int sv[2];
  // With SOCK_CLOEXEC neither end slips into the child by itself; the door gets just the
  // descriptor named in launch.fds.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  const fs::path drop = w.drop_file("door32.sys", door32(2, 5, 2));
  test_common::DoorLaunch launch = w.launch("door32-socket.sh", {drop.string(), "2"});
  // The test's sv[1] becomes descriptor 5 in the child, and that must be the handle written to the
  // drop file.
  launch.fds = {{sv[1], 5}};
  // Once the process has its copy, the test closes its own sv[1]. Otherwise the socket would stay
  // open after the door ends and read_until would wait out its patience instead of seeing the end.
  test_common::DoorProcess door(launch);
  ::close(sv[1]);
  std::string got;
  TalkToExampleDoor(sv[0], got);
  EXPECT_EQ(door.wait(), 0) << w.errors();
  EXPECT_NE(got.find("Welcome to the door."), std::string::npos) << got;
  ::close(sv[0]);
}

TEST(BbsWrapper, Door32SocketHandleRunsVelorankWithTheDescriptionsUserBase) {
  Wrapper w;
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  // Handle 7 and node 3 differ from the test before, so a wrapper with a fixed descriptor would
  // fail here.
  const fs::path drop = w.drop_file("door32.sys", door32(2, 7, 3));
  test_common::DoorLaunch launch = w.launch("door32-socket.sh", {drop.string(), "3"}, "velorank");
  launch.fds = {{sv[1], 7}};
  test_common::DoorProcess door(launch);
  ::close(sv[1]);
  std::string got;
  // velorank gets no input. Waiting for the lower-ranked name means that the higher one must
  // already be in the text when it is looked up below.
  EXPECT_TRUE(read_until(sv[0], got, "Second Best")) << got;
  EXPECT_EQ(door.wait(), 0) << w.errors();
  const std::size_t top = got.find("Top Uploader");
  ASSERT_NE(top, std::string::npos) << got;
  EXPECT_LT(top, got.find("Second Best")) << "ranked by upload bytes";
  ::close(sv[0]);
}

TEST(BbsWrapper, StdioUnderAPtyEchoesOnceAndGivesTheModesBack) {
  Wrapper w;
  test_common::Pty pty;
  // The modes are saved before the start, to be compared once the door has ended.
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
  const fs::path drop = w.drop_file("door32.sys", door32(2, 0, 1));
  test_common::DoorLaunch launch = w.launch("stdio-pty.sh", {drop.string(), "1"});
  // The slave serves as both input and output of the wrapper, which matches the handle 0 in the
  // drop file.
  launch.fds = {{pty.slave, 0}, {pty.slave, 1}};
  test_common::DoorProcess door(launch);
  ASSERT_TRUE(pty.read_until_text("Your line (Q quits): ")) << pty.output;
  const std::size_t prompt = pty.output.rfind("Your line (Q quits): ");
  pty.type("hello\r");
  ASSERT_TRUE(pty.read_until_text("You wrote: ")) << pty.output;
  pty.type("Q\r");
  EXPECT_EQ(door.wait(), 0) << test_common::read_file(w.path() / "nodes/node1/door.log");
  // The slice runs from the prompt to the door's answer, so it holds only the echo. The answer
  // repeats "hello" and would spoil a count over the whole output; an echo from both the terminal
  // and the door would give 2 here.
  const std::string typed = pty.output.substr(prompt, pty.output.find("You wrote: ") - prompt);
  EXPECT_EQ(count_of(typed, "hello"), 1u) << "echoed once: " << typed;

  termios after{};
  // The test has kept the slave open all along, so the modes read here are those that the wrapper
  // and the door left behind.
  ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
}

TEST(BbsWrapper, TcpToTheBoardsPortFromDoorSys) {
  Wrapper w;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in addr is 0, so the system picks a free one, and getsockname reads back which one it
  // was.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Listening starts before the wrapper does, so its connection is queued even if the test has not
  // reached accept yet.
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string port = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

  const fs::path drop = w.drop_file("DOOR.SYS", door_sys("COM1:", 2));
  test_common::DoorProcess door(w.launch("tcp-connect.sh", {drop.string(), "2", port}));
  pollfd p{listener, POLLIN, 0};
  // Waiting with a limit keeps a wrapper that never connects from hanging the test in accept4; its
  // error output is shown instead.
  ASSERT_EQ(::poll(&p, 1, static_cast<int>(kPatience / std::chrono::milliseconds(1))), 1)
      << w.errors();
  const int caller = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(caller, 0);
  std::string got;
  TalkToExampleDoor(caller, got);
  EXPECT_EQ(door.wait(), 0) << w.errors();
  ::close(caller);
  ::close(listener);
}

TEST(BbsWrapper, SerialLineOnTheDoorSysPort) {
  Wrapper w;
  test_common::Pty line;
  // The wrapper gets the path of the slave side and opens it itself as the serial device, while
  // the test stays on the master side as the caller.
  const std::string device = ::ptsname(line.master);
  // DOOR.SYS names COM2: the setting the bridge prints is DOORKIT_COM2.
  const fs::path drop = w.drop_file("door.sys", door_sys("COM2:", 2));
  test_common::DoorProcess door(w.launch("serial-line.sh", {drop.string(), "2", device}));
  std::string got;
  TalkToExampleDoor(line.master, got);
  EXPECT_EQ(door.wait(), 0) << w.errors();
}

TEST(BbsWrapper, TheReadmeShowsEachWrapperAsShipped) {
  const std::string readme = test_common::read_file(fs::path(DOORKIT_SOURCE_DIR) / "README.md");
  for (const char* name : {"door32-socket.sh", "stdio-pty.sh", "tcp-connect.sh", "serial-line.sh",
                           "board.txt"}) {
    const std::string text = test_common::read_file(wrapper(name));
    // An empty text would be found in any README, so a script that is missing or empty has to fail
    // before the search.
    ASSERT_FALSE(text.empty()) << name;
    // The whole file must appear unchanged, so an edit to a script or to its copy in the README
    // has to be made in both.
    EXPECT_NE(readme.find(text), std::string::npos) << "README differs from scripts/bbs/" << name;
  }
}

}  // namespace
