// The output routines on a local node: the local screen, the capture file,
// line counting and the more prompt.
#include "doorkit/output.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "common/kit_fixture.h"
#include "common/temp_files.h"
#include "doorkit/kit.h"
#include "platform/core/program_exit.h"
#include "platform/dos/text_file.h"

namespace {

using doorkit::MarkedText;
using kit_test::KitFixture;

const std::string E = "\x1b";

// A local node whose user is Bob, with the two prompts in place. Keys are queued before the call
// that waits for them, and the number left over tells how many prompts were answered.
class OutputTest : public ::testing::Test {
 protected:
  // The second string block starts with string 51, so strings 71 and 72 are its entries 20 and 21.
  OutputTest() {
    kit().drop.UserName = "Bob";
    // The string table's prompts, as the start-up would have loaded them.
    (*kit().blocks.StringBlocks[1])[71 - 51] = "@X0FPress a key";
    (*kit().blocks.StringBlocks[1])[72 - 51] = "@X0EMore?";
  }
  doorkit::Kit& kit() { return f.kit; }

  // Capturing takes both an open file and the CaptureOn flag. The flag is set last, so a failed
  // Rewrite leaves it as it was; the ASSERT returns from this helper, not from the test.
  void open_capture() {
    kit().CaptureFile = std::make_unique<platform::TextFile>(f.machine().dos());
    ASSERT_EQ(kit().CaptureFile->Rewrite(capture_path().string()), 0);
    kit().drop.CaptureOn = 1;
  }
  // Closing writes out what the file still buffers. It also ends the capture, so call this after
  // the last output.
  std::string capture() {
    kit().CaptureFile->Close();
    return test_common::read_file(capture_path());
  }
  std::filesystem::path capture_path() const { return root.path() / "ORVCAP.1"; }
  void type(std::string_view keys) {
    for (char c : keys) f.push_key(static_cast<std::uint8_t>(c));
  }
  std::size_t keys_left() { return f.machine().keyboard().buffered(); }

  // f is destroyed before root, so the kit's capture file is gone before its directory is removed.
  test_common::TempDir root;
  KitFixture f;
};

TEST_F(OutputTest, DoorWriteShowsTheExpandedTextInItsColours) {
  // X1E gives background 1 and foreground 14. The text is 6 characters long after @NAME@ becomes
  // Bob, which leaves the cursor in column 7.
  doorkit::DoorWrite(kit(), "@X1EHi @NAME@");
  EXPECT_EQ(f.row_trimmed(1), "Hi Bob");
  EXPECT_EQ(f.attr(1, 1), 0x1E);
  EXPECT_EQ(f.attr(6, 1), 0x1E);
  EXPECT_EQ(f.cursor_col(), 7);
  doorkit::DoorWriteLn(kit(), "!");
  EXPECT_EQ(f.row_trimmed(1), "Hi Bob!");
  EXPECT_EQ(f.cursor_row(), 2);
  EXPECT_EQ(f.cursor_col(), 1);
}

// A code acts before any text of its call is shown; the inner writes keep
// their own work areas, so the outer call's text survives them.
TEST_F(OutputTest, CodesReenterTheOutputBeforeTheTextIsShown) {
  // The cursor moves to column 10 of row 5 first, and then both parts of the text, xy and Hello,
  // are shown there in one run.
  doorkit::DoorWrite(kit(), "xy@GOTOXY:10,5@Hello");
  EXPECT_EQ(f.row_trimmed(1), "");
  EXPECT_EQ(f.row_trimmed(5), std::string(9, ' ') + "xyHello");

  type("k");
  // The literal is split because \x01B would be read as a single hex escape. The byte 01h is the
  // code for the key prompt.
  doorkit::DoorWriteLn(kit(),
                       "A\x01"
                       "B");  // the prompt is shown, answered and erased first
  EXPECT_EQ(keys_left(), 0u);
  EXPECT_EQ(f.row_trimmed(5), "AB") << "the erase went back to column 1 and blanked 78 columns";
}

// The prompt is shown behind "ab" on the same row. The erase takes the whole row, so text already
// standing there goes with it.
TEST_F(OutputTest, PressAnyKeyShowsString71WaitsAndErases78Columns) {
  type("k");
  doorkit::DoorWrite(kit(), "ab");
  doorkit::PressAnyKey(kit());
  EXPECT_EQ(keys_left(), 0u);
  EXPECT_EQ(f.row_trimmed(1), "");
  EXPECT_EQ(f.cursor_col(), 1);
}

TEST_F(OutputTest, EraseBackAlwaysMoves78Columns) {
  open_capture();
  doorkit::DoorWrite(kit(), "Hello");
  doorkit::EraseBack(kit(), 78);
  EXPECT_EQ(f.row_trimmed(1), "");
  EXPECT_EQ(f.cursor_col(), 1);
  EXPECT_EQ(f.cursor_row(), 1);
  // The first move stops at column 1 because just 5 characters were shown. The 78 blanks end short
  // of column 80, so the row does not wrap, and the second move returns to column 1.
  EXPECT_EQ(capture(), "Hello" + E + "[78D" + std::string(78, ' ') + E + "[78D");
}

// Each call makes a live pass for the screen and a quiet one for the capture file. The quiet one
// drops colour codes, cuts at 79 characters and expands the remaining codes without acting on
// @PAUSE@.
TEST_F(OutputTest, TheCaptureFileGetsTheStrippedCutCopyWithOtherCodesExpanded) {
  open_capture();
  // One key for the single @PAUSE@. A second prompt from the quiet pass would find no key waiting.
  type("k");
  doorkit::DoorWriteLn(kit(), "@X0F@X1EHello");
  // A colour code cut off at the end of the text is dropped as well.
  doorkit::DoorWriteLn(kit(), "Hi@X1");
  // 104 characters come in. The code goes first and the cut follows, so 79 letters are left and
  // not 75.
  doorkit::DoorWriteLn(kit(), "@X07" + std::string(100, 'a'));
  doorkit::DoorWriteLn(kit(), "@NAME@ @PAUSE@");
  doorkit::DoorWrite(kit(), "no line end");
  doorkit::DoorWriteLn(kit(), std::string(90, 'b'));  // no code in it, cut all the same
  doorkit::DoorWrite(kit(), std::string(255, 'c'));
  // The prompt of the live pass is written (and erased) before the copy of its line.
  const std::string prompt = "Press a key " + E + "[78D" + std::string(78, ' ') + E + "[78D";
  // The pieces without a line end join up: "no line end" and the 79 letters b are one line of the
  // file.
  EXPECT_EQ(capture(), "Hello\r\nHi\r\n" + std::string(79, 'a') + "\r\n" + prompt +
                           "Bob @PAUSE@\r\nno line end" + std::string(79, 'b') + "\r\n" +
                           std::string(79, 'c'));
  EXPECT_EQ(keys_left(), 0u) << "the live pass prompted once, the quiet pass not at all";
  EXPECT_EQ(f.row_trimmed(1), "Hello");
  EXPECT_EQ(f.attr(1, 1), 0x1E);
  // 100 letters wrap at column 80, so 80 stand in row 3 and 20 in row 4.
  EXPECT_EQ(f.row_trimmed(3), std::string(80, 'a')) << "the screen gets the whole text";
  EXPECT_EQ(f.row_trimmed(4), std::string(20, 'a'));
}

TEST_F(OutputTest, TwoPiecesAreTwoCaptureLinesButOneLineOnTheScreen) {
  // 13 names of 30 characters make 390, more than the 255 one string can hold. Eight names (240)
  // fit in the first piece and five (150) go into the second.
  kit().drop.UserName = std::string(30, 'N');
  std::string names;
  for (int i = 0; i < 13; ++i) names += "@NAME@";  // 78 characters: nothing is cut
  open_capture();
  doorkit::DoorWriteLn(kit(), names);
  EXPECT_EQ(capture(), std::string(240, 'N') + "\r\n" + std::string(150, 'N') + "\r\n");
  // On the screen the pieces join: 390 is four full rows of 80 and 70 characters in the fifth.
  EXPECT_EQ(f.row_trimmed(5), std::string(70, 'N'));
  EXPECT_EQ(f.cursor_row(), 6);
  // The count starts at 1 and the call adds one, whatever the number of pieces or screen rows.
  EXPECT_EQ(kit().session().LineCount, 2);
}

TEST_F(OutputTest, TheCaptureCopyKeepsUserTextInert) {
  open_capture();
  MarkedText row("@X0E");
  // Text added as the user's own is not expanded: @NAME@ stays as typed and does not become Bob.
  // Its colour code is still taken out of what is shown.
  row.append_user("@NAME@@X1F!");
  doorkit::DoorWriteLn(kit(), row);
  EXPECT_EQ(capture(), "@NAME@!\r\n");
  EXPECT_EQ(f.row_trimmed(1), "@NAME@!");
}

// A capture file open only for reading refuses every write (105): what the
// screen shows when that error ends the program tells the order of targets.
TEST_F(OutputTest, DoorWriteShowsBeforeCapturingAndRawWriteCapturesFirst) {
  { std::ofstream(capture_path()) << "old"; }
  kit().CaptureFile = std::make_unique<platform::TextFile>(f.machine().dos());
  // Reset opens for reading, where the other tests use Rewrite.
  ASSERT_EQ(kit().CaptureFile->Reset(capture_path().string()), 0);
  kit().drop.CaptureOn = 1;
  // A try block and not EXPECT_THROW, because the error code is checked too.
  try {
    doorkit::DoorWrite(kit(), "Door");
    ADD_FAILURE() << "no error raised";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.code, 105);
  }
  // The text is on the screen although the capture failed, so DoorWrite shows first.
  EXPECT_EQ(f.row_trimmed(1), "Door");
  EXPECT_THROW(doorkit::RawWrite(kit(), "Raw"), platform::RuntimeError);
  // "Raw" did not reach the screen, so RawWrite had not got past the capture file.
  EXPECT_EQ(f.row_trimmed(1), "Door");
  kit().CaptureFile.reset();
  EXPECT_THROW(doorkit::DoorWriteLn(kit(), "x"), platform::RuntimeError) << "capture on, no file";
}

TEST_F(OutputTest, RawWriteShowsTheTextWithoutInterpretingIt) {
  open_capture();
  // ESC takes one cell like any letter, and neither the clear sequence nor the colour code acts.
  doorkit::RawWrite(kit(), E + "[2J@X1F");
  doorkit::RawWriteLn(kit(), "!");
  EXPECT_EQ(f.row_trimmed(1), E + "[2J@X1F!");
  EXPECT_EQ(f.cursor_row(), 2);
  EXPECT_EQ(capture(), E + "[2J@X1F!\r\n");
}

TEST_F(OutputTest, APageFullOfLinesAsksForMore) {
  kit().session().PauseOn = 1;
  kit().drop.ScreenLines = 3;
  type("\r\r\r");
  for (const char* line : {"1", "2", "3", "4", "5"}) doorkit::DoorWriteLn(kit(), line);
  EXPECT_EQ(keys_left(), 1u) << "two prompts: after line 2 and after line 4";
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(f.row_trimmed(r), std::to_string(r)) << "prompts erased";
  EXPECT_EQ(kit().session().LineCount, 2);
}

TEST_F(OutputTest, ShortPagesAskAfterEveryLineAndNoPagingNever) {
  // One line already brings the count to 2, which is enough for each of these page lengths. A
  // length of 0 does not turn paging off.
  for (std::uint8_t lines : {2, 1, 0}) {
    kit().session().PauseOn = 1;
    kit().drop.ScreenLines = lines;
    type("\r\r\r");
    for (int i = 0; i < 3; ++i) doorkit::DoorWriteLn(kit(), "x");
    EXPECT_EQ(keys_left(), 0u) << int{lines};
  }
  // ScreenLines is still 0 from the loop, so PauseOn alone keeps the 30 lines from prompting.
  kit().session().PauseOn = 0;
  type("\r");
  for (int i = 0; i < 30; ++i) doorkit::DoorWriteLn(kit(), "x");
  EXPECT_EQ(keys_left(), 1u);
}

TEST_F(OutputTest, TheMorePromptsAnswers) {
  // The keys typed and the two flags expected: "ns" turns further pausing off, "n" stops the
  // output, and any other answer here just goes on.
  struct Answer {
    const char* keys;
    std::uint8_t pause_on, stop_output;
  };
  // clang-format off
  const Answer answers[] = {
      {"ns\r",  0, 0},
      {"NS\r",  0, 0},
      {"nsx\r", 0, 0},  // only two characters are taken
      {"n\r",   1, 1},
      {"y\r",   1, 0},
      {"\r",    1, 0},
  };
  // clang-format on
  for (const Answer& a : answers) {
    // Both flags are set again for each answer, since the one before may have changed them.
    kit().session().PauseOn = 1;
    kit().session().StopOutput = 0;
    type(a.keys);
    doorkit::MorePrompt(kit());
    EXPECT_EQ(kit().session().PauseOn, a.pause_on) << a.keys;
    EXPECT_EQ(kit().session().StopOutput, a.stop_output) << a.keys;
    // The x of "nsx" is read from the keyboard too, though it does not enter the answer.
    EXPECT_EQ(keys_left(), 0u);
    EXPECT_EQ(f.cursor_col(), 1) << "the prompt and the answer are erased";
  }
  EXPECT_EQ(f.row_trimmed(1), "");
}

TEST_F(OutputTest, RawWriteLnCountsButNeverPrompts) {
  kit().session().PauseOn = 1;
  kit().drop.ScreenLines = 3;
  type("\r");
  // The count goes from 1 to 6, past ScreenLines, without a prompt. The next DoorWriteLn compares
  // with "at least", so it still asks.
  for (int i = 0; i < 5; ++i) doorkit::RawWriteLn(kit(), "raw");
  EXPECT_EQ(keys_left(), 1u);
  EXPECT_EQ(kit().session().LineCount, 6);
  doorkit::DoorWriteLn(kit(), "door");  // 7 >= 3
  EXPECT_EQ(keys_left(), 0u);
}

TEST_F(OutputTest, StripColourCodes) {
  // Lower case @x counts as a colour code here, unlike in LocalCodeWrite, and an unfinished @X at
  // the end is removed.
  struct StripCase {
    std::string text, expected;
  };
  // clang-format off
  const StripCase cases[] = {
      {"@X0F@X1EHello",                "Hello"},
      {"Hi@X1",                        "Hi"},
      {"@x07a@X",                      "a"},
      {"@NAME@ @CLS@",                 "@NAME@ @CLS@"},  // only colour codes go
      {std::string(100, 'b'),          std::string(79, 'b')},
      {"@X07" + std::string(90, 'c'),  std::string(79, 'c')},
  };
  // clang-format on
  for (const StripCase& c : cases)
    EXPECT_EQ(doorkit::StripColourCodes(c.text).text.str(), c.expected) << c.text;

  // The user marks must move with their characters when codes drop out: c goes from position 10 to
  // 2 and keeps its mark, d goes from 11 to 3 and has none.
  MarkedText marked("@X0E");
  marked.append_user("ab@X1Fc").append("d");
  const MarkedText stripped = doorkit::StripColourCodes(marked);
  EXPECT_EQ(stripped.text.str(), "abcd");
  EXPECT_TRUE(stripped.user_at(0) && stripped.user_at(2));
  EXPECT_FALSE(stripped.user_at(3));
}

TEST_F(OutputTest, LocalCodeWriteObeysUpperCaseCodesOnly) {
  struct CodeCase {
    std::string text, shown;
    std::uint8_t attr;  // of the first character shown
  };
  // clang-format off
  const CodeCase cases[] = {
      {"@X07a@b",   "a@b",    0x07},
      {"@X1Fab",    "ab",     0x1F},
      {"@Xzzq",     "q",      0x73},  // other digits: background 7, foreground 3
      {"@XF0q",     "q",      0x70},  // only the low three bits of the background
      {"@X1",       "",       0x00},
      {"@x1Fq",     "@x1Fq",  0x07},  // lower case: no code
  };
  // clang-format on
  for (const CodeCase& c : cases) {
    // Each case starts on a clear screen in 07h, so 07h for "@x1Fq" means that the colour was left
    // alone.
    kit().machine.console().ClrScr();
    kit().machine.console().SetTextAttr(0x07);
    doorkit::LocalCodeWrite(kit(), c.text);
    EXPECT_EQ(f.row_trimmed(1), c.shown) << c.text;
    // With nothing shown there is no cell to compare, so the 0x00 in that row of the table is not
    // used.
    if (!c.shown.empty()) {
      EXPECT_EQ(f.attr(1, 1), c.attr) << c.text;
    }
  }
  kit().machine.console().ClrScr();
  doorkit::LocalCodeWrite(kit(), "@X07" + std::string(300, 'a'));  // 254 characters handled
  // The 250 letters fill rows 1 to 3 and 10 cells of row 4.
  EXPECT_EQ(f.row_trimmed(3), std::string(80, 'a'));
  EXPECT_EQ(f.row_trimmed(4), std::string(10, 'a')) << "4 + 250";
  // @CLS@ acts here in the order of the text: xy is shown and wiped, and z then starts at home.
  doorkit::LocalCodeWrite(kit(), "@X07xy@CLS@z");
  EXPECT_EQ(f.row_trimmed(1), "z");
  EXPECT_EQ(f.row_trimmed(4), "");
}

TEST_F(OutputTest, CursorHelpersGoThroughTheLocalTerminal) {
  // The column comes first here, the reverse of the row;column order in the ANSI sequence.
  doorkit::CursorGoto(kit(), 10, 5);
  EXPECT_EQ(f.cursor_col(), 10);
  EXPECT_EQ(f.cursor_row(), 5);
  doorkit::CursorLeft(kit(), 3);
  EXPECT_EQ(f.cursor_col(), 7);
}

// The window must be opened to full height to reach the top rows and then set again by the flag,
// while the text below and the current colour stay as they are.
TEST_F(OutputTest, ClearStatusLinesBlanksTheTopTwoRows) {
  for (std::uint8_t bar_on : {0, 1}) {
    platform::CrtConsole& con = kit().machine.console();
    // The full window lets the test write into rows 1 and 2. Setting a window also puts the cursor
    // at its top left, so the second round starts in row 1 again.
    con.Window(1, 1, 80, 25);
    con.Write("status one\r\nstatus two\r\ntext");
    con.Window(1, 3, 80, 25);
    // A colour other than the default shows whether the caller's attribute is put back.
    con.SetTextAttr(0x1E);
    kit().drop.StatusBarOn = bar_on;
    doorkit::ClearStatusLines(kit());
    EXPECT_EQ(f.row_trimmed(1), "");
    EXPECT_EQ(f.row_trimmed(2), "");
    // Column 80 shows that the blanking covers the whole width, in black on black.
    EXPECT_EQ(f.attr(80, 2), 0x00);
    EXPECT_EQ(f.row_trimmed(3), "text");
    EXPECT_EQ(con.TextAttr(), 0x1E);
    // With the bar on the window starts below it at row 3; with the bar off it takes in all 25
    // rows.
    EXPECT_EQ(con.window(), (platform::WindowRect{1, bar_on ? 3 : 1, 80, 25}));
  }
}

}  // namespace
