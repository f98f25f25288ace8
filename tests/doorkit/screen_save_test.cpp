// The screen save and what is built on it: the copy out of video memory and
// back (its size, the monochrome segment, the heap block), the local file
// view (Alt-V) with its sysop-only prompt, and the switch between 25 and 50
// lines (Alt-M) with the screen and the cursor kept.
#include "doorkit/screen_save.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/kit_fixture.h"
#include "common/temp_files.h"
#include "doorkit/key_input.h"
#include "doorkit/kit.h"
#include "doorkit/local_ansi.h"
#include "doorkit/output.h"
#include "doorkit/records.h"
#include "doorkit/status_bar.h"
#include "doorkit/watchdog.h"
#include "platform/pc/pc_keys.h"
#include "platform/pc/text_screen.h"
#include "session_rig.h"

namespace {

using kit_test::KitFixture;
using platform::TextScreen;
using session_test::kUartNode;
using session_test::SessionRig;

// clang-format off
constexpr std::uint8_t kAltM = platform::scan::letter('M');
constexpr std::uint8_t kAltV = platform::scan::letter('V');
constexpr char kPrompt[] = "Enter local filename to view:";
// clang-format on

std::uint8_t* memory(KitFixture& f, std::uint16_t segment) {
  return f.machine().screen().video_memory(segment);
}

void fill_pattern(std::uint8_t* mem) {
  for (std::size_t i = 0; i < TextScreen::kVideoMemoryBytes; ++i)
    mem[i] = static_cast<std::uint8_t>(i * 7 + 1);
}

// How many bytes from the start hold the pattern again.
std::size_t pattern_bytes(const std::uint8_t* mem) {
  std::size_t n = 0;
  while (n < TextScreen::kVideoMemoryBytes && mem[n] == static_cast<std::uint8_t>(n * 7 + 1)) ++n;
  return n;
}

void set_lines(doorkit::BbsConfig& c, int rows) {
  c.Lines25 = rows == 25;
  c.Lines30 = rows == 30;
  c.Lines34 = rows == 34;
  c.Lines43 = rows == 43;
  c.Lines50 = rows == 50;
  c.Lines60 = rows == 60;
}

TEST(ScreenSave, CopiesTheFirstLineModesSizeAndNeverRestoresMoreThanItSaved) {
  struct Case {
    int saved_rows, restored_rows;  // the line mode at the save and at the restore; 0: none set
    std::size_t bytes;
  };
  // clang-format off
  const Case cases[] = {
      {25, 25, 4000}, {30, 30, 4800}, {34, 34, 5440}, {43, 43, 6880}, {50, 50, 8000},
      {60, 60, 9600},
      {25, 50, 4000},  // the mode grew since: only what was saved comes back
      {50, 25, 4000},  // it shrank: only the current mode's size
      {0,  0,  4000},  // no flag set: the rows the screen has
  };
  // clang-format on
  for (const Case& k : cases) {
    KitFixture f;
    std::uint8_t* mem = memory(f, TextScreen::kColourSegment);
    set_lines(f.kit.config, k.saved_rows);
    fill_pattern(mem);
    doorkit::SaveScreen(f.kit);
    std::fill_n(mem, TextScreen::kVideoMemoryBytes, 0xEE);
    set_lines(f.kit.config, k.restored_rows);
    doorkit::RestoreScreen(f.kit);
    EXPECT_EQ(pattern_bytes(mem), k.bytes) << k.saved_rows << " -> " << k.restored_rows;
    EXPECT_EQ(mem[k.bytes], 0xEE) << "nothing beyond";
  }
}

TEST(ScreenSave, AMonochromeDisplayIsSavedAndRestoredAtB000) {
  KitFixture f;
  f.kit.config.MonoDisplay = 1;
  doorkit::ResetTextMode(f.kit);
  std::uint8_t* mono = memory(f, TextScreen::kMonoSegment);
  std::uint8_t* colour = memory(f, TextScreen::kColourSegment);
  fill_pattern(mono);
  std::fill_n(colour, TextScreen::kVideoMemoryBytes, 0x11);
  doorkit::SaveScreen(f.kit);
  std::fill_n(mono, TextScreen::kVideoMemoryBytes, 0xEE);
  doorkit::RestoreScreen(f.kit);
  EXPECT_EQ(pattern_bytes(mono), 4000u);
  EXPECT_EQ(colour[0], 0x11) << "the colour memory is left alone";
  EXPECT_EQ(colour[3999], 0x11);
}

TEST(ScreenSave, TheCursorComesBackAndTheBufferIsOneHeapBlock) {
  KitFixture f;
  platform::CrtConsole& con = f.machine().console();
  const std::size_t free_before = f.kit.heap.free_bytes();
  con.GotoXY(12, 7);
  doorkit::SaveScreen(f.kit);
  EXPECT_EQ(free_before - f.kit.heap.free_bytes(), 10008u) << "10002 bytes in 8-byte granules";
  doorkit::SaveScreen(f.kit);  // a second save replaces the first
  EXPECT_EQ(free_before - f.kit.heap.free_bytes(), 10008u);
  con.GotoXY(1, 1);
  doorkit::RestoreScreen(f.kit);
  EXPECT_EQ(f.cursor_col(), 12);
  EXPECT_EQ(f.cursor_row(), 7);
  EXPECT_EQ(f.kit.heap.free_bytes(), free_before);
  EXPECT_EQ(f.kit.screen_save, nullptr);
  doorkit::RestoreScreen(f.kit);  // nothing saved: nothing happens
  EXPECT_EQ(f.kit.heap.free_bytes(), free_before);

  // The window moved since: a place outside it is ignored.
  con.GotoXY(5, 20);
  doorkit::SaveScreen(f.kit);
  con.Window(1, 3, 80, 12);
  doorkit::RestoreScreen(f.kit);
  EXPECT_EQ(f.cursor_row(), 3) << "left where the window put it";

  // A save still held when the door ends goes back with the blocks.
  doorkit::SaveScreen(f.kit);
  doorkit::FreeBlocks(f.kit);
  EXPECT_EQ(f.kit.screen_save, nullptr);
  doorkit::CreateBlocks(f.kit);
  EXPECT_EQ(f.kit.heap.free_bytes(), free_before);
}

// The screen's 25 top rows, glyphs and attributes.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> top_rows(platform::Machine& m) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> rows;
  for (int r = 0; r < 25; ++r) {
    std::string text;
    std::vector<std::uint8_t> attrs;
    for (int c = 0; c < 80; ++c) {
      text.push_back(static_cast<char>(m.screen().cell(r, c).ch));
      attrs.push_back(m.screen().cell(r, c).attr);
    }
    rows.emplace_back(text, attrs);
  }
  return rows;
}

TEST(ToggleScreenLines, AltMGoesTo50LinesAndBackWithTheScreenAndTheCursorKept) {
  SessionRig rig;
  rig.door([&] {
    doorkit::Kit& kit = rig.kit();
    platform::Machine& m = rig.machine();
    for (int i = 1; i <= 30; ++i) doorkit::DoorWriteLn(kit, "@X1Eline " + std::to_string(i));
    m.console().GotoXY(9, 6);
    doorkit::CheckTimeLeft(kit);  // the time left as of now, on the bar
    doorkit::DrawStatusBar(kit);
    const auto before = top_rows(m);
    const auto cursor = [&] { return std::pair(m.screen().cursor_col(), m.screen().cursor_row()); };
    const auto cursor_before = cursor();

    rig.push_key(0, kAltM);
    rig.push_key('k');
    EXPECT_EQ(doorkit::SysopGetKey(kit), 'k') << "Alt-M waits for the next key";
    EXPECT_EQ(m.screen().rows(), 50);
    EXPECT_EQ(kit.session().ScreenRows, 50);
    EXPECT_EQ(kit.config.Lines50, 1);
    EXPECT_EQ(kit.config.Lines25, 0);
    EXPECT_EQ(m.console().window(), (platform::WindowRect{1, 3, 80, 50}));
    EXPECT_EQ(top_rows(m), before) << "the old 25 rows on top, the status bar among them";
    for (int r = 26; r <= 50; ++r) EXPECT_EQ(rig.row(r), "") << r;
    EXPECT_EQ(cursor(), cursor_before);
    EXPECT_TRUE(m.screen().cursor_visible());

    // Output now scrolls at row 50, and the status bar follows the 50 rows.
    for (int i = 31; i <= 80; ++i) doorkit::DoorWriteLn(kit, "line " + std::to_string(i));
    EXPECT_EQ(rig.row(49), "line 80");
    EXPECT_EQ(rig.row(1).substr(0, 16), " User:Ada Caller");

    m.console().GotoXY(4, 20);
    const auto top_of_50 = top_rows(m);
    rig.push_key(0, kAltM);
    rig.push_key('k');
    EXPECT_EQ(doorkit::SysopGetKey(kit), 'k');
    EXPECT_EQ(m.screen().rows(), 25);
    EXPECT_EQ(kit.session().ScreenRows, 25);
    EXPECT_EQ(kit.config.Lines25, 1);
    EXPECT_EQ(kit.config.Lines50, 0);
    EXPECT_EQ(m.console().window(), (platform::WindowRect{1, 3, 80, 25}));
    EXPECT_EQ(top_rows(m), top_of_50) << "the top half of the 50-line screen";
    EXPECT_EQ(cursor(), std::pair(3, 21)) << "row 20 of the window, screen row 22";

    // Inside a chat Alt-M is no key of its own.
    rig.push_key(0, kAltM);
    EXPECT_EQ(doorkit::ChatGetKey(kit), 0);
    EXPECT_EQ(m.screen().rows(), 25);
  });
}

TEST(ToggleScreenLines, BackTo25LinesTheCursorKeepsItsRowOrMovesUpBy25) {
  struct Case {
    bool bar;
    int row;           // in the 50-line window
    int col, new_row;  // in the 25-line window
  };
  // clang-format off
  const Case cases[] = {
      {false, 30, 7, 5},
      {false, 25, 7, 25},
      {false, 26, 7, 1},
      {false, 50, 7, 25},
      {true,  23, 7, 23},
      {true,  30, 7, 5},
      {true,  48, 7, 23},
      // Rows 24 and 25 give no row of the new window: the cursor stays where
      // the window put it.
      {true,  24, 1, 1},
  };
  // clang-format on
  for (const Case& k : cases) {
    KitFixture f;
    doorkit::Kit& kit = f.kit;
    kit.drop.StatusBarOn = k.bar ? 1 : 0;
    platform::CrtConsole& con = f.machine().console();
    doorkit::ToggleScreenLines(kit);
    ASSERT_EQ(f.machine().screen().rows(), 50);
    con.GotoXY(7, k.row);
    doorkit::ToggleScreenLines(kit);
    ASSERT_EQ(f.machine().screen().rows(), 25);
    EXPECT_EQ(con.window(), (platform::WindowRect{1, k.bar ? 3 : 1, 80, 25}));
    EXPECT_EQ(con.WhereX(), k.col) << k.bar << " " << k.row;
    EXPECT_EQ(con.WhereY(), k.new_row) << k.bar << " " << k.row;
  }
}

TEST(ToggleScreenLines, AMonochromeDisplayKeepsItsRowsAtB000) {
  KitFixture f;
  f.kit.config.MonoDisplay = 1;
  doorkit::ResetTextMode(f.kit);
  std::uint8_t* colour = memory(f, TextScreen::kColourSegment);
  std::fill_n(colour, TextScreen::kVideoMemoryBytes, 0x11);
  f.machine().console().WriteLn("mono text");
  doorkit::ToggleScreenLines(f.kit);
  EXPECT_EQ(f.machine().screen().rows(), 50);
  EXPECT_EQ(f.machine().screen().active_segment(), TextScreen::kMonoSegment);
  EXPECT_EQ(f.row_trimmed(1), "mono text");
  EXPECT_EQ(colour[0], 0x11) << "the colour memory is left alone";
}

// A door on the UART node with the capture file on, strings 71, 73 and 74
// and a file to show.
class FileViewRig {
 public:
  FileViewRig()
      : rig(kUartNode, "CaptureOn = 1\nScreenLines = 24\n", {1999, 12, 31, 10, 0, 0, 0},
            "[text C:\\BBS\\SHOW.PCB]\n|@X0FThe shown file\n") {
    std::fstream strings(rig.host("C:\\BBS\\STRS1.1"),
                         std::ios::in | std::ios::out | std::ios::binary);
    for (const auto& [index, text] :
         {std::pair(71, "@X07Press a key"), std::pair(73, "@X0BThe sysop shows you a file"),
          std::pair(74, "@X0AThe sysop is back")}) {
      const auto record = doorkit::encode_string_record(text);
      strings.seekp((index - 1) * static_cast<std::streamoff>(record.size()));
      strings.write(reinterpret_cast<const char*>(record.data()),
                    static_cast<std::streamsize>(record.size()));
    }
  }

  // Alt-V at a key wait with `typed` queued behind it; a key for the
  // press-a-key prompt comes once the door waits with nothing to do.
  char view(const std::string& typed, char (*reader)(doorkit::Kit&) = doorkit::SysopGetKey) {
    char got = 1;
    exit_code = rig.door([&] {
      doorkit::DoorWriteLn(rig.kit(), "before");
      sent_before_ = rig.line.sent.size();
      rig.push_key(0, kAltV);
      for (const char c : typed) rig.push_key(static_cast<std::uint8_t>(c));
      const std::int64_t began = rig.clock().now_ms();
      rig.line.on_status = [this, began](int) {
        if (!key_pushed_ && rig.clock().now_ms() > began) {
          for (int r = 1; r <= 25; ++r) at_prompt.push_back(rig.row(r));
          rig.push_key('k');
          key_pushed_ = true;
        }
      };
      got = reader(rig.kit());
      rig.line.on_status = nullptr;
      rig.kit().CaptureFile->Close();
    });
    return got;
  }

  std::string sent() const { return rig.line.sent.substr(sent_before_); }
  std::string capture() const {
    return test_common::read_file(rig.host("C:\\BBS\\LOGS\\ORVCAP.1"));
  }

  SessionRig rig;
  int exit_code = -1;
  std::vector<std::string> at_prompt;  // the local screen at the press-a-key prompt

 private:
  std::size_t sent_before_ = 0;
  bool key_pushed_ = false;
};

TEST(LocalFileView, AltVShowsTheNamedFileAndTheSysopsPromptStaysLocal) {
  struct Case {
    const char* what;
    std::string typed;
    bool shown;
  };
  // clang-format off
  const Case cases[] = {
      {"a file that exists",               "C:\\BBS\\SHOW\r",    true},
      {"edited with BS",                   "C:\\BBS\\SHOX\bW\r", true},
      {"a name that does not exist",       "C:\\BBS\\NONE\r",    false},
      {"an empty name",                    "\r",                 false},
      // No Enter and no more local keys: the name ends as at Enter.
      {"the local keys end with the name", "C:\\BBS\\SHOW",      true},
      {"no local key at all",              "",                   false},
  };
  // clang-format on
  for (const Case& k : cases) {
    FileViewRig v;
    // In a line chat its key reader runs the view the same way.
    const bool in_chat = &k == &cases[1];
    EXPECT_EQ(v.view(k.typed, in_chat ? doorkit::ChatGetKey : doorkit::SysopGetKey), 0)
        << k.what << ": Alt-V returns 0";
    ASSERT_EQ(v.exit_code, 0) << k.what << v.rig.errors();
    for (const std::string& out : {v.sent(), v.capture()}) {
      const std::size_t shows = out.find("The sysop shows you a file");
      const std::size_t back = out.find("The sysop is back");
      const std::size_t file = out.find("The shown file");
      const std::size_t key = out.find("Press a key");
      EXPECT_LT(shows, back) << k.what;
      EXPECT_LT(back, key) << k.what;
      EXPECT_EQ(file != std::string::npos, k.shown) << k.what;
      if (k.shown) {
        EXPECT_LT(back, file) << k.what;
        EXPECT_LT(file, key) << k.what;
      }
      EXPECT_EQ(out.find(kPrompt), std::string::npos) << k.what << ": the prompt stays local";
      EXPECT_EQ(out.find("BBS"), std::string::npos) << k.what << ": the typed name too";
    }
    // The local screen as before the prompt: the back text where the prompt
    // was, then the file, then the press-a-key prompt.
    ASSERT_EQ(v.at_prompt.size(), 25u) << k.what;
    int before = 1;
    while (before < 25 && v.at_prompt[static_cast<std::size_t>(before - 1)] != "before") ++before;
    const auto row = [&](int r) { return v.at_prompt[static_cast<std::size_t>(r - 1)]; };
    EXPECT_EQ(row(before + 1), "The sysop shows you a file") << k.what;
    EXPECT_EQ(row(before + 2), "The sysop is back") << k.what;
    EXPECT_EQ(row(before + 3), k.shown ? "The shown filePress a key" : "Press a key") << k.what;
    for (const std::string& r : v.at_prompt)
      EXPECT_EQ(r.find(kPrompt), std::string::npos) << k.what;
    EXPECT_EQ(v.rig.kit().screen_save, nullptr) << k.what;
  }
}

}  // namespace
