// The local ANSI terminal as byte scripts: bytes in, cursor and cells out.
// The fixture's node: status bar off, 25 local rows, a caller with 24 lines.
#include "doorkit/local_ansi.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/kit_fixture.h"
#include "doorkit/kit.h"

namespace {

using kit_test::KitFixture;

// Hands over one byte per call. The part of a sequence gathered so far is kept in f.kit.ansi, so a
// test may split a sequence between two calls.
void feed(KitFixture& f, std::string_view bytes) {
  for (char c : bytes) doorkit::LocalAnsiWrite(f.kit, c);
}

// A cell to check, in screen coordinates counted from 1. Fields left out stand for a blank in 07h,
// so {10, 5, '\033'} also demands that the cell has attribute 07h.
struct CellCheck {
  int col = 1;
  int row = 1;
  char ch = ' ';
  std::uint8_t attr = 0x07;
};

// One case: bytes fed to a new node and the state they must leave. With an empty cells list the
// cursor and the silent speaker are all that is checked. bytes is a std::string because some cases
// append a run of repeated digits.
struct Script {
  const char* name;
  std::string bytes;
  int col;  // cursor afterwards, screen coordinates
  int row;
  std::vector<CellCheck> cells;
};
// googletest finds this by argument-dependent lookup when it prints a parameter. The name keeps
// raw control characters out of the test log.
void PrintTo(const Script& s, std::ostream* os) {
  *os << s.name;
}

// ESC as "\033": a hex escape would swallow a following letter A-F.
// clang-format off
const Script kScripts[] = {
    {"SgrWithoutParametersResets",     "\033[1;31mA\033[mB",          3,  1, {{1, 1, 'A', 0x0C}, {2, 1, 'B', 0x07}}},
    {"SgrWithOnlyASeparatorKeepsAll",  "\033[1;31mA\033[;mB",         3,  1, {{2, 1, 'B', 0x0C}}},
    {"BlinkThenEmptyResetThenReverse", "\033[5;;7mX",                 2,  1, {{1, 1, 'X', 0x70}}},
    {"ColourMapForeAndBackground",     "\033[34;43mA",                2,  1, {{1, 1, 'A', 0x61}}},
    {"BoldAndBlinkOnGreen",            "\033[1;5;32mA",               2,  1, {{1, 1, 'A', 0x8A}}},
    {"ReverseSwapsTheColours",         "\033[7mA",                    2,  1, {{1, 1, 'A', 0x70}}},
    // Characterization: the bold bit is merged before the second exchange,
    // so it lands in the stored background and the letter shows 07h.
    {"ReverseThenBoldExchangesBack",   "\033[7mA\033[1mB",            3,  1, {{1, 1, 'A', 0x70}, {2, 1, 'B', 0x07}}},
    {"CursorUpByZeroStays",            "\033[5;10H\033[0A",          10,  5, {}},
    {"CursorUpDefaultsToOne",          "\033[5;10H\033[A",           10,  4, {}},
    {"CursorUpStopsAtRowOne",          "\033[3;5H\033[10A",           5,  1, {}},
    {"CursorDownStopsAtLocalRows",     "\033[20;1H\033[10B",          1, 25, {}},
    {"CursorForwardStopsAtColumn80",   "\033[1;75H\033[10C",         80,  1, {}},
    {"CursorBackStopsAtColumnOne",     "\033[1;5H\033[10D",           1,  1, {}},
    {"EraseDisplayWithoutParameter",   "\033[5;10HX\033[J",          11,  5, {{10, 5, 'X', 0x07}}},
    {"ThreeDigitParameterIsShown",     "\033[5;10H\033[123H",         1,  1, {{10, 5, '\033'}, {11, 5, '['}, {12, 5, '1'},
                                                                             {14, 5, '3'}, {15, 5, 'H'}, {16, 5, ' '}}},
    {"ThreeDigitAfterAnEmptyShowsFromIt", "\033[;123mX",             8,  1, {{1, 1, '\033'}, {2, 1, '['}, {3, 1, '1'},
                                                                             {6, 1, 'm'}, {7, 1, 'X'}}},
    {"ThreeDigitStopsTheParameters",   "\033[31;100;1mA",             10,  1, {{1, 1, '\033', 0x04}, {2, 1, '[', 0x04},
                                                                             {3, 1, '1', 0x04}, {8, 1, 'm', 0x04},
                                                                             {9, 1, 'A', 0x04}}},
    {"LeadingZeroKeepsTwoDigits",      "\033[01;031mA\033[05;31mB",  9,  1, {{1, 1, '\033', 0x0F}, {6, 1, 'm', 0x0F},
                                                                             {7, 1, 'A', 0x0F}, {8, 1, 'B', 0x8C}}},
    {"ColumnBeyond80IsIgnored",        "\033[5;10H\033[2;90H",       10,  5, {}},
    {"RowBeyondCallerScreenIgnored",   "\033[5;10H\033[25;1H",       10,  5, {}},
    {"EmptyRowMeansRowOne",            "\033[5;10H\033[;5H",          5,  1, {}},
    {"RestoreWithoutSaveStays",        "\033[5;10H\033[u",           10,  5, {}},
    {"RestoreWorksOnce",               "\033[5;10H\033[s\033[1;1H\033[uA\033[3;3H\033[u",
                                                                      3,  3, {{10, 5, 'A'}}},
    {"EscAndLetterShownLiterally",     "\033X",                       3,  1, {{1, 1, '\033'}, {2, 1, 'X'}}},
    {"SecondEscShowsBoth",             "\033\033Y",                   4,  1, {{1, 1, '\033'}, {2, 1, '\033'}, {3, 1, 'Y'}}},
    {"SecondBracketShowsAll",          "\033[[",                      4,  1, {{1, 1, '\033'}, {2, 1, '['}, {3, 1, '['}}},
    {"UnknownFinalShowsAll",           "\033[1x",                     5,  1, {{1, 1, '\033'}, {3, 1, '1'}, {4, 1, 'x'}}},
    {"FiftyCharactersAreHeld",         "\033[" + std::string(48, '1'), 1,  1, {{1, 1, ' '}}},
    {"FiftyFirstFlushesTheBuffer",     "\033[" + std::string(49, '1'), 52, 1, {{1, 1, '\033'}, {2, 1, '['},
                                                                             {51, 1, '1'}, {52, 1, ' '}}},
    {"TabAt78GoesToNextRow",           "\033[5;78H\t",                1,  6, {}},
    {"TabFromColumnOne",               "\t",                          8,  1, {}},
    {"TabFromATabStopMovesOn",         "\033[1;8H\t",                16,  1, {}},
    {"BackspaceAtColumnOneOfRow5",     "\033[4;80HZ\b",              80,  4, {{80, 4, ' '}}},
    {"BackspaceErasesTheLastLetter",   "AB\b",                        2,  1, {{1, 1, 'A'}, {2, 1, ' '}}},
    {"BackspaceAtHomeStays",           "\b",                          1,  1, {}},
    {"VerticalTabGoesHome",            "\033[5;10H\v",                1,  1, {}},
    {"BelIsDropped",                   "A\aB",                        3,  1, {{2, 1, 'B'}}},
    {"EraseLineInBlack",               "ABCDEF\033[1;3H\033[44m\033[K", 3, 1, {{2, 1, 'B'}, {3, 1, ' ', 0x07},
                                                                             {80, 1, ' ', 0x07}}},
    {"ScrolledInLineIsBlack",          "\033[24;1H\033[B\033[44mA\r\n", 1, 25, {{1, 24, 'A', 0x17}, {1, 25, ' ', 0x07}}},
    {"FormFeedClears",                 "ABC\f",                       1,  1, {{1, 1, ' '}}},
    {"EraseWholeDisplay",              "ABC\033[2J",                  1,  1, {{1, 1, ' '}}},
};
// clang-format on

class LocalAnsiScript : public ::testing::TestWithParam<Script> {};

// A new fixture for each script means that colours, a saved cursor position or a half-read
// sequence cannot leak from one row of the table into the next.
TEST_P(LocalAnsiScript, CursorAndCells) {
  const Script& s = GetParam();
  KitFixture f;
  // An attribute is 16 times the background plus the foreground, with 08h for bold and 80h for
  // blink. For ESC[34;43mA the ANSI blue 4 becomes 1 and the ANSI yellow 3 becomes 6, so A gets 6
  // * 16 + 1 = 61h.
  feed(f, s.bytes);
  EXPECT_EQ(f.cursor_col(), s.col);
  EXPECT_EQ(f.cursor_row(), s.row);
  // In ThreeDigitStopsTheParameters the 31 takes effect and drops out of the text. What remains,
  // ESC[100;1m, is shown in 04h in columns 1 to 8, and A follows in column 9 without the bold bit.
  for (const CellCheck& c : s.cells) {
    EXPECT_EQ(f.ch(c.col, c.row), c.ch) << "cell " << c.col << "," << c.row;
    EXPECT_EQ(f.attr(c.col, c.row), c.attr) << "cell " << c.col << "," << c.row;
  }
  // No sound on the local screen, whatever the script.
  EXPECT_TRUE(f.machine().speaker().events().empty());
}

// googletest appends the result to the test's name, so the names in the table must be unique and
// made of letters, digits and underscores.
std::string script_name(const ::testing::TestParamInfo<Script>& p) {
  return p.param.name;
}
INSTANTIATE_TEST_SUITE_P(Bytes, LocalAnsiScript, ::testing::ValuesIn(kScripts), script_name);

// Shows the stored colours behind the script ReverseThenBoldExchangesBack, where the cells alone
// give just 70h and then 07h.
TEST(LocalAnsi, ReverseMergeAccumulatesInTheStoredColours) {
  KitFixture f;
  feed(f, "\033[7mA");
  // The reverse code has exchanged the starting colours 7 on 0.
  EXPECT_EQ(f.kit.ansi.Foreground, 0);
  EXPECT_EQ(f.kit.ansi.Background, 7);
  feed(f, "\033[1mB");
  // Bold first turns the foreground 0 into 8, then the reverse still in force exchanges again: 7
  // in front, 8 behind. The 8 does not fit the three background bits, which is why B appears in
  // 07h.
  EXPECT_EQ(f.kit.ansi.Foreground, 7);
  EXPECT_EQ(f.kit.ansi.Background, 8);
  EXPECT_FALSE(f.kit.ansi.AttrPending);
}

// The sequence arrives in two calls, with a look at the buffer in between.
TEST(LocalAnsi, AnUnfinishedSequenceStaysInTheBufferUnshown) {
  KitFixture f;
  feed(f, "\033[12;3");
  // The buffer holds the sequence from the ESC on, not just its parameters, so that a sequence
  // that turns out to be unknown can be shown in full.
  EXPECT_EQ(f.kit.ansi.EscapeBuffer, "\033[12;3");
  EXPECT_EQ(f.row_trimmed(1), "");
  feed(f, "H");
  EXPECT_TRUE(f.kit.ansi.EscapeBuffer.empty());
  // The row comes first in the sequence: 12;3 is row 12, column 3.
  EXPECT_EQ(f.cursor_col(), 3);
  EXPECT_EQ(f.cursor_row(), 12);
}

// Forms 0 and 1 clear the whole screen too, then leave the window on the
// caller's rows and the cursor where it was.
TEST(LocalAnsi, EraseInDisplayFormsClearAllAndSetTheWindow) {
  // window is left, top, right, bottom; col and row are the cursor afterwards in screen
  // coordinates.
  struct Case {
    const char* bytes;
    platform::WindowRect window;
    int col, row;
  };
  // clang-format off
  const Case cases[] = {
      {"\033[5;10H\033[0J", {1, 1, 80, 24}, 10, 5},
      {"\033[5;10H\033[1J", {1, 1, 80, 24}, 10, 5},
      {"\033[5;10H\033[2J", {1, 1, 80, 25},  1, 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Each form changes the window, so every case needs its own fixture.
    KitFixture f;
    // Text in the first and the last of the caller's rows shows that the erase reaches both ends.
    // The cases then move to 5;10, a place that differs from home, so a kept cursor can be told
    // from a reset one.
    feed(f, "\033[24;1HBOTTOM\033[1;1HTOP");
    feed(f, c.bytes);
    EXPECT_EQ(f.row_trimmed(1), "") << c.bytes;
    EXPECT_EQ(f.row_trimmed(24), "") << c.bytes;
    // Forms 0 and 1 leave 24 rows, the caller's screen; form 2 leaves all 25 local rows.
    EXPECT_EQ(f.machine().console().window(), c.window) << c.bytes;
    EXPECT_EQ(f.cursor_col(), c.col) << c.bytes;
    EXPECT_EQ(f.cursor_row(), c.row) << c.bytes;
  }
}

TEST(LocalAnsi, FormFeedWithTheStatusBarOnRedrawsItAboveTheWindow) {
  KitFixture f;
  // The test sets the flag and draws nothing itself, so the two status rows checked below must
  // come from the form feed.
  f.kit.drop.StatusBarOn = 1;
  f.kit.drop.UserName = "Ada Caller";
  feed(f, "\033[10;10HHELLO\f");
  EXPECT_TRUE(f.row(1).starts_with(" User:Ada Caller "));
  EXPECT_TRUE(f.row(2).starts_with(" Location:"));
  EXPECT_EQ(f.row_trimmed(10), "");
  EXPECT_EQ(f.machine().console().window(), (platform::WindowRect{1, 3, 80, 25}));
  // Home is the window's first row. In screen coordinates that is row 3, below the two status
  // rows.
  EXPECT_EQ(f.cursor_col(), 1);
  EXPECT_EQ(f.cursor_row(), 3);
}

TEST(LocalAnsi, ColoursSurviveTheClear) {
  KitFixture f;
  // The colour is set before the form feed and the letter comes after it: 04h shows that the clear
  // did not go back to 07h.
  feed(f, "\033[31m\fA");
  EXPECT_EQ(f.attr(1, 1), 0x04);
}

}  // namespace
