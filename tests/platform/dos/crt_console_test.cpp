/*
 * Checks the DOS text console against the screen behind it. Tests write through CrtConsole and
 * then read TextScreen cell by cell, so cursor, window, scrolling and colours are seen where they
 * land. Console positions count from 1 and are relative to the window, while screen cells,
 * cursor_col and cursor_row count from 0 over the whole screen. The later tests cover the copy of
 * notice lines on standard error and line input from the machine's keyboard.
 */
#include "platform/dos/crt_console.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/machine.h"

namespace {

using platform::Cell;
using platform::CrtConsole;
using platform::Machine;
using platform::TextScreen;
using platform::VideoMode;

// Gives the full width with its blanks, as raw bytes of the DOS character set; `row` counts from
// 0.
std::string row_text(const platform::ScreenView& s, int row) {
  std::string out;
  for (int c = 0; c < platform::ScreenView::kColumns; ++c) out += static_cast<char>(s.cell(row, c).ch);
  return out;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

Machine::TestSetup with_errors(std::ostream* errors) {
  Machine::TestSetup setup;
  setup.errors = errors;
  return setup;
}

struct ConsoleTest : ::testing::Test {
  std::ostringstream errors;
  // Must stay below `errors`: the machine is given its address, and members are built in this
  // order and destroyed in reverse, so the stream outlives the machine.
  Machine machine{with_errors(&errors)};
  CrtConsole& con = machine.console();
  TextScreen& screen = machine.screen();
};

TEST_F(ConsoleTest, StartsAsThePcDoes) {
  EXPECT_EQ(screen.rows(), 25);
  EXPECT_FALSE(screen.monochrome());
  EXPECT_EQ(screen.cell(0, 0), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.cell(24, 79), (Cell{' ', 0x07}));
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(con.WhereY(), 1);
  EXPECT_EQ(con.TextAttr(), 0x07);
  EXPECT_EQ(con.window(), (platform::WindowRect{1, 1, 80, 25}));
  EXPECT_TRUE(screen.cursor_visible());
}

TEST_F(ConsoleTest, WindowRequestsThatDoNotFitAreIgnored) {
  // Moves the cursor away from the corner, so that a refused window which still homed the cursor
  // would show below as a change from column 4, row 5.
  con.GotoXY(5, 6);
  // clang-format off
  struct { int x1, y1, x2, y2; } bad[] = {
      {0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26},
      {10, 5, 9, 20}, {1, 20, 80, 19}, {1, 3, 80, 50},
  };
  // clang-format on
  for (const auto& w : bad) {
    con.Window(w.x1, w.y1, w.x2, w.y2);
    EXPECT_EQ(con.window(), (platform::WindowRect{1, 1, 80, 25})) << w.x1 << "," << w.y1 << "," << w.x2 << "," << w.y2;
    EXPECT_EQ(screen.cursor_col(), 4);
    EXPECT_EQ(screen.cursor_row(), 5);
  }
  con.Window(10, 3, 20, 23);  // accepted: cursor at its top left
  EXPECT_EQ(con.window(), (platform::WindowRect{10, 3, 20, 23}));
  EXPECT_EQ(screen.cursor_col(), 9);
  EXPECT_EQ(screen.cursor_row(), 2);
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(con.WhereY(), 1);
}

// The window is 20 - 10 + 1 = 11 columns wide and 23 - 3 + 1 = 21 rows high, so 12 and 22 are the
// first targets outside. Its corner (11, 21) lies in screen column 9 + 10 = 19 and row 2 + 20 =
// 22.
TEST_F(ConsoleTest, GotoXYIsRelativeToTheWindowAndIgnoresTargetsOutsideIt) {
  con.Window(10, 3, 20, 23);
  con.GotoXY(11, 21);  // bottom right of the window
  EXPECT_EQ(screen.cursor_col(), 19);
  EXPECT_EQ(screen.cursor_row(), 22);
  for (auto [x, y] : {std::pair{0, 1}, {1, 0}, {12, 1}, {1, 22}}) {
    con.GotoXY(x, y);
    EXPECT_EQ(con.WhereX(), 11) << x << "," << y;
    EXPECT_EQ(con.WhereY(), 21) << x << "," << y;
  }
}

TEST_F(ConsoleTest, WritingWrapsAtTheWindowEdgeAndScrollsOnlyTheWindow) {
  con.GotoXY(1, 25);
  con.Write("bottom");
  con.Window(11, 3, 20, 5);
  con.TextBackground(1);
  // 30 characters for 3 rows of 10: the scroll drops the digits, leaving the capitals in the top
  // row, the small letters under them and an empty third row.
  con.Write("0123456789ABCDEFGHIJabcdefghij");
  // Filling the window's last cell wraps past its bottom: one scroll.
  EXPECT_EQ(row_text(screen, 2).substr(10, 10), "ABCDEFGHIJ");
  EXPECT_EQ(row_text(screen, 3).substr(10, 10), "abcdefghij");
  EXPECT_EQ(row_text(screen, 4).substr(10, 10), std::string(10, ' '));
  EXPECT_EQ(screen.cell(4, 10).attr, 0x17);  // the new line is in the text attribute
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(con.WhereY(), 3);
  // Outside the window nothing moved.
  EXPECT_EQ(trimmed(row_text(screen, 1)), "");
  EXPECT_EQ(screen.cell(2, 9), (Cell{' ', 0x07}));
  EXPECT_EQ(trimmed(row_text(screen, 24)), "bottom");
}

TEST_F(ConsoleTest, TheBottomRightCellOfTheScreenScrollsTheScreen) {
  con.GotoXY(1, 1);
  con.Write("top line");
  con.GotoXY(80, 25);
  con.Write('X');
  // Written on row 25, found on row 24 (index 23): the wrap after the last cell scrolled it up at
  // once.
  EXPECT_EQ(row_text(screen, 23).back(), 'X');
  EXPECT_EQ(trimmed(row_text(screen, 24)), "");
  EXPECT_EQ(trimmed(row_text(screen, 0)), "");  // "top line" scrolled away
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(con.WhereY(), 25);
}

TEST_F(ConsoleTest, ControlCharactersAct) {
  con.Window(1, 1, 80, 3);
  con.Write("ab\rX");  // CR: back to column 1
  EXPECT_EQ(trimmed(row_text(screen, 0)), "Xb");
  con.Write("\n");  // LF: next row, same column
  EXPECT_EQ(con.WhereX(), 2);
  EXPECT_EQ(con.WhereY(), 2);
  con.Write("\b\b\b");  // BS stops at column 1 and erases nothing
  EXPECT_EQ(con.WhereX(), 1);
  con.Write("\n\n\n");  // LF past the bottom scrolls
  EXPECT_EQ(con.WhereY(), 3);
  EXPECT_EQ(trimmed(row_text(screen, 0)), "");
  con.Write("\x1B\x07\x0C");  // ESC and FF are glyphs, BEL beeps
  EXPECT_EQ(row_text(screen, 2).substr(0, 2), "\x1B\x0C");
  ASSERT_EQ(machine.speaker().events().size(), 1u);
  EXPECT_EQ(machine.speaker().events()[0].action, platform::SpeakerAction::kBeep);
  con.WriteLn("line");
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(con.WhereY(), 3);
}

// A foreground above 15 sets the blink bit 80h, and a background keeps its low three bits. For 23
// on 9: 23 is 16 + 7, 9 becomes 1, so the attribute is 80h + 10h + 7 = 97h.
TEST_F(ConsoleTest, TextColorAndBackgroundSetTheirBits) {
  // clang-format off
  struct { int fg; int bg; std::uint8_t attr; } cases[] = {
      {7,  0, 0x07}, {15, 1, 0x1F}, {16, 0, 0x80}, {31, 4, 0xCF},
      {23, 9, 0x97}, {12, 7, 0x7C}, {0x8E, 0, 0x8E},
  };
  // clang-format on
  for (const auto& c : cases) {
    con.SetTextAttr(0x00);
    con.TextBackground(c.bg);
    con.TextColor(c.fg);
    EXPECT_EQ(con.TextAttr(), c.attr) << c.fg << " on " << c.bg;
  }
  con.TextColor(20);  // blink on ...
  con.TextColor(4);   // ... and off again with a plain colour
  EXPECT_EQ(con.TextAttr() & 0x80, 0);
  con.Write('x');
  EXPECT_EQ(screen.cell(0, 0), (Cell{'x', con.TextAttr()}));
}

TEST_F(ConsoleTest, ClrScrAndClrEolUseTheWindowAndTheTextAttribute) {
  for (int y = 1; y <= 25; ++y) {
    con.GotoXY(1, y);
    // 79 and not 80: a full row 25 would wrap and scroll the picture.
    con.Write(std::string(79, '#'));
  }
  con.Window(5, 2, 10, 4);
  con.TextBackground(2);
  con.GotoXY(3, 2);
  con.ClrEol();
  // Window column 3 is screen column 5 + 2 = 7, so columns 7 to 10 are cleared and 11 on, outside
  // the window, stay.
  EXPECT_EQ(row_text(screen, 2).substr(0, 12), "######    ##");
  EXPECT_EQ(screen.cell(2, 6).attr, 0x27);
  EXPECT_EQ(con.WhereX(), 3);  // the cursor stays
  con.ClrScr();
  EXPECT_EQ(row_text(screen, 1).substr(0, 12), "####      ##");
  EXPECT_EQ(row_text(screen, 3).substr(0, 12), "####      ##");
  EXPECT_EQ(row_text(screen, 4).substr(0, 12), "############");
  EXPECT_EQ(screen.cell(1, 4).attr, 0x27);
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(con.WhereY(), 1);
}

TEST_F(ConsoleTest, TextModeClearsAllAndResetsWindowAndAttribute) {
  auto* colour = screen.video_memory(TextScreen::kColourSegment);
  auto* mono = screen.video_memory(TextScreen::kMonoSegment);
  ASSERT_NE(colour, nullptr);
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(screen.video_memory(0xA000), nullptr);

  con.Write("colour");
  con.TextMode(VideoMode::kCO80, true);
  EXPECT_EQ(screen.rows(), 50);
  EXPECT_EQ(con.window(), (platform::WindowRect{1, 1, 80, 50}));
  EXPECT_EQ(trimmed(row_text(screen, 0)), "");
  con.Window(1, 3, 80, 50);  // fits now
  con.TextColor(14);
  con.GotoXY(1, 48);
  con.Write('z');
  // Window row 48 under a top of 3 is screen row 50, index 49. Each cell takes two bytes,
  // character first and attribute after it, hence the factor 2.
  EXPECT_EQ(colour[(49 * 80) * 2], 'z');

  con.TextMode(VideoMode::kMono);
  EXPECT_EQ(screen.rows(), 25);
  EXPECT_TRUE(screen.monochrome());
  EXPECT_EQ(screen.active_segment(), TextScreen::kMonoSegment);
  EXPECT_EQ(con.window(), (platform::WindowRect{1, 1, 80, 25}));
  EXPECT_EQ(con.TextAttr(), 0x07);
  con.Write("mono");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mono), 8), "m\x07o\x07n\x07o\x07");
  EXPECT_EQ(colour[(49 * 80) * 2], 'z');  // the colour memory is not the shown screen now
  // Bytes put into video memory directly are what the screen shows.
  mono[2 * 80 * 2] = 'Q';
  mono[2 * 80 * 2 + 1] = 0x70;
  EXPECT_EQ(screen.cell(2, 0), (Cell{'Q', 0x70}));

  // Monochrome goes with the mode, not with the memory: BW80 shows the colour segment, kMono the
  // mono one.
  con.TextMode(VideoMode::kBW80);
  EXPECT_TRUE(screen.monochrome());
  EXPECT_EQ(screen.active_segment(), TextScreen::kColourSegment);
}

// A line is copied when it begins with FEh and a blank, or is a runtime error message; FEh comes
// out as U+25A0. The text is gathered over several writes until the line ends or the cursor is
// moved, so a backspace can still correct it.
TEST_F(ConsoleTest, NoticeLinesAreMirroredOnStandardErrorWhenHeadless) {
  con.WriteLn("plain line");
  con.WriteLn("\xFE Closing Comport.");
  con.Write("\xFE BBS closed ");
  con.Write("with error: 100");
  con.Write("\n\r");  // a line end in the other order is a line end too
  con.WriteLn("Runtime error 100 reading C:\\BBS\\USERS.DAT.");
  con.WriteLn("\xFEno blank after the square");
  con.Write("\xFE typed wrongg\b");
  con.WriteLn();
  con.GotoXY(1, 20);
  con.Write("\xFE cut by a cursor move");
  con.GotoXY(30, 20);
  con.Write("tail");
  con.end_notice_line();
  EXPECT_EQ(errors.str(),
            "\u25A0 Closing Comport.\n"
            "\u25A0 BBS closed with error: 100\n"
            "Runtime error 100 reading C:\\BBS\\USERS.DAT.\n"
            "\u25A0 typed wrong\n"
            "\u25A0 cut by a cursor move\n");
}

// A null mirror turns the copy off, although the machine was set up with a stream.
TEST_F(ConsoleTest, NoticeLinesStayOffStandardErrorWithoutAMirror) {
  con.set_notice_mirror(nullptr);
  con.WriteLn("\xFE quiet");
  EXPECT_EQ(errors.str(), "");
}

TEST_F(ConsoleTest, ReadLnEchoesEditsAndEndsAtEnter) {
  auto& kb = machine.keyboard();
  for (char c : std::string("abX")) kb.push_key({static_cast<std::uint8_t>(c), 0});
  kb.push_key({0x08, 0x0E});     // BS takes back the X
  kb.push_key({0, 0x48});        // Up: ignored, scan code and all
  kb.push_key({0x1B, 0x01});     // Esc: ignored
  kb.push_key({'c', 0});
  kb.push_key({0x0D, 0x1C});
  kb.push_key({'n', 0});         // stays for the next reader
  con.GotoXY(1, 5);
  EXPECT_EQ(con.ReadLn(kb).str(), "abc");
  EXPECT_EQ(trimmed(row_text(screen, 4)), "abc");
  EXPECT_EQ(con.WhereY(), 6);
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(kb.buffered(), 1u);
}

TEST_F(ConsoleTest, ReadLnTakesAtMost255Characters) {
  auto& kb = machine.keyboard();
  for (int i = 0; i < 300; ++i) kb.push_key({static_cast<std::uint8_t>('a' + i % 26), 0});
  kb.push_key({0x08, 0x0E});
  kb.push_key({'!', 0});
  kb.push_key({0x0D, 0x1C});
  // Keys past the 255th are dropped, not held back: the backspace removes the character at index
  // 254 and ! takes its place, while index 253 keeps its letter, 'a' + 19 = 't'.
  const auto line = con.ReadLn(kb);
  ASSERT_EQ(line.size(), 255u);
  EXPECT_EQ(line[253], static_cast<char>('a' + 253 % 26));
  EXPECT_EQ(line.back(), '!');  // the backspace freed the last place
}

}  // namespace
