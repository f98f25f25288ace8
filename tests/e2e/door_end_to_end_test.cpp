// The watchdog and the sysop keys in the built example door: a caller on a
// socket line of the demo board's UART node, local keys from a file, the
// door's clock accelerated where door minutes must pass. Only outcomes are
// asserted (exit code, what the caller got, the screen), never durations.
#include <gtest/gtest.h>

#include "caller_door.h"

namespace {

using session_test::CallerDoor;
using session_test::DoorSettings;

constexpr char kPrompt[] = "Your line (Q quits): ";
constexpr char kHangupString[] = "ATH0\r\r";
constexpr char kFast[] = "10:00:00*600";  // ten door minutes a real second

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

TEST(DoorEndToEnd, TheWatchdogsEnds) {
  struct Case {
    const char* what;
    DoorSettings settings;
    bool caller_hangs_up;
    const char* reason;
    const char* caller_gets;  // before the modem's hang-up string
  };
  const Case cases[] = {
      {"the caller hangs up", DoorSettings().at(kFast), true, "\u25A0 Lost carrier", ""},
      // A day's allowance: however the door is scheduled, time cannot run out first.
      {"an idle caller",
       DoorSettings().at(kFast).caller([](doorkit::DropRecord& d) { d.TimeLeft = 86400; }), false,
       "\u25A0 User timeout", ""},
      {"a LOGOFF event", DoorSettings().at("23:59:30*60").schedule("00:01 LOGOFF\r\n"), false,
       "\u25A0 Forced logoff", "The system logs you off now."},
      {"the time is used up",
       DoorSettings().at(kFast).caller([](doorkit::DropRecord& d) { d.TimeLeft = 100; }), false,
       "\u25A0 Usertime expired", "Your time for this call is used up."},
  };
  for (const Case& c : cases) {
    CallerDoor door(c.settings);
    ASSERT_TRUE(door.read_until(kPrompt)) << c.what << ": " << door.errors();
    if (c.caller_hangs_up) door.hang_up();
    EXPECT_EQ(door.wait(), 0) << c.what << ": " << door.errors();
    EXPECT_GT(door.find_row(c.reason), 0) << c.what;
    EXPECT_NE(door.state().find("exit=0"), std::string::npos) << c.what;
    if (c.caller_hangs_up) continue;
    EXPECT_TRUE(door.received.ends_with(kHangupString)) << c.what;
    EXPECT_TRUE(door.line_closed()) << c.what << ": the line was dropped";
    EXPECT_NE(door.received.find(c.caller_gets), std::string::npos) << c.what;
  }
}

TEST(DoorEndToEnd, TheTimeWarningComesOnceBeforeTheEnd) {
  CallerDoor door(
      DoorSettings().at(kFast).caller([](doorkit::DropRecord& d) { d.TimeLeft = 100; }));
  EXPECT_EQ(door.wait(), 0);
  EXPECT_EQ(count_of(door.received, "Warning: only three minutes left in this call!"), 1u);
  EXPECT_LT(door.received.find("three minutes"), door.received.find("used up"));
}

TEST(DoorEndToEnd, AltXLeavesTheLineUpAltHHangsUp) {
  struct Case {
    const char* key;
    int code;
    const char* reason;
    bool hung_up;
  };
  // clang-format off
  const Case cases[] = {
      {"Alt-X\n", 100, "\u25A0 Sysop exit.",   false},
      {"Alt-H\n", 0,   "\u25A0 Sysop hangup.", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    CallerDoor door(DoorSettings().typed(c.key));
    EXPECT_EQ(door.wait(), c.code) << c.key << door.errors();
    EXPECT_GT(door.find_row(c.reason), 0) << c.key;
    EXPECT_EQ(door.find_row("\u25A0 BBS closed with error"), 0)
        << "the caller goes back to the BBS";
    EXPECT_EQ(door.received.ends_with(kHangupString), c.hung_up) << c.key;
    EXPECT_EQ(door.line_closed(), c.hung_up) << c.key;
  }
}

// The status bar's time field: minutes, right-aligned in columns 47 to 56.
int bar_minutes(const CallerDoor& door) {
  return std::stoi(door.row(1).substr(46, 10));
}

TEST(DoorEndToEnd, PgUpAddsFiveMinutesOnTheStatusBar) {
  // The door's clock at its real rate: no minute passes during the run.
  for (const auto& [keys, minutes] :
       {std::pair("Q\nEnter\n", 60), std::pair("PgUp\nQ\nEnter\n", 65),
        std::pair("PgUp\nPgUp\nPgDn\nQ\nEnter\n", 65)}) {
    CallerDoor door(DoorSettings().typed(keys));
    EXPECT_EQ(door.wait(), 0) << door.errors();
    EXPECT_EQ(door.row(1).substr(0, 17), " User:Rick Rocket");
    EXPECT_EQ(bar_minutes(door), minutes) << keys;
  }
}

TEST(DoorEndToEnd, AltQWritesTheCaptureFile) {
  CallerDoor door(
      DoorSettings().typed("Alt-Q\ntext:hello\nEnter\nAlt-Q\ntext:unseen\nEnter\nQ\nEnter\n"));
  EXPECT_EQ(door.wait(), 0) << door.errors();
  const std::string capture = door.host_file("C:\\ORVANE\\LOGS\\ORVCAP.2");
  EXPECT_EQ(capture, "hello\r\nYou wrote: hello\r\nYour line (Q quits): ")
      << "from the switch on to off";
}

TEST(DoorEndToEnd, F10HidesAndShowsTheBarAndTheTextStaysInPlace) {
  // The cursor keeps its place, so the lines after the key land on the same
  // rows as without it.
  const int rows_without = [] {
    CallerDoor door(DoorSettings().typed("text:abc\nEnter\nQ\nEnter\n"));
    EXPECT_EQ(door.wait(), 0);
    return door.find_row("You wrote: abc");
  }();
  ASSERT_GT(rows_without, 2);
  for (const auto& [keys, bar_on] : {std::pair("F10\ntext:abc\nEnter\nQ\nEnter\n", false),
                                     std::pair("F10\nF10\ntext:abc\nEnter\nQ\nEnter\n", true)}) {
    CallerDoor door(DoorSettings().typed(keys));
    EXPECT_EQ(door.wait(), 0) << keys;
    EXPECT_EQ(door.find_row("You wrote: abc"), rows_without) << keys;
    EXPECT_EQ(door.row(1).starts_with(" User:Rick Rocket"), bar_on) << keys;
    if (!bar_on) {
      EXPECT_EQ(door.row(1), "");
      EXPECT_EQ(door.row(2), "");
    }
  }
}

TEST(DoorEndToEnd, NsAtAMorePromptShowsTheRestOfTheFileWithoutPrompts) {
  constexpr char kMore[] = "More (Y)es, (N)o, (NS) non-stop?";
  constexpr char kLastWelcomeLine[] = "Upload more to climb the list!";
  struct Case {
    const char* keys;
    std::size_t prompts;
    bool whole_file;
  };
  // clang-format off
  const Case cases[] = {
      {"text:ns\nEnter\nAlt-X\n", 1, true},   // any case
      {"Enter\nAlt-X\n",          2, false},  // the next page asks again; Alt-X ends it there
  };
  // clang-format on
  for (const Case& c : cases) {
    CallerDoor door(
        DoorSettings().typed(c.keys).caller([](doorkit::DropRecord& d) { d.ScreenLines = 3; }));
    EXPECT_EQ(door.wait(), 100) << c.keys;
    EXPECT_EQ(count_of(door.received, kMore), c.prompts) << c.keys;
    EXPECT_EQ(door.received.find(kLastWelcomeLine) != std::string::npos, c.whole_file) << c.keys;
  }
}

}  // namespace
