// The line chat as a sysop would hold it on a headless node: the example
// door on the demo board's UART node, the caller on a socket pair, the
// sysop's keys pressed into a DOORKIT_KEYS FIFO as the talk goes on. Each
// step waits for what the door sent, so nothing depends on timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "caller_door.h"
#include "doorkit/node_status.h"
#include "doorkit/records.h"

namespace {

using session_test::CallerDoor;
using session_test::DoorSettings;

// clang-format off
constexpr char kPrompt[]       = "Your line (Q quits): ";
constexpr char kChatStar[]     = "Press nothing, just type! ***";
constexpr char kChatEnd[]      = "*** The chat is over; back to the door. ***";
constexpr char kNode[]         = "C:\\ORVANE\\DATA\\NODE.2";
constexpr char kLog[]          = "C:\\ORVANE\\LOGS\\LOG2.TXT";
constexpr char kSysopColour[]  = "\x1b[1;33;40m";  // the first word of string 10, @X0E
constexpr char kCallerColour[] = "\x1b[1;36;40m";  // of string 11, @X0B
// clang-format on

std::uint8_t node_status(const CallerDoor& door) {
  const std::string bytes = door.host_file(kNode);
  return doorkit::decode<doorkit::NodeRecord>(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))
      .Status;
}

// The log holds exactly these lines, each "HH:MM:SS  text" with CR LF.
bool log_holds(const std::string& log, const std::vector<std::string>& texts) {
  std::size_t at = 0;
  for (const std::string& text : texts) {
    const std::string line = log.substr(std::min(at, log.size()), 10 + text.size() + 2);
    if (line.size() != 10 + text.size() + 2) return false;
    for (const std::size_t digit : {0, 1, 3, 4, 6, 7})
      if (!std::isdigit(static_cast<unsigned char>(line[digit]))) return false;
    if (line.substr(2, 1) != ":" || line.substr(5, 1) != ":" ||
        line.substr(8) != "  " + text + "\r\n")
      return false;
    at += line.size();
  }
  return at == log.size();
}

// Each character with its typist's colour in front.
std::string coloured(const std::string& colour, const std::string& text) {
  std::string out;
  for (const char c : text) out += colour + c;
  return out;
}

TEST(LineChatEndToEnd, F1OpensTheChatBothSidesTypeAndEscEndsIt) {
  CallerDoor door(DoorSettings().keys_as_they_come());
  ASSERT_TRUE(door.read_until(kPrompt)) << door.errors();

  door.press("F1\n");
  ASSERT_TRUE(door.read_until(kChatStar)) << door.errors();
  EXPECT_EQ(node_status(door), doorkit::kNodeSysopChat) << "the node is in chat";
  const std::size_t chat_from = door.received.size();

  // The caller's "teh" is mended by the demo board's word list at once.
  const std::string mended =
      coloured(kCallerColour, "hi teh") + "\x1b[3D   \x1b[3D" + kCallerColour + "the";
  door.send("hi teh ");
  ASSERT_TRUE(door.read_until(mended + coloured(kCallerColour, " "))) << door.received;
  door.press("text:hello\n");
  ASSERT_TRUE(door.read_until(coloured(kSysopColour, "hello"))) << door.received;
  door.press("Esc\n");
  ASSERT_TRUE(door.read_until(kChatEnd)) << door.received;
  // The door goes on at its prompt: the chat answered it like Enter.
  ASSERT_TRUE(door.read_until(std::string("You wrote: \x1b[1;33;40m\n\r\x1b[1;37;40m") + kPrompt))
      << door.received;

  // Byte for byte what both typed, between the start screen and the end screen.
  const std::string chat =
      door.received.substr(chat_from, door.received.find(kChatEnd, chat_from) - chat_from);
  const std::string typed = mended + coloured(kCallerColour, " ") + coloured(kSysopColour, "hello");
  EXPECT_NE(chat.find(typed), std::string::npos) << chat;

  door.send("Q\r");
  EXPECT_EQ(door.wait(), 0) << door.errors();
  // The local screen shows the same text in the same colours.
  const test_common::ScreenDump screen = door.dump();
  const int row = screen.find_row("hi the hello");
  ASSERT_GT(row, 0);
  EXPECT_EQ(screen.trimmed(row), "hi the hello");
  EXPECT_EQ(screen.attr(1, row), 0x0B) << "the caller's colour";
  EXPECT_EQ(screen.attr(8, row), 0x0E) << "the sysop's colour";
  EXPECT_EQ(screen.trimmed(row + 1), kChatEnd) << "the end screen below the chat";

  EXPECT_TRUE(log_holds(door.host_file(kLog), {"Sysop started linechat.", "Sysop ended linechat."}))
      << door.host_file(kLog);
  EXPECT_EQ(node_status(door), doorkit::kNodeSysopChat) << "as the door left it after the chat";
}

TEST(LineChatEndToEnd, ACallerWhoHangsUpInTheChatEndsTheDoorWithLostCarrier) {
  CallerDoor door(DoorSettings().keys_as_they_come());
  ASSERT_TRUE(door.read_until(kPrompt)) << door.errors();
  door.press("F1\n");
  ASSERT_TRUE(door.read_until(kChatStar)) << door.errors();
  door.hang_up();
  EXPECT_EQ(door.wait(), 0) << door.errors();
  EXPECT_GT(door.find_row("\xE2\x96\xA0 Lost carrier"), 0);
  EXPECT_NE(door.state().find("exit=0"), std::string::npos);
  EXPECT_TRUE(log_holds(door.host_file(kLog), {"Sysop started linechat."})) << door.host_file(kLog);
}

}  // namespace
