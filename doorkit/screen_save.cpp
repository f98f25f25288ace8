/*
 * Copies the local text screen's cells and cursor into a buffer held by the kit and writes them
 * back later. The file view and the line-mode switch both wrap their work in SaveScreen and
 * RestoreScreen, sharing that one buffer, so a second save before a restore discards the first.
 * The amount copied follows the line-mode flags in the config, which makes the order of saving and
 * changing those flags matter.
 */
#include "doorkit/screen_save.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "doorkit/file_display.h"
#include "doorkit/key_input.h"
#include "doorkit/kit.h"
#include "doorkit/local_ansi.h"
#include "doorkit/output.h"
#include "doorkit/status_bar.h"
#include "doorkit/string_table.h"
#include "platform/pc/text_screen.h"

namespace doorkit {
namespace {

// clang-format off
constexpr std::int16_t kFileViewString = 73;  // to the caller before the sysop types the name
constexpr std::int16_t kBackString     = 74;  // after it, before the file
constexpr char         kFileNamePrompt[] = "@X07Enter local filename to view:";
constexpr int          kBytesPerRow    = platform::ScreenView::kColumns * 2;
constexpr int          kBarRows        = 2;
// clang-format on

std::uint8_t* VideoMemory(Kit& kit) {
  platform::TextScreen& screen = kit.machine.screen();
  return screen.video_memory(kit.config.MonoDisplay != 0 ? platform::TextScreen::kMonoSegment
                                                         : platform::TextScreen::kColourSegment);
}

void ReleaseSave(Kit& kit) {
  // Returning early keeps take and give paired; giving back a block that is not held would raise
  // the free-memory figure.
  if (!kit.screen_save) return;
  kit.screen_save.reset();
  kit.heap.give(kScreenSaveBytes);
}

// The door's window for `rows` lines: under the status bar when it is on.
void DoorWindow(Kit& kit, int rows) {
  // With the bar on, the window starts at row 3, so 25 lines leave 23 rows, numbered from 1 inside
  // the window.
  kit.machine.console().Window(1, kit.drop.StatusBarOn != 0 ? 1 + kBarRows : 1,
                               platform::ScreenView::kColumns, rows);
}

}  // namespace

std::size_t ScreenBytes(const Kit& kit) {
  const BbsConfig& c = kit.config;
  // clang-format off
  const std::pair<std::uint8_t, int> kLineModes[] = {
      {c.Lines25, 25}, {c.Lines30, 30}, {c.Lines34, 34},
      {c.Lines43, 43}, {c.Lines50, 50}, {c.Lines60, 60},
  };
  // clang-format on
  for (const auto& [flag, rows] : kLineModes)
    if (flag != 0) return static_cast<std::size_t>(rows * kBytesPerRow);
  // Reached only when no flag is set; otherwise the first flag decides, so Lines25 together with
  // Lines50 gives 4000 bytes, not 8000.
  return static_cast<std::size_t>(kit.machine.screen().rows() * kBytesPerRow);
}

void SaveScreen(Kit& kit) {
  ReleaseSave(kit);
  auto save = std::make_unique<ScreenSaveBuffer>();
  kit.heap.take(kScreenSaveBytes);
  // Capped at the buffer's size, so a taller mode loses its bottom rows instead of overrunning
  // Cells.
  save->saved_bytes = std::min(ScreenBytes(kit), save->Cells.size());
  std::copy_n(VideoMemory(kit), save->saved_bytes, save->Cells.begin());
  const platform::CrtConsole& con = kit.machine.console();
  save->CursorCol = static_cast<std::uint8_t>(con.WhereX());
  save->CursorRow = static_cast<std::uint8_t>(con.WhereY());
  kit.screen_save = std::move(save);
}

void RestoreScreen(Kit& kit) {
  if (!kit.screen_save) return;
  const ScreenSaveBuffer& save = *kit.screen_save;
  const std::size_t bytes = std::min(ScreenBytes(kit), save.saved_bytes);
  std::copy_n(save.Cells.begin(), bytes, VideoMemory(kit));
  kit.machine.screen().changed();
  kit.machine.console().GotoXY(save.CursorCol, save.CursorRow);
  // Must come last, since save refers into the buffer freed here.
  ReleaseSave(kit);
}

void LocalFileView(Kit& kit) {
  DoorWriteLn(kit, GetStr(kit, kFileViewString));
  // Saved after string 73 is written and before the prompt, so the restore wipes only the prompt
  // and the typed name.
  SaveScreen(kit);
  LocalCodeWrite(kit, kFileNamePrompt);
  platform::Machine& m = kit.machine;
  const support::ShortString name = m.console().ReadLn(m.keyboard());
  RestoreScreen(kit);
  DoorWriteLn(kit, GetStr(kit, kBackString));
  kit.session().PauseOn = 1;
  // An empty name would be read as a file named by its extension alone.
  if (!name.empty()) DisplayFile(kit, name);
  PressAnyKey(kit);
}

void ToggleScreenLines(Kit& kit) {
  platform::CrtConsole& con = kit.machine.console();
  SessionState& s = kit.session();
  BbsConfig& c = kit.config;
  DrawStatusBar(kit);
  const int y = con.WhereY();
  const int x = con.WhereX();
  // Must run before the flags change, so that the size copied is the old mode's. Going from 25 to
  // 50 lines then restores 4000 bytes, and going back restores the top 4000 of 8000.
  SaveScreen(kit);
  const bool to_50 = c.Lines25 != 0;
  c.Lines25 = to_50 ? 0 : 1;
  c.Lines50 = to_50 ? 1 : 0;
  s.ScreenRows = to_50 ? 50 : 25;
  ResetTextMode(kit);
  DoorWindow(kit, s.ScreenRows);
  DrawStatusBar(kit);
  RestoreScreen(kit);
  const bool bar_on = kit.drop.StatusBarOn != 0;
  // Going to 25 lines, a row that still fits the window is kept, up to 23 under the bar or 25
  // without it. Row 40 becomes row 15.
  if (to_50 || (y <= 25 - kBarRows && bar_on) || (y <= 25 && !bar_on)) {
    con.GotoXY(x, y);
  } else {
    con.GotoXY(x, y - 25);
  }
  ShowCursor(kit);
}

}  // namespace doorkit
