/*
 * Checks the screen dump at two levels: the formatting functions against exact expected bytes, and
 * the writing of the text, attribute and state files to disk. The file tests compare what was
 * written with the same formatters, so they rest on the byte-exact test. Writes are triggered by a
 * direct call or by SIGUSR1, which takes effect at the machine's next wait.
 */
#include "platform/host/console/screen_dump.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>

#include "common/temp_files.h"
#include "platform/machine.h"

namespace {

using platform::Cell;
using platform::Machine;
using test_common::read_file;
using test_common::TempDir;

// errors is kept as a pointer, so a stream passed here must outlive the machine.
Machine::TestSetup dump_to(const std::string& path, std::ostream* errors = nullptr) {
  Machine::TestSetup setup;
  setup.screen_dump = path;
  setup.errors = errors;
  return setup;
}

// A screen with something in every part the dump shows.
void paint(Machine& m) {
  auto& screen = m.screen();
  const std::uint8_t glyphs[] = {0x00, 0x01, 0x1F, 0x7F, 0xB0, 0xC4, 0xFE, 0xFF, 'A'};
  // Attributes run 0x0F, 0x1F and so on to 0x8F, giving each of the nine cells a different
  // background nibble.
  for (int i = 0; i < 9; ++i) screen.set_cell(0, i, Cell{glyphs[i], static_cast<std::uint8_t>(0x10 * i + 0x0F)});
  // The last cell of the screen, to catch a dump that stops one cell or one row early.
  screen.set_cell(24, 79, Cell{'Z', 0xCE});
  m.console().Window(1, 3, 80, 23);
  m.console().GotoXY(5, 2);  // screen column 5, row 4
  m.video_bios().set_border(0x0C);
  m.video_bios().set_video_output(false);
  m.video_bios().set_cursor_shape(platform::VideoBios::kCursorHidden);
  m.video_bios().select_blink(false);
}

TEST(ScreenDump, FormatsAreByteExact) {
  Machine m{Machine::TestSetup{}};
  paint(m);
  const std::string blank_row = std::string(80, ' ') + "\n";

  const std::string text = platform::format_screen_text(m.screen());
  // Code 0x00 is shown as a space and 0xFF as a no-break space. The nine glyphs and 71 spaces make
  // 80 columns, though more than 80 bytes.
  std::string first = " \u263A\u25BC\u2302\u2591\u2500\u25A0\u00A0A" + std::string(71, ' ') + "\n";
  std::string expected_text = first;
  for (int r = 1; r < 24; ++r) expected_text += blank_row;
  expected_text += std::string(79, ' ') + "Z\n";
  EXPECT_EQ(text, expected_text);

  const std::string attr = platform::format_screen_attr(m.screen());
  std::string first_attr = "0f1f2f3f4f5f6f7f8f";
  for (int c = 9; c < 80; ++c) first_attr += "07";
  std::string expected_attr = first_attr + "\n";
  for (int r = 1; r < 24; ++r) {
    for (int c = 0; c < 80; ++c) expected_attr += "07";
    expected_attr += "\n";
  }
  for (int c = 0; c < 79; ++c) expected_attr += "07";
  expected_attr += "ce\n";
  EXPECT_EQ(attr, expected_attr);

  // Without an exit code the exit line is left out. The border is printed in decimal, so 0x0C
  // appears as 12.
  EXPECT_EQ(platform::format_screen_state(m.screen(), m.console().window(), std::nullopt),
            "rows=25\ncursor=5,4\nwindow=1,3,80,23\nborder=12\nvideo=off\ncursor_visible=no\n"
            "blink=off\n");
  // Setting the mode goes to 50 rows and also resets the window, the cursor, the video output and
  // blinking that paint() changed. The border is set afterwards so that the new value is the one
  // dumped.
  m.console().TextMode(platform::VideoMode::kCO80, true);
  m.video_bios().set_border(0xFF);
  EXPECT_EQ(platform::format_screen_state(m.screen(), m.console().window(), 0),
            "rows=50\ncursor=1,1\nwindow=1,1,80,50\nborder=255\nvideo=on\ncursor_visible=yes\n"
            "blink=on\nexit=0\n");
  // The cleared screen is all spaces, so each row is exactly 81 bytes and the total is 4050.
  EXPECT_EQ(platform::format_screen_text(m.screen()).size(), 50u * 81u);
}

TEST(ScreenDump, WritesAllThreeFilesWholeAndReplacesOldOnes) {
  TempDir dir;
  const std::string path = dir.at("screen");
  Machine m{dump_to(path)};
  // The temporary stream closes at the end of this statement, so the old content is on disk before
  // the first dump.
  std::ofstream(path) << "old";
  m.console().Write("first");
  m.screen_dump().write(std::nullopt);
  m.console().Write(" second");
  m.screen_dump().write(3);
  EXPECT_EQ(read_file(path), platform::format_screen_text(m.screen()));
  EXPECT_EQ(read_file(path + ".attr"), platform::format_screen_attr(m.screen()));
  EXPECT_EQ(read_file(path + ".state"),
            platform::format_screen_state(m.screen(), m.console().window(), 3));
  EXPECT_EQ(read_file(path).substr(0, 12), "first second");
  // No temporary name may remain beside the finished files.
  for (const char* temp : {".tmp", ".attr.tmp", ".state.tmp"})
    EXPECT_FALSE(std::filesystem::exists(path + temp)) << temp;
}

TEST(ScreenDump, AnUnwritablePathIsReportedOnceAndNothingElseHappens) {
  std::ostringstream errors;
  Machine m{dump_to("/nonexistent/dir/screen", &errors)};
  m.screen_dump().write(std::nullopt);
  // The second write fails in the same way but adds no message; the one report names the first
  // file that could not be written.
  m.screen_dump().write(0);
  EXPECT_EQ(errors.str(),
            "DOORKIT_SCREEN_DUMP: cannot write \"/nonexistent/dir/screen.attr\": No such file or "
            "directory\n");
}

TEST(ScreenDump, Sigusr1TakesASnapshotAtTheNextWait) {
  TempDir dir;
  const std::string path = dir.at("screen");
  Machine m{dump_to(path)};
  m.console().Write("snap");
  std::raise(SIGUSR1);
  // Two signals before a wait still need only one wait to be served.
  std::raise(SIGUSR1);
  EXPECT_FALSE(std::filesystem::exists(path));  // the handler itself writes nothing
  m.waiter().wait(10);
  EXPECT_EQ(read_file(path).substr(0, 4), "snap");
  // The program is still running, so there is no exit line. Four characters from column 1 leave
  // the cursor at column 5.
  EXPECT_EQ(read_file(path + ".state"),
            "rows=25\ncursor=5,1\nwindow=1,1,80,25\nborder=0\nvideo=on\ncursor_visible=yes\n"
            "blink=on\n");
}

}  // namespace
