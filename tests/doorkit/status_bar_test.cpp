// The status bar column by column: normal attribute 30h (black on cyan),
// highlight BFh (white on bright cyan, blinking with blink selected).
#include "doorkit/status_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kit_fixture.h"
#include "doorkit/kit.h"

namespace {

using kit_test::KitFixture;

constexpr std::uint8_t kNormal = 0x30;
// Built from the colours the fixture sets: background 3 in the high half gives 30h, the highlight
// foreground 15 adds 0Fh, and the blink bit 80h makes it BFh.
constexpr std::uint8_t kHighlight = 0xBF;

// n must not be negative: the cast would turn it into a huge length.
std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

// A fresh object is built for each test, so what one test changes in the kit does not reach the
// next. Within a test, the values carry over from one draw to the following one.
class StatusBar : public ::testing::Test {
 protected:
  StatusBar() {
    f.kit.config.StatusFg = 0;
    f.kit.config.StatusBg = 3;
    f.kit.config.StatusHiFg = 15;
    doorkit::DropRecord& d = f.kit.drop;
    d.StatusBarOn = 1;
    d.UserName = "Ada Caller";
    d.Location = "Lakeside";
    d.UserPassword = "liftoff";
    d.TimeLeft = 3600;
    d.UploadBytes = 58412330;
    d.UploadFiles = 112;
    d.DownloadBytes = 41230775;
    d.DownloadFiles = 96;
    d.ConfAccess = "A01";
    d.SecurityLevel = 5;
    f.kit.session().NextEvent.Time = "00:00";
    f.kit.session().NextEvent.Flags = 1;
  }

  void draw(int page) {
    f.kit.session().StatusPage = static_cast<std::uint8_t>(page);
    doorkit::DrawStatusBar(f.kit);
  }

  KitFixture f;
};

// The row adds up to 80 columns: 6 for the first label, 30 for the name, 10 up to the time, 10 for
// the right-aligned minutes, 15 up to the flags and 9 for the flags. Seconds are shown as whole
// minutes with the rest dropped: 125 gives 2 and 59 gives 0.
TEST_F(StatusBar, LineOneNameTimeAndFlags) {
  struct Case {
    std::string name;
    std::int32_t seconds;
    const char* emulation;
    std::uint8_t s, c, capture, f1, f2;
    std::string expected;
  };
  const std::string ten = "ABCDEFGHIJ";
  // clang-format off
  const Case cases[] = {
      // a name beyond the field's 30 characters is cut; Time: stays in column 37
      {ten + ten + ten + ten, 125, "ANS", 0, 0, 0, 0, 0,
       " User:" + ten + ten + ten + "     Time:" + "         2" + "        Flags: " + "[Ascqf-] "},
      {"Ada Caller",           59, "ans", 0, 0, 0, 0, 0,
       " User:Ada Caller" + blanks(20) + "     Time:" + "         0" + "        Flags: " + "[ascqf-] "},
      {"Ada Caller",         3600, "ANS", 1, 1, 1, 0, 1,
       " User:Ada Caller" + blanks(20) + "     Time:" + "        60" + "        Flags: " + "[ASCQF-] "},
      {"Ada Caller",        -3600, "ASC", 0, 0, 0, 1, 0,
       " User:Ada Caller" + blanks(20) + "     Time:" + "       -60" + "        Flags: " + "[ascqF-] "},
  };
  // clang-format on
  for (const Case& c : cases) {
    doorkit::DropRecord& d = f.kit.drop;
    d.UserName = c.name;
    d.TimeLeft = c.seconds;
    // The exact text ANS gives the capital A; ans and ASC leave it small.
    d.Emulation = c.emulation;
    d.FlagS = c.s;
    d.FlagC = c.c;
    d.CaptureOn = c.capture;
    // Either of these two flags alone is enough for the capital F.
    d.FlagF1 = c.f1;
    d.FlagF2 = c.f2;
    draw(1);
    EXPECT_EQ(f.row(1), c.expected) << c.name << " " << c.seconds;
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(f.attr(col, 1), kNormal) << col;
  }
}

// The row is two halves of 40 columns. Pages 1 to 4 keep the location on the left and change the
// right half, pages 10 and 16 change the left half beside the heap figure, and page 9 takes the
// whole row.
TEST_F(StatusBar, LineTwoByPage) {
  const std::string loc = " Location:Lakeside" + blanks(22);
  const std::string heap = " Heap memory: 333k" + blanks(6);
  struct Case {
    int page;
    std::string expected;
  };
  // clang-format off
  const Case cases[] = {
      {1,  loc + heap + blanks(16)},
      {2,  loc + " UL:" + "58412330(112)" + blanks(3) + " DL:" + "41230775(96)" + blanks(4)},
      {3,  loc + " Next event:" + "00:00 BBS Reset" + blanks(13)},
      {4,  loc + " ConfAxx: [" + "A01" + "] Securitylevel: [" + "  5" + "]    "},
      {9,  " Hidden: No  Lines: 24" + blanks(58)},
      // the password never shows: one star per character
      {10, " Password:*******" + blanks(23) + heap + blanks(16)},
      {16, " INCOMMING CALL!" + blanks(24) + heap + blanks(16)},
      {17, loc + blanks(23) + "333k" + blanks(6) + blanks(7)},
  };
  // clang-format on
  f.kit.drop.ScreenLines = 24;
  for (const Case& c : cases) {
    draw(c.page);
    EXPECT_EQ(f.row(2), c.expected) << "page " << c.page;
  }
}

// The answer and the line count are each three characters wide, so Yes fills the blank that
// follows No, and 100 the blank that leads 24.
TEST_F(StatusBar, PageNineShowsAHiddenCaller) {
  f.kit.drop.Hidden = 1;
  f.kit.drop.ScreenLines = 100;
  draw(9);
  EXPECT_EQ(f.row_trimmed(2), " Hidden: Yes Lines:100");
}

TEST_F(StatusBar, IncomingCallBlinksOverTheFirstSixteenColumnsOnly) {
  draw(16);
  for (int col = 1; col <= 16; ++col) EXPECT_EQ(f.attr(col, 2), kHighlight) << col;
  for (int col = 17; col <= 80; ++col) EXPECT_EQ(f.attr(col, 2), kNormal) << col;
  // With blink selected, bit 7 of the attribute blinks the text; otherwise it would show as a
  // bright background.
  EXPECT_TRUE(f.machine().screen().blink_enabled());
}

// The label ends in column 6, so the 30-character name field is columns 7 to 36, and its padding
// is highlighted along with the name.
TEST_F(StatusBar, ChatRequestHighlightsTheNameField) {
  f.kit.drop.ChatRequested = 1;
  draw(1);
  EXPECT_TRUE(f.row(1).starts_with(" User:Ada Caller     "));
  EXPECT_EQ(f.attr(6, 1), kNormal);
  for (int col = 7; col <= 36; ++col) EXPECT_EQ(f.attr(col, 1), kHighlight) << col;
  EXPECT_EQ(f.attr(37, 1), kNormal);
}

TEST_F(StatusBar, SwitchedOffItLeavesTheScreenAndShowsTheCursor) {
  f.kit.drop.StatusBarOn = 0;
  platform::CrtConsole& c = f.machine().console();
  c.GotoXY(1, 1);
  c.Write("first row");
  c.GotoXY(1, 2);
  c.Write("second row");
  // Hidden beforehand, so that the check below shows the draw putting the cursor back even though
  // it writes no bar.
  f.machine().video_bios().set_cursor_shape(platform::VideoBios::kCursorHidden);
  std::vector<std::string> before;
  for (int r = 1; r <= 25; ++r) before.push_back(f.row(r));
  draw(1);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(f.row(r), before[static_cast<std::size_t>(r - 1)]) << r;
  EXPECT_EQ(f.attr(1, 1), 0x07);
  EXPECT_EQ(f.machine().screen().cursor_shape(), platform::VideoBios::kCursorNormal);
  EXPECT_TRUE(f.machine().screen().cursor_visible());
  EXPECT_EQ(c.window(), (platform::WindowRect{1, 1, 80, 25}));
}

TEST_F(StatusBar, ARedrawKeepsTheDoorsCursorAndAttribute) {
  platform::CrtConsole& c = f.machine().console();
  c.Window(1, 3, 80, 25);
  c.GotoXY(10, 5);
  c.SetTextAttr(0x1E);
  draw(1);
  EXPECT_EQ(c.window(), (platform::WindowRect{1, 3, 80, 25}));
  EXPECT_EQ(c.WhereX(), 10);
  EXPECT_EQ(c.WhereY(), 5);
  EXPECT_EQ(c.TextAttr(), 0x1E);
  // Window row 5 in a window that begins at screen row 3 is screen row 3 + 5 - 1 = 7.
  EXPECT_EQ(f.cursor_row(), 7);
  EXPECT_TRUE(f.machine().screen().cursor_visible());
  // The door's next letter lands where it would have without the redraw.
  c.Write('X');
  EXPECT_EQ(f.ch(10, 7), 'X');
  EXPECT_EQ(f.attr(10, 7), 0x1E);
}

// The simulated heap: 384 KiB, less the root record (32 bytes in granules),
// the session state (368) and the string blocks (51200).
TEST_F(StatusBar, FreeHeapFigureIsFixedAndShrinksWithWhatTheKitHolds) {
  // 393216 - 51600 leaves 341616 bytes, about 333.6 KiB, and the integer division drops the rest
  // to give 333.
  EXPECT_EQ(doorkit::FreeHeapKilobytes(f.kit), (384 * 1024 - 32 - 368 - 51200) / 1024);
  draw(1);
  EXPECT_EQ(f.row(2).substr(54, 10), "333k      ");
  f.kit.heap.take(doorkit::kScreenSaveBytes);
  draw(1);
  EXPECT_EQ(f.row(2).substr(54, 10), "323k      ");
  // The figure is 384 only if everything is given back: even the root record's 32 bytes still held
  // would make it 383.
  doorkit::FreeBlocks(f.kit);
  f.kit.heap.give(doorkit::kScreenSaveBytes);
  EXPECT_EQ(doorkit::FreeHeapKilobytes(f.kit), 384);
}

TEST_F(StatusBar, EventStatusTextIsFiftyCharactersInFourColumns) {
  // The columns are 36, 7, 1 and 6 wide, 50 together. The low four bits of Flags pick the event
  // and the high ones the other columns: 90h is event 0, No Event, with 80h for Offhook and 10h
  // for No. An event number without a name, as in 0Ch, leaves the first column blank, time and
  // argument included.
  struct Case {
    const char* time;
    std::uint8_t flags;
    const char* arg;
    std::string expected;
  };
  // clang-format off
  const Case cases[] = {
      {"00:00", 0x01, "",         "00:00 BBS Reset" + blanks(21)             + "  -    " + " " + " Both "},
      {"14:00", 0x90, "",         "14:00 No Event" + blanks(22)              + "Offhook" + " " + " No   "},
      {"22:15", 0x23, "VELORANK", "22:15 Online Door VELORANK" + blanks(10)  + "  -    " + " " + " Yes  "},
      {"21:00", 0x45, "",         "21:00 Cd Stop" + blanks(23)               + "Onhook " + " " + " Both "},
      {"01:00", 0x0C, "x",        blanks(36)                                 + "  -    " + " " + " Both "},
  };
  // clang-format on
  for (const Case& c : cases) {
    doorkit::EventRecord& e = f.kit.session().NextEvent;
    e.Time = c.time;
    e.Flags = c.flags;
    e.Arg = c.arg;
    const support::ShortString text = doorkit::EventStatusText(f.kit);
    EXPECT_EQ(text.str(), c.expected) << c.time;
    EXPECT_EQ(text.size(), 50u);
  }
}

}  // namespace
