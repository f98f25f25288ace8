/*
 * Calls the text-mode video services, some through an int 10h register block and some directly,
 * and checks the effect on the machine's screen. BIOS, console, screen and BIOS data area belong
 * to one Machine and show the same state, so a test may change it through one and read it through
 * another. The fixture builds a new Machine for each test.
 */
#include "platform/pc/video_bios.h"

#include <gtest/gtest.h>

#include "platform/machine.h"

namespace {

using platform::BiosDataArea;
using platform::Cell;
using platform::Machine;
using platform::VideoBios;
using platform::VideoRegisters;

// Counts notifications, so a test can tell that a change was announced as well as stored.
struct CountingObserver : platform::ScreenObserver {
  int changes = 0;
  void screen_changed() override { ++changes; }
};

// The machine is declared first because the two references are initialised from it, in declaration
// order.
struct VideoBiosTest : ::testing::Test {
  Machine machine{Machine::TestSetup{}};
  VideoBios& bios = machine.video_bios();
  platform::TextScreen& screen = machine.screen();
};

TEST_F(VideoBiosTest, CursorShapeHidesAndShowsTheCursor) {
  VideoRegisters hide{.ax = 0x0100, .cx = VideoBios::kCursorHidden};
  bios.int10(hide);
  EXPECT_FALSE(screen.cursor_visible());
  VideoRegisters show{.ax = 0x0100, .cx = VideoBios::kCursorNormal};
  bios.int10(show);
  EXPECT_TRUE(screen.cursor_visible());
  // AH picks the service: 01h takes the shape from CX and 03h hands it back there, so CX returns
  // what the show call set.
  VideoRegisters get{.ax = 0x0300};
  bios.int10(get);
  EXPECT_EQ(get.cx, 0x0506);
}

TEST_F(VideoBiosTest, CursorPositionIsTheConsolesCursor) {
  VideoRegisters set{.ax = 0x0200, .bx = 0x0000, .dx = 0x0A05};  // row 10, column 5 (0-based)
  bios.int10(set);
  // The console counts from 1 and the BIOS from 0, so row 10, column 5 reads as Y 11, X 6.
  EXPECT_EQ(machine.console().WhereX(), 6);
  EXPECT_EQ(machine.console().WhereY(), 11);
  machine.console().GotoXY(40, 2);
  VideoRegisters get{.ax = 0x0300};
  bios.int10(get);
  // DH is the row and DL the column: GotoXY(40, 2) is row 1, column 39, which is 0127h.
  EXPECT_EQ(get.dx, 0x0127);
  // Another page, or a place off the screen, leaves the cursor alone.
  VideoRegisters page1{.ax = 0x0200, .bx = 0x0100, .dx = 0x0000};
  bios.int10(page1);
  // Rows run from 0 to 24, so 25 is the first one outside; the request is dropped, not clamped.
  bios.set_cursor_position({25, 0});
  EXPECT_EQ(bios.cursor_position(), (platform::CursorPosition{1, 39}));
}

TEST_F(VideoBiosTest, WriteCharAttrWritesAtTheCursorWithoutMovingIt) {
  machine.console().GotoXY(79, 1);
  // AL holds the character, BL the attribute, BH the page and CX the count.
  VideoRegisters one{.ax = 0x0941, .bx = 0x001E, .cx = 1};
  bios.int10(one);
  EXPECT_EQ(screen.cell(0, 78), (Cell{'A', 0x1E}));
  EXPECT_EQ(machine.console().WhereX(), 79);
  // A count runs on into the next row; at the end of the screen it stops.
  VideoRegisters four{.ax = 0x09B0, .bx = 0x0070, .cx = 4};
  bios.int10(four);
  for (auto [row, col] : {std::pair{0, 78}, {0, 79}, {1, 0}, {1, 1}})
    EXPECT_EQ(screen.cell(row, col), (Cell{0xB0, 0x70})) << row << "," << col;
  EXPECT_EQ(screen.cell(1, 2), (Cell{' ', 0x07}));
  bios.set_cursor_position({24, 78});
  // Only columns 78 and 79 are left on the last row, so 2 of the 1000 cells are written.
  bios.write_char_attr('Z', 0x4F, 1000);
  EXPECT_EQ(screen.cell(24, 79), (Cell{'Z', 0x4F}));
  EXPECT_EQ(screen.cell(0, 0), (Cell{' ', 0x07}));  // nothing wrapped round
  // BH is 1 here, so the X goes to another page and the Z under the cursor stays.
  VideoRegisters page1{.ax = 0x0958, .bx = 0x0107, .cx = 1};
  bios.int10(page1);
  EXPECT_EQ(screen.cell(24, 78).ch, 'Z');
}

// The steps build on each other, and each row lists the whole state expected after it: the border
// set to FFh must last through the video output steps.
TEST_F(VideoBiosTest, BlinkBorderAndVideoOutput) {
  CountingObserver observer;
  screen.set_observer(&observer);
  // clang-format off
  struct { std::uint16_t ax, bx; bool blink; std::uint8_t border; bool video; } steps[] = {
      {0x1003, 0x0000, false, 0x00, true },  // bright backgrounds
      {0x1003, 0x0001, true,  0x00, true },  // blinking
      {0x1001, 0xFF00, true,  0xFF, true },  // border colour in BH
      {0x1201, 0x0036, true,  0xFF, false},  // video output off
      {0x1201, 0x0010, true,  0xFF, false},  // another BL: not ours
      {0x1200, 0x0036, true,  0xFF, true },  // video output on
      {0x1001, 0x0400, true,  0x04, true },
  };
  // clang-format on
  for (const auto& s : steps) {
    VideoRegisters r{.ax = s.ax, .bx = s.bx};
    const int before = observer.changes;
    bios.int10(r);
    EXPECT_EQ(screen.blink_enabled(), s.blink) << std::hex << s.ax << " " << s.bx;
    EXPECT_EQ(screen.border(), s.border) << std::hex << s.ax << " " << s.bx;
    EXPECT_EQ(screen.video_on(), s.video) << std::hex << s.ax << " " << s.bx;
    if (s.bx != 0x0010) {
      EXPECT_GT(observer.changes, before);
    }
  }
  // The observer is a local while the screen lives in the fixture, so it is detached before it
  // goes out of scope.
  screen.set_observer(nullptr);
}

TEST_F(VideoBiosTest, KeyboardFlagBitsChangeAloneAndShowInTheView) {
  BiosDataArea& bda = machine.bios_data();
  bda.write(BiosDataArea::kKeyboardFlags, 0x8F);
  bda.write(BiosDataArea::kKeyboardFlags2, 0x5A);
  bda.set_bits(BiosDataArea::kKeyboardFlags, platform::kbd_flags::kCapsLock, true);
  bda.set_bits(BiosDataArea::kKeyboardFlags, platform::kbd_flags::kNumLock, true);
  // Caps Lock and Num Lock are 40h and 20h: 8Fh with both added is EFh.
  EXPECT_EQ(screen.keyboard_flags(), 0xEF);
  bda.set_bits(BiosDataArea::kKeyboardFlags, platform::kbd_flags::kCapsLock, false);
  bda.set_bits(BiosDataArea::kKeyboardFlags, platform::kbd_flags::kScrollLock, true);
  // Taking 40h away and adding Scroll Lock's 10h turns EFh into BFh.
  EXPECT_EQ(screen.keyboard_flags(), 0xBF);
  EXPECT_EQ(bda.read(BiosDataArea::kKeyboardFlags2), 0x5A);

  CountingObserver observer;
  screen.set_observer(&observer);
  bda.set_bits(BiosDataArea::kKeyboardFlags, platform::kbd_flags::kNumLock, false);
  EXPECT_EQ(observer.changes, 1);
  screen.set_observer(nullptr);
}

// All four settings are first moved off their normal values, so each check shows that the mode set
// restored it.
TEST_F(VideoBiosTest, AModeSetTurnsTheAdapterBackToNormal) {
  bios.set_cursor_shape(VideoBios::kCursorHidden);
  bios.select_blink(false);
  bios.set_border(0x0C);
  bios.set_video_output(false);
  machine.console().TextMode(platform::VideoMode::kCO80);
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_TRUE(screen.blink_enabled());
  EXPECT_EQ(screen.border(), 0);
  EXPECT_TRUE(screen.video_on());
}

}  // namespace
