/*
 * Checks the escape strings that bring a PC text screen to a terminal, either byte for byte or by
 * feeding them to a small terminal model and reading its cells. The renderer remembers what it has
 * sent: its first render() draws everything, later calls send differences, and farewell() makes
 * the next draw a full one again. Differences therefore make sense only to a model that received
 * the earlier output in order. The terminal size passed to render() selects the bare screen, the
 * screen with a border frame, or a message that the terminal is too small.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/host/console/tty_screen_renderer.h"
#include "support/cp437.h"
#include "tests/platform/host/console/fake_screen.h"
#include "tests/platform/host/console/mini_vt.h"

using platform::TerminalSize;
using platform::TtyScreenRenderer;
using terminal_test::FakeScreen;
using terminal_test::MiniVt;

namespace {

constexpr TerminalSize kExact{80, 25};
// The frame takes columns 80 and 81 and row 25, counted from 0, so this size holds the 80 x 25
// screen and its frame with nothing to spare.
constexpr TerminalSize kRoomy{82, 26};

// The escape sequence counts from 1 while the screen counts from 0, so cell (2, 5) is addressed as
// cup(3, 6).
std::string cup(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

TEST(TtyScreenRenderer, FirstDrawClearsAndDrawsEveryCellThenPlacesTheCursor) {
  FakeScreen screen;
  screen.cursor_row_ = 4;
  screen.cursor_col_ = 9;
  TtyScreenRenderer r;
  // Attributes are reset before the clear because many terminals erase with the current background
  // colour. The last sequence sets grey on black, the colours of an untouched cell, and serves all
  // 25 rows without being repeated.
  std::string expected = "\x1b[0m\x1b[H\x1b[2J\x1b[0;37;40m";
  for (int row = 0; row < 25; ++row) {
    if (row > 0) expected += cup(row + 1, 1);  // the last column leaves the cursor unsure
    expected += std::string(80, ' ');
  }
  expected += cup(5, 10) + "\x1b[?25h";
  EXPECT_EQ(r.render(screen, kExact), expected);
  EXPECT_EQ(r.render(screen, kExact), "") << "nothing changed, nothing sent";
}

TEST(TtyScreenRenderer, SendsOnlyTheChangedCells) {
  FakeScreen screen;
  TtyScreenRenderer r;
  r.render(screen, kExact);
  screen.put(2, 5, "AB", 0x1E);
  screen.put(2, 20, "C", 0x1E);
  screen.put(3, 0, "D", 0x07);
  screen.cursor_row_ = 3;
  screen.cursor_col_ = 1;
  // Three savings show here. "C" has the colours of "AB", so only its position is sent. "D" needs
  // both. After "D" the terminal's cursor already stands at row 3, column 1, where the screen
  // wants it, so no final move follows.
  EXPECT_EQ(r.render(screen, kExact),
            cup(3, 6) + "\x1b[0;93;44mAB" + cup(3, 21) + "C" + cup(4, 1) + "\x1b[0;37;40mD");
  // The cursor alone moves: one CUP; hidden: DECTCEM, shown again: both.
  screen.cursor_col_ = 50;
  EXPECT_EQ(r.render(screen, kExact), cup(4, 51));
  screen.cursor_visible_ = false;
  EXPECT_EQ(r.render(screen, kExact), "\x1b[?25l");
  screen.cursor_visible_ = true;
  screen.cursor_col_ = 0;
  // The move comes before the cursor is shown, so it does not appear at its old place first.
  EXPECT_EQ(r.render(screen, kExact), cup(4, 1) + "\x1b[?25h");
}

TEST(TtyScreenRenderer, MapsPcColoursBlinkAndMonochromeToSgr) {
  struct Case {
    // The PC and the terminal number red and blue the other way round. 0x1E has foreground 14,
    // which is 8 + 6: 6 becomes 3 and the bright range gives 93. Background 1 becomes 4, giving
    // 44.
    std::uint8_t attr;
    // This decides what bit 7 means. For 0x9C with blink on, the background is 1 and blinks
    // (44;5); with blink off it is 9, a bright background (104).
    bool blink;
    bool mono;
    const char* sgr;
  };
  // clang-format off
  const Case cases[] = {
      {0x1E, true,  false, "\x1b[0;93;44m"},     // yellow on blue
      {0x4F, true,  false, "\x1b[0;97;41m"},     // white on red
      {0x02, true,  false, "\x1b[0;32;40m"},     // green
      {0x03, true,  false, "\x1b[0;36;40m"},     // cyan
      {0x05, true,  false, "\x1b[0;35;40m"},     // magenta
      {0x06, true,  false, "\x1b[0;33;40m"},     // brown is dark yellow
      {0x08, true,  false, "\x1b[0;90;40m"},     // dark grey
      {0x09, true,  false, "\x1b[0;94;40m"},     // light blue
      {0x70, true,  false, "\x1b[0;30;47m"},
      {0x9C, true,  false, "\x1b[0;91;44;5m"},   // bit 7: blink
      {0x9C, false, false, "\x1b[0;91;104m"},    // bit 7: bright background
      {0xF0, false, false, "\x1b[0;30;107m"},
      {0x0F, true,  true,  "\x1b[0;97;40m"},     // monochrome: bright
      {0x01, true,  true,  "\x1b[0;37;40;4m"},   // underlined
      {0x70, true,  true,  "\x1b[0;30;47m"},     // reverse
      {0x00, true,  true,  "\x1b[0;30;40m"},     // invisible
      {0x1E, true,  true,  "\x1b[0;97;40m"},     // colours mean nothing there
      {0x87, true,  true,  "\x1b[0;37;40;5m"},
  };
  // clang-format on
  for (const auto& c : cases) {
    FakeScreen screen;
    screen.blink_ = c.blink;
    screen.mono_ = c.mono;
    screen.cursor_visible_ = false;
    TtyScreenRenderer r;
    // This draw gets the blank screen out of the way, so the next output holds only the "X". With
    // the cursor hidden, no cursor sequence trails it.
    r.render(screen, kExact);
    screen.put(0, 0, "X", c.attr);
    EXPECT_EQ(r.render(screen, kExact), cup(1, 1) + c.sgr + "X") << std::hex << int{c.attr};
  }
}

TEST(TtyScreenRenderer, ShowsCodePage437AsUnicodeGlyphs) {
  FakeScreen screen;
  // The length is given because the text contains a NUL, which would otherwise end it after four
  // characters. That NUL is expected to show as a blank.
  screen.put(0, 0, std::string("\xB0\xC4\xFE\x01\x00\xFF\x7F", 7), 0x07);
  TtyScreenRenderer r;
  MiniVt vt(80, 25);
  vt.feed(r.render(screen, kExact));
  EXPECT_EQ(vt.text(0, 0, 7), "░─■☺ \u00A0⌂");
}

TEST(TtyScreenRenderer, DrawsTheBorderFrameWithTheLockKeys) {
  FakeScreen screen;
  screen.border_ = 4;
  screen.flags_ = 0x40 | 0x10;  // Caps and Scroll Lock
  screen.put(24, 79, "Z", 0x1F);
  TtyScreenRenderer r;
  // The model is larger than the size given to render(), so anything drawn beyond the frame lands
  // in cells that can be checked.
  MiniVt vt(90, 30);
  vt.feed(r.render(screen, kRoomy));
  EXPECT_EQ(vt.at(24, 79).glyph, "Z");
  for (int row = 0; row < 26; ++row) {
    EXPECT_EQ(vt.at(row, 80).bg, 41) << row;
    EXPECT_EQ(vt.at(row, 81).bg, 41) << row;
    EXPECT_EQ(vt.at(row, 82), MiniVt::Cell{}) << "nothing beyond the frame";
  }
  for (int col = 0; col < 82; ++col) EXPECT_EQ(vt.at(25, col).bg, 41) << col;
  // Each lock key has its own place: CAPS starts at column 69, nine cells after 60. With Caps off,
  // its place must be blanked again and NUM still starts at column 64.
  EXPECT_EQ(vt.text(25, 60, 22), "         CAPS  SCROLL ");
  EXPECT_EQ(vt.at(25, 69).fg, 97);

  // A light border, Num Lock on and Caps off: the frame follows.
  screen.border_ = 0xFE;  // only the low four bits show: yellow
  screen.flags_ = 0x20;
  screen.changed();
  vt.feed(r.render(screen, kRoomy));
  EXPECT_EQ(vt.at(3, 81).bg, 103);
  EXPECT_EQ(vt.text(25, 60, 22), "    NUM               ");
  // The label colour follows the border: black on the light yellow frame, where the red one had
  // bright white.
  EXPECT_EQ(vt.at(25, 64).fg, 30);

  // One column short of the frame: the screen alone, nothing drawn beside it.
  TtyScreenRenderer narrow;
  MiniVt vt81(81, 26);
  vt81.feed(narrow.render(screen, {81, 26}));
  for (int row = 0; row < 26; ++row) EXPECT_EQ(vt81.at(row, 80), MiniVt::Cell{}) << row;
  EXPECT_EQ(vt81.at(25, 0), MiniVt::Cell{});
}

TEST(TtyScreenRenderer, VideoOffShowsABlankScreenAndNoCursor) {
  FakeScreen screen;
  screen.put(10, 10, "secret", 0x4E);
  TtyScreenRenderer r;
  MiniVt vt(80, 25);
  vt.feed(r.render(screen, kExact));
  screen.video_ = false;
  screen.changed();
  vt.feed(r.render(screen, kExact));
  // Blanking covers the colours too: the cell had a red background and must now be black. The
  // screen keeps its text, so turning video on has to send it again.
  EXPECT_EQ(vt.text(10, 10, 6), "      ");
  EXPECT_EQ(vt.at(10, 10).bg, 40);
  EXPECT_FALSE(vt.cursor_visible());
  screen.video_ = true;
  screen.changed();
  vt.feed(r.render(screen, kExact));
  EXPECT_EQ(vt.text(10, 10, 6), "secret");
  EXPECT_TRUE(vt.cursor_visible());
}

TEST(TtyScreenRenderer, ASmallTerminalGetsAMessageAndAFullDrawOnceLargeEnough) {
  FakeScreen screen;
  screen.put(0, 0, "hello", 0x07);
  TtyScreenRenderer r;
  const std::string message = r.render(screen, {79, 30});
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(message.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(message.find("needs a terminal of at least 80 x 25"), std::string::npos) << message;
  EXPECT_NE(message.find("This one is 79 x 30"), std::string::npos) << message;
  EXPECT_EQ(message.find("hello"), std::string::npos);
  screen.put(0, 0, "world", 0x07);
  EXPECT_EQ(r.render(screen, {79, 30}), "") << "the message is written once per size";
  EXPECT_NE(r.render(screen, {79, 20}).find("This one is 79 x 20"), std::string::npos);

  MiniVt vt(80, 25);
  // This model never saw the message. "world" can appear in it because the first draw after a
  // message is a full one.
  vt.feed(r.render(screen, kExact));
  EXPECT_EQ(vt.text(0, 0, 5), "world");

  // A 50-line screen does not fit 25 rows.
  screen.resize(50);
  EXPECT_NE(r.render(screen, kExact).find("at least 80 x 50"), std::string::npos);
}

TEST(TtyScreenRenderer, FarewellLeavesTheScreenAboveAFreshLine) {
  FakeScreen screen;
  screen.put(0, 0, "top", 0x1E);
  screen.cursor_visible_ = false;
  {
    TtyScreenRenderer r;
    EXPECT_EQ(r.farewell(screen), "\x1b[0m\x1b[?25h") << "nothing drawn: only modes reset";
  }
  {
    TtyScreenRenderer r;
    MiniVt vt(80, 25);
    vt.feed(r.render(screen, kExact));
    const std::string bye = r.farewell(screen);
    // The cursor goes to the last row before the line break, so the break scrolls a 25-row
    // terminal instead of writing over the picture.
    EXPECT_EQ(bye, "\x1b[0m\x1b[?25h" + cup(25, 1) + "\r\n");
    vt.feed(bye);
    EXPECT_TRUE(vt.cursor_visible());
    EXPECT_EQ(vt.scrolled(), 1) << "a 25-row terminal scrolls once to make room for the prompt";
    // After a farewell the next draw starts afresh.
    EXPECT_EQ(r.render(screen, kExact).rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  }
  {
    TtyScreenRenderer r;
    r.render(screen, {100, 40});
    // At 100 x 40 there is room for the frame, so the farewell starts from its row, the 26th, and
    // not from the 25th.
    EXPECT_EQ(r.farewell(screen), "\x1b[0m\x1b[?25h" + cup(26, 1) + "\r\n") << "below the frame";
  }
}

TEST(TtyScreenRenderer, ATooSmallTerminalKeepsItsMessageAndGetsTheLastScreenAsLines) {
  FakeScreen screen;
  screen.put(2, 0, "Your line (Q quits): hello", 0x0F);
  screen.put(4, 70, "last col", 0x07);
  screen.put(5, 3, std::string("\xC4\xC4 \x01"), 0x07);
  TtyScreenRenderer r;
  const std::string message = r.render(screen, {80, 24});
  ASSERT_NE(message.find("please enlarge it."), std::string::npos);
  EXPECT_EQ(r.render(screen, {80, 24}), "") << "the message stays as it is";
  const std::string bye = r.farewell(screen);
  EXPECT_EQ(bye.find("\x1b[2J"), std::string::npos) << "the message is not cleared";
  // The first two line breaks step away from the message. Rows 0 and 1 are empty and give two
  // more, and row 3 gives an empty line between the texts. Blanks on the left stay, so "last col"
  // keeps its 70, and rows 6 to 24 are left out.
  EXPECT_EQ(bye,
            "\x1b[0m\x1b[?25h\r\n\r\n"
            "\r\n"
            "\r\n"
            "Your line (Q quits): hello\r\n"
            "\r\n" +
                std::string(70, ' ') + "last col\r\n" +
                "   \u2500\u2500 \u263A\r\n")
      << "rows up to the last one written, blanks at the ends dropped, code page 437 as UTF-8";
}

// Whatever changes, drawing the differences must leave the terminal as a fresh
// full draw would.
TEST(TtyScreenRenderer, DifferencesAddUpToTheFullPicture) {
  // The fixed seed repeats the same rounds on every run of a build, so the round number in a
  // failure can be reached again.
  std::mt19937 rng(12345);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (const TerminalSize size : {kExact, kRoomy}) {
    FakeScreen screen;
    TtyScreenRenderer r;
    MiniVt vt(size.columns, size.rows);
    for (int round = 0; round < 200; ++round) {
      for (int n = pick(30); n > 0; --n)
        screen.put(pick(25), pick(80), std::string(1, static_cast<char>(pick(256))),
                   static_cast<std::uint8_t>(pick(256)));
      if (pick(8) == 0) screen.blink_ = !screen.blink_;
      if (pick(8) == 0) screen.border_ = static_cast<std::uint8_t>(pick(256));
      if (pick(8) == 0) screen.flags_ = static_cast<std::uint8_t>(pick(256));
      if (pick(16) == 0) screen.video_ = !screen.video_;
      if (pick(16) == 0) screen.mono_ = !screen.mono_;
      if (pick(4) == 0) screen.cursor_visible_ = !screen.cursor_visible_;
      screen.cursor_row_ = pick(25);
      screen.cursor_col_ = pick(80);
      vt.feed(r.render(screen, size));

      // The long-lived renderer and model carry their state through all 200 rounds, while this
      // pair starts empty each time. A cell the differences missed shows up as a mismatch in the
      // round where it happened.
      TtyScreenRenderer fresh;
      MiniVt expected(size.columns, size.rows);
      expected.feed(fresh.render(screen, size));
      ASSERT_TRUE(vt == expected) << "round " << round << " at " << size.columns << " columns";
      // The position counts only while the cursor shows; a hidden one may stay wherever the last
      // drawing left it.
      if (screen.cursor_visible_ && screen.video_) {
        EXPECT_EQ(vt.row(), screen.cursor_row_);
        EXPECT_EQ(vt.col(), screen.cursor_col_);
      }
    }
  }
}

}  // namespace
