// The built example door on a caller's line that holds it back: a caller who
// stops reading, one who sends XOFF, the sysop's exit with output that cannot
// leave, and a FOSSIL node on a pty that runs at 38400.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "caller_door.h"

namespace {

using session_test::CallerDoor;
using session_test::DoorSettings;

// The door's clock at 60 times its rate: the 10-second bound of a held send
// passes in a sixth of a second, five minutes in five seconds.
constexpr char kFast[] = "10:00:00*60";

// One line far longer than any buffer on the way (and no line ends, so no
// "more" prompt stops it).
std::string big_welcome() { return std::string(4 * 1024 * 1024, 'w'); }

TEST(HeldLineEndToEnd, ACallerWhoStopsReadingEndsEitherNodeWithLostCarrier) {
  for (const int node : {2, 3}) {
    CallerDoor door(DoorSettings()
                        .at(kFast)
                        .on_node(node)
                        .welcome_screen(big_welcome())
                        .with_small_buffers());
    EXPECT_EQ(door.wait_without_reading(), 0) << "node " << node << ": " << door.errors();
    EXPECT_GT(door.find_row("\u25A0 Lost carrier"), 0) << "node " << node;
  }
}

// The door's clock at a fifth of its rate: the 10-second bound of a held send
// or of the closing flush would outlast the rig's limit, so the door ends in
// time only if the sysop's key, not a bound, ends every wait on the way out:
// the send held while the screen goes out, and the flush of a screen that was
// all handed to the line but has not left it when the door reaches its prompt.
TEST(HeldLineEndToEnd, AltXWhileTheOutputCannotLeaveExitsWith100) {
  const std::string held_while_sending = big_welcome();
  // More than the small socket holds, less than it and the line's buffer together.
  const std::string unsent_at_the_prompt(12 * 1024, 'w');
  for (const std::string* welcome : {&held_while_sending, &unsent_at_the_prompt}) {
    for (const int node : {2, 3}) {
      CallerDoor door(DoorSettings()
                          .at("10:00:00*0.2")
                          .on_node(node)
                          .welcome_screen(*welcome)
                          .with_small_buffers()
                          .typed("Alt-X\n"));
      const std::string where =
          "node " + std::to_string(node) + ", " + std::to_string(welcome->size()) + " bytes";
      EXPECT_EQ(door.wait_without_reading(), 100) << where << ": " << door.errors();
      EXPECT_GT(door.find_row("\u25A0 Sysop exit."), 0) << where;
    }
  }
}

TEST(HeldLineEndToEnd, ACallerHoldingXoffIsEndedByTheInactivityLimit) {
  CallerDoor door(DoorSettings().at(kFast).welcome_screen(big_welcome()));
  door.send("\x13");  // XOFF, and nothing after it
  EXPECT_EQ(door.wait(), 0) << door.errors();
  EXPECT_GT(door.find_row("\u25A0 User timeout"), 0);
  EXPECT_LT(door.received.size(), big_welcome().size()) << "the rest of the screen never went";
}

// Rate code 000 (19200 has no FOSSIL code) keeps the line's rate, and on a
// terminal that is the rate it had when the door opened it.
TEST(HeldLineEndToEnd, AFossilNodeOnAPtyAt38400KeepsB38400) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave_path = ::ptsname(master);
  const int slave = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(slave, &t), 0);
  ::cfsetispeed(&t, B38400);
  ::cfsetospeed(&t, B38400);
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &t), 0);

  speed_t during = B0;
  {
    CallerDoor door(DoorSettings().on_node(3).on_line(slave_path));
    // The prompt has come: the driver has programmed the line by then.
    std::string seen;
    for (int reads = 0; reads < 1000 && seen.find("Q quits") == std::string::npos; ++reads) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      char buf[4096];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<std::size_t>(n));
    }
    ASSERT_NE(seen.find("Q quits"), std::string::npos) << door.errors();
    termios now{};
    ASSERT_EQ(::tcgetattr(slave, &now), 0);
    during = ::cfgetospeed(&now);
    (void)!::write(master, "Q\r", 2);
    EXPECT_EQ(door.wait_without_reading(), 0) << door.errors();
  }
  EXPECT_EQ(during, static_cast<speed_t>(B38400));
  ::close(slave);
  ::close(master);
}

}  // namespace
