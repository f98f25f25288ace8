// The split-screen chat, the local file view and the 50-line screen as a
// sysop would use them on a headless node: the example door on the demo
// board's UART node, the caller on a socket pair, the sysop's keys pressed
// into a DOORKIT_KEYS FIFO (or read from a key file) as the session goes on.
// The caller's screen is rebuilt from the bytes it got and set beside the
// door's own screen (dumped on SIGUSR1). Each step waits for what the door
// sent, so nothing depends on timing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caller_door.h"
#include "common/caller_screen.h"
#include "support/cp437.h"

namespace {

using session_test::CallerDoor;
using session_test::DoorSettings;
using test_common::CallerScreen;

// clang-format off
constexpr char kPrompt[]       = "Your line (Q quits): ";
constexpr char kLog[]          = "C:\\ORVANE\\LOGS\\LOG2.TXT";
constexpr char kSysopColour[]  = "\x1b[1;33;40m";  // the first word of string 10, @X0E
constexpr char kCallerColour[] = "\x1b[1;36;40m";  // of string 11, @X0B
constexpr char kNames[]        = "\x1b[11;60HSam Sysop    \x1b[22;60HRick Rocket  ";
constexpr char kShownFile[]    = "C:\\ORVANE\\NFO\\A01.NFO";
constexpr char kPressAnyKey[]  = "Press any key to continue...";
constexpr int  kBarRows        = 2;
// clang-format on

// What a party's typing sends: each character placed by cursor position,
// in the typist's colour, from column `col` of `row` on.
std::string placed(const std::string& colour, int row, int col, const std::string& text) {
  std::string out;
  for (const char c : text)
    out += "\x1b[" + std::to_string(row) + ";" + std::to_string(col++) + "H" + colour + c;
  return out;
}

// The caller's screen rows 1-23 and the sysop's rows 3-25, cell for cell.
std::vector<std::string> differences(const CallerScreen& caller,
                                     const test_common::ScreenDump& local) {
  std::vector<std::string> diff;
  if (local.screen.size() < 25) return {"no local screen"};
  for (int r = 1; r <= 23; ++r) {
    const std::string want = support::cp437::to_utf8(caller.row(r));
    const std::string got = local.trimmed(r + kBarRows);
    if (want != got)
      diff.push_back("row " + std::to_string(r) + ": caller [" + want + "] sysop [" + got + "]");
  }
  return diff;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(SplitChatEndToEnd, F3DrawsTheFrameOnBothScreensEachPartyTypesInItsWindowAndEscClears) {
  CallerDoor door(DoorSettings().keys_as_they_come());
  ASSERT_TRUE(door.read_until(kPrompt)) << door.errors();

  door.press("F3\n");
  ASSERT_TRUE(door.read_until(kNames)) << door.received;
  const std::size_t chat_from = door.received.rfind("\x1b[2J");
  ASSERT_NE(chat_from, std::string::npos);

  door.send("hello");
  const std::string caller_typed = placed(kCallerColour, 12, 2, "hello");
  ASSERT_TRUE(door.read_until(std::string(kNames) + caller_typed)) << door.received;
  door.press("text:hey\n");
  const std::string sysop_typed = placed(kSysopColour, 2, 2, "hey");
  ASSERT_TRUE(door.read_until(caller_typed + sysop_typed)) << door.received;
  // The sysop's Enter hands the cursor to the caller's next place.
  door.press("Enter\n");
  ASSERT_TRUE(door.read_until(sysop_typed + "\x1b[3;2H\x1b[12;7H")) << door.received;

  CallerScreen caller;
  caller.feed(door.received.substr(chat_from));
  EXPECT_EQ(caller.row(2).substr(0, 7),
            "\xBA"
            "hey   ")
      << "the sysop's window";
  EXPECT_EQ(caller.row(12).substr(0, 9),
            "\xBA"
            "hello   ")
      << "the caller's window";
  EXPECT_EQ(caller.attr(2, 2), 0x0E);
  EXPECT_EQ(caller.attr(2, 12), 0x0B);
  const test_common::ScreenDump local = door.snapshot();
  const auto diff = differences(caller, local);
  EXPECT_TRUE(diff.empty()) << joined(diff);
  ASSERT_GE(local.screen.size(), 25u);
  EXPECT_EQ(local.attr(2, 2 + kBarRows), 0x0E);
  EXPECT_EQ(local.attr(2, 12 + kBarRows), 0x0B);
  EXPECT_NE(local.state.find("cursor=7,14"), std::string::npos) << local.state;

  // ESC ends it: both screens cleared, and the door's prompt answered as by Enter.
  door.press("Esc\n");
  ASSERT_TRUE(door.read_until(std::string("You wrote: \x1b[1;33;40m\n\r\x1b[1;37;40m") + kPrompt))
      << door.received;
  CallerScreen after;
  after.feed(door.received.substr(door.received.rfind("\x1b[2J")));
  EXPECT_EQ(after.row(1), "");
  EXPECT_EQ(after.row(2), "");
  EXPECT_EQ(after.row(3), "You wrote:");
  EXPECT_EQ(after.row(4), "Your line (Q quits):");
  door.send("Q\r");
  EXPECT_EQ(door.wait(), 0) << door.errors();
  const std::string log = door.host_file(kLog);
  EXPECT_NE(log.find("Sysop started splitchat.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Sysop ended splitchat.\r\n"), std::string::npos) << log;
  const test_common::ScreenDump end = door.dump();
  EXPECT_EQ(end.trimmed(3), "") << "the sysop's screen was cleared too";
  EXPECT_EQ(end.trimmed(4), "");
  EXPECT_EQ(end.trimmed(5), "You wrote:");
}

TEST(SplitChatEndToEnd, AltVShowsTheNamedFileToTheCallerAndThePromptStaysLocal) {
  for (const bool fifo : {true, false}) {
    // From a FIFO the sysop presses Enter; a key file ends after the name,
    // and its end counts as Enter.
    DoorSettings settings;
    const std::string keys = std::string("Alt-V\ntext:") + kShownFile + "\n";
    if (fifo) {
      settings.keys_as_they_come();
    } else {
      settings.typed(keys);
    }
    CallerDoor door(settings);
    ASSERT_TRUE(door.read_until(kPrompt)) << door.errors();
    if (fifo) door.press(keys + "Enter\n");
    ASSERT_TRUE(door.read_until(kPressAnyKey)) << door.received;
    const std::string& got = door.received;
    const std::size_t shows = got.find("The sysop is showing you a file, please wait...");
    const std::size_t back = got.find("The sysop is back, thanks for waiting.");
    const std::size_t file = got.find("CONFERENCE 5 Sysop Only");
    EXPECT_LT(shows, back) << got;
    EXPECT_LT(back, file) << got;
    EXPECT_EQ(got.find("Enter local filename"), std::string::npos) << "the prompt stays local";
    EXPECT_EQ(got.find("A01"), std::string::npos) << "and so does the typed name";
    door.send("k");  // the caller's key for the prompt
    door.send("Q\r");
    EXPECT_EQ(door.wait(), 0) << door.errors();
    const test_common::ScreenDump end = door.dump();
    EXPECT_GT(end.find_row("CONFERENCE 5 Sysop Only"), 0) << "on the sysop's screen too";
    EXPECT_EQ(end.find_row("Enter local filename"), 0) << "the sysop's screen as before it";
  }
}

TEST(SplitChatEndToEnd, AltMMakesTheScreen50RowsAndBack) {
  CallerDoor door(DoorSettings().keys_as_they_come());
  ASSERT_TRUE(door.read_until(kPrompt)) << door.errors();
  door.press("Alt-M\n");
  test_common::ScreenDump local;
  ASSERT_TRUE(test_common::eventually([&] {
    local = door.snapshot();
    return local.state.find("rows=50") != std::string::npos;
  })) << local.state;
  ASSERT_EQ(local.screen.size(), 50u);
  EXPECT_NE(local.state.find("window=1,3,80,50"), std::string::npos) << local.state;
  const int prompt_row = local.find_row("Your line (Q quits):");
  EXPECT_GT(prompt_row, 2) << "the rows kept";

  // The door's window reaches row 50: its output goes on past row 25.
  for (int i = 0; i < 15; ++i) door.send("line " + std::to_string(i) + "\r");
  ASSERT_TRUE(door.read_until("You wrote: \x1b[1;33;40mline 14")) << door.received;
  local = door.snapshot();
  ASSERT_EQ(local.screen.size(), 50u);
  EXPECT_GT(local.find_row("You wrote: line 14"), 25);

  door.press("Alt-M\n");
  ASSERT_TRUE(test_common::eventually([&] {
    local = door.snapshot();
    return local.state.find("rows=25") != std::string::npos;
  })) << local.state;
  EXPECT_EQ(local.screen.size(), 25u);
  EXPECT_NE(local.state.find("window=1,3,80,25"), std::string::npos) << local.state;
  door.send("Q\r");
  EXPECT_EQ(door.wait(), 0) << door.errors();
}

}  // namespace
