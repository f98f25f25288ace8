#include "platform/pc/text_screen.h"

#include <gtest/gtest.h>

#include <string>

using platform::BiosDataArea;
using platform::Cell;
using platform::TextScreen;

// Runs of every length a row takes, from several columns: each glyph lands in
// its cell with the run's attribute, the cells around the run keep what they
// had, and the cursor ends just past the run.
TEST(TextScreen, PutGlyphsWritesTheRunAndNothingElse) {
  for (const int col : {0, 1, 7, 40}) {
    for (int length = 0; col + length < TextScreen::kColumns; ++length) {
      BiosDataArea bios;
      TextScreen screen(bios);
      const Cell old{'.', 0x1E};
      for (int c = 0; c < TextScreen::kColumns; ++c) screen.set_cell(3, c, old);
      std::string run;
      for (int k = 0; k < length; ++k)
        run += static_cast<char>(k % 2 ? 0xB0 + k % 4 : 'A' + k % 26);
      const Cell above = screen.cell(2, TextScreen::kColumns - 1);
      const Cell below = screen.cell(4, 0);
      screen.set_cursor(3, col);
      screen.put_glyphs(run, 0x4F);
      for (int c = 0; c < TextScreen::kColumns; ++c) {
        const bool in_run = c >= col && c < col + length;
        const Cell want = in_run ? Cell{static_cast<std::uint8_t>(run[c - col]), 0x4F} : old;
        ASSERT_EQ(screen.cell(3, c), want)
            << "column " << col << " length " << length << " at " << c;
      }
      EXPECT_EQ(screen.cell(2, TextScreen::kColumns - 1), above);
      EXPECT_EQ(screen.cell(4, 0), below);
      EXPECT_EQ(screen.cursor_col(), col + length);
      EXPECT_EQ(screen.cursor_row(), 3);
    }
  }
}
