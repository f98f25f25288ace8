// Text handed to the local terminal in pieces (the output routines' way, with
// runs of plain characters going to the console whole) must leave exactly
// what the same bytes leave one character at a time: every cell, the cursor,
// the window, the console's attribute, the terminal's state and the notice
// lines mirrored to standard error.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/kit_fixture.h"
#include "doorkit/kit.h"
#include "doorkit/local_ansi.h"
#include "tools/ansi_art.h"

namespace {

using kit_test::KitFixture;

// One byte stream and the state it starts from. The setup runs again on a new fixture for the
// reference and for each piece size, so it must give the same state every time.
struct Script {
  const char* name;
  std::string bytes;
  // May be left out; the test checks for an empty function before calling it.
  std::function<void(KitFixture&)> setup = {};  // before the bytes: window, colours, ...
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in Script's namespace. It
// prints the name instead of thousands of raw control bytes.
void PrintTo(const Script& s, std::ostream* os) {
  *os << s.name;
}

// The fields are set before the clear, so that the screen is cleared with the bar already switched
// on.
void bar_on(KitFixture& f) {
  f.kit.drop.StatusBarOn = 1;
  f.kit.drop.UserName = "Sysop Piece";
  doorkit::ClearLocalScreen(f.kit);
}

// ESC as "\033": a hex escape would swallow a following letter A-F.
const Script kScripts[] = {
    {"TextWrapsAtColumn80AndScrolls", "\033[24;70H" + std::string(200, 'x') + "\033[1;33mend"},
    {"NarrowWindowWrapsAtItsEdge", std::string(45, 'w') + "\r\n" + std::string(30, 'v'),
     [](KitFixture& f) { f.machine().console().Window(10, 5, 30, 8); }},
    {"CursorRightOfTheWindow", "abc",
     [](KitFixture& f) {
       // The cursor is set directly on the screen after the window is made, which puts it past the
       // window's right edge at column 40 before any text arrives.
       f.machine().console().Window(1, 1, 40, 25);
       f.machine().screen().set_cursor(3, 60);
     }},
    {"RenditionsMergeAtTheFirstCharacter",
     "\033[7mAB\033[1mCD\033[5;31;42mEF\033[mGH\033[0;7;1mIJ"},
    {"ControlsInsideARun", "ab\acd\be\tf\vgh\fij\r\nkl"},
    {"LiteralFlushesInsideARun", "a\033Xb\033\033c\033[[d\033[1xe\033[123Hf\033[" +
                                     std::string(49, '7') + "g\033[" + std::string(48, '1') +
                                     "mh\033[" + std::string(47, '2') + ";m"},
    {"ParameterFormsWhereTheyStand",
     "\033[5;;7mA\033[;1;;34mB\033[;123;5mC\033[12;345Hd\033[;;mE\033[01;031mF\033[9;9Hg"
     "\033[0;0fh\033[3A\033[;2Bi\033[s\033[1;1H\033[uj\033[2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17mk"
     "\033[;m\033[mL\033[7;1m\033[mM\033[0K\033[;Jn\033[00000m"},
    {"TheFiftyFirstCharacterFlushesAtOnce", "\033[" + std::string(49, '3')},
    {"SeparatorsAloneKeepTheRendition", "\033[1;31mA\033[;mB\033[;;44mC\033[;;mD\033[mE"},
    {"NoticeLinesAreMirroredTheSame",
     "\xFE Closing Comport.\r\nplain line of text\r\nRuntime error 100 reading X.\r\n"
     "\xFE typed wrongg\b\r\nRuntime errox\br 2 cut\r\n" +
         std::string(100, 'n') + "\r\n\xFE long " + std::string(300, 'L') + "\r\n\xFE cut " +
         std::string(5000, 'C') + "\r\n"},
    {"UnderTheStatusBar", "\033[2J" + std::string(300, 'q') + "\033[1;1Hhome", bar_on},
    {"AnsiArt", tools::ansi_art_stream(20000), bar_on},
};

// All that the two ways of writing must agree on. The defaulted comparison takes in every member,
// so a new field is compared without further work, but it must also be filled in outcome() or it
// will match by its default.
struct Outcome {
  std::vector<platform::Cell> cells;
  int cursor_row = 0;
  int cursor_col = 0;
  platform::WindowRect window;
  std::uint8_t attr = 0;
  std::string escape;
  int fg = 0, bg = 0, saved_row = 0, saved_col = 0;
  bool pending = false, bold = false, blink = false, reverse = false;
  std::string mirrored;
  bool operator==(const Outcome&) const = default;
};

// Copies the state out of a fixture, so that the reference can be kept while other fixtures run.
Outcome outcome(KitFixture& f) {
  Outcome o;
  platform::CrtConsole& con = f.machine().console();
  // Comes before the mirrored text is read, so that a notice line the script leaves open is ended
  // first, in the reference and in the pieces alike.
  con.end_notice_line();
  const platform::TextScreen& s = f.machine().screen();
  // Cells are stored row by row, 80 to a row; first_difference() turns an index back into a
  // position by the same width.
  for (int r = 0; r < s.rows(); ++r)
    for (int c = 0; c < 80; ++c) o.cells.push_back(s.cell(r, c));
  o.cursor_row = s.cursor_row();
  o.cursor_col = s.cursor_col();
  o.window = con.window();
  o.attr = con.TextAttr();
  const doorkit::LocalAnsiState& a = f.kit.ansi;
  // Shows whether both ways stopped at the same point of an unfinished escape sequence, which the
  // cells alone might not reveal.
  o.escape = a.EscapeBuffer.str();
  o.fg = a.Foreground;
  o.bg = a.Background;
  o.saved_row = a.SavedRow;
  o.saved_col = a.SavedCol;
  o.pending = a.AttrPending;
  o.bold = a.Bold;
  o.blink = a.Blink;
  o.reverse = a.Reverse;
  o.mirrored = f.errors();
  return o;
}

// The first row and column where two screens differ, for the failure message.
std::string first_difference(const Outcome& a, const Outcome& b) {
  // Index 165, for example, is reported as row 3, column 6: 165 / 80 is 2 and the remainder is 5,
  // each plus 1.
  for (std::size_t i = 0; i < a.cells.size() && i < b.cells.size(); ++i) {
    if (a.cells[i] != b.cells[i])
      return "cell row " + std::to_string(i / 80 + 1) + " col " + std::to_string(i % 80 + 1);
  }
  // This does not mean the outcomes are equal: the cursor, window, attribute, terminal state or
  // mirrored text may still differ.
  return "no cell differs";
}

class LocalAnsiPieces : public ::testing::TestWithParam<Script> {};

// The reference run uses the single-character overload, and each piece size is then compared with
// it on a new fixture, so nothing carries over from one size to the next.
TEST_P(LocalAnsiPieces, LeaveWhatSingleCharactersLeave) {
  const Script& s = GetParam();
  KitFixture one;
  if (s.setup) s.setup(one);
  for (char c : s.bytes) doorkit::LocalAnsiWrite(one.kit, c);
  const Outcome want = outcome(one);

  // Size 1 sets the string overload against the character one. Small sizes cut sequences in the
  // middle: "\033[24;70H" has 8 characters, so pieces of 7 leave the H to the next call, and the
  // terminal must remember the rest between calls.
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{80}, std::size_t{255}}) {
    KitFixture f;
    if (s.setup) s.setup(f);
    const std::string_view bytes = s.bytes;
    // The last piece may be short, as substr stops at the end: "abc" in pieces of 2 goes as "ab"
    // and "c".
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      doorkit::LocalAnsiWrite(f.kit, bytes.substr(at, piece));
    const Outcome got = outcome(f);
    // Compared inside EXPECT_TRUE so that a failure prints the first differing cell, the cursor
    // and the mirrored text rather than the whole screen; the remaining sizes still run.
    EXPECT_TRUE(got == want) << "pieces of " << piece << ": " << first_difference(got, want)
                             << "; cursor " << got.cursor_row << "," << got.cursor_col << " want "
                             << want.cursor_row << "," << want.cursor_col << "; mirrored:\n"
                             << got.mirrored << "want:\n"
                             << want.mirrored;
  }
}

// The name becomes part of the test's name, so each script needs a unique one made of letters,
// digits or underscores.
std::string script_name(const ::testing::TestParamInfo<Script>& p) {
  return p.param.name;
}
INSTANTIATE_TEST_SUITE_P(Bytes, LocalAnsiPieces, ::testing::ValuesIn(kScripts), script_name);

}  // namespace
