// The door's screen model as DOORKIT_SCREEN_DUMP writes it (PATH, PATH.attr,
// PATH.state), what the sysop's terminal must show for it, and the cell by
// cell comparison with a tmux pane.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/temp_files.h"
#include "common/tmux_pane.h"

namespace ttydoor_test {

struct ScreenModel {
  std::vector<std::vector<std::string>> glyphs;  // rows of 80 UTF-8 glyphs
  std::vector<std::vector<std::uint8_t>> attrs;  // rows of 80 attribute bytes
  std::map<std::string, std::string> state;      // PATH.state, key=value

  int rows() const { return static_cast<int>(glyphs.size()); }
  bool blink() const { return state.at("blink") == "on"; }
  bool video() const { return state.at("video") == "on"; }
  bool cursor_visible() const { return state.at("cursor_visible") == "yes"; }
  // 1-based screen coordinates.
  int cursor_col() const { return std::stoi(state.at("cursor")); }
  int cursor_row() const {
    const std::string& c = state.at("cursor");
    return std::stoi(c.substr(c.find(',') + 1));
  }
  std::string row_text(int row) const {
    std::string text;
    for (const std::string& g : glyphs.at(static_cast<std::size_t>(row))) text += g;
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

// The three files of a dump; nullopt while any of them is missing or malformed.
inline std::optional<ScreenModel> read_dump(const std::string& path) {
  ScreenModel m;
  const auto text = test_common::lines_of(test_common::read_file(path));
  const auto attr = test_common::lines_of(test_common::read_file(path + ".attr"));
  if (text.empty() || text.size() != attr.size()) return std::nullopt;
  for (const std::string& line : text) {
    std::vector<std::string> row;
    for (std::size_t i = 0; i < line.size();) {
      const auto b = static_cast<unsigned char>(line[i]);
      const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      row.push_back(line.substr(i, len));
      i += len;
    }
    if (row.size() != 80) return std::nullopt;
    m.glyphs.push_back(row);
  }
  for (const std::string& line : attr) {
    if (line.size() != 160) return std::nullopt;
    std::vector<std::uint8_t> row;
    for (std::size_t i = 0; i < 160; i += 2)
      row.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
    m.attrs.push_back(row);
  }
  for (const std::string& line : test_common::lines_of(test_common::read_file(path + ".state"))) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) m.state[line.substr(0, eq)] = line.substr(eq + 1);
  }
  for (const char* key : {"cursor", "video", "cursor_visible", "blink"})
    if (!m.state.count(key)) return std::nullopt;
  return m;
}

// What the sysop's terminal shows for a cell, by the rules the sysop sees:
// the 16 PC colours in ANSI order, bit 7 blinking or, with blinking off, a
// bright background; nothing at all while the video is off.
inline test_common::PaneCell expected_cell(const ScreenModel& m, int row, int col) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  test_common::PaneCell p;
  if (!m.video()) {
    p.fg = 37;
    p.bg = 40;
    return p;
  }
  const auto r = static_cast<std::size_t>(row);
  const auto c = static_cast<std::size_t>(col);
  const std::uint8_t a = m.attrs[r][c];
  const int fg = a & 0x0F;
  const int bg = m.blink() ? (a >> 4) & 0x07 : a >> 4;
  p.glyph = m.glyphs[r][c];
  p.fg = (fg < 8 ? 30 : 90) + kAnsi[fg & 7];
  p.bg = (bg < 8 ? 40 : 100) + kAnsi[bg & 7];
  p.blink = m.blink() && (a & 0x80) != 0;
  return p;
}

// The cells where the pane's rows from `top` on differ from the model (at
// most `limit` described); empty when every cell matches.
inline std::vector<std::string> differences(const test_common::PaneRows& pane, std::size_t top,
                                            const ScreenModel& m, std::size_t limit = 6) {
  std::vector<std::string> out;
  if (pane.size() < top + static_cast<std::size_t>(m.rows())) {
    out.push_back("the pane has " + std::to_string(pane.size()) + " rows, want " +
                  std::to_string(top + static_cast<std::size_t>(m.rows())));
    return out;
  }
  for (int r = 0; r < m.rows(); ++r) {
    const auto& row = pane[top + static_cast<std::size_t>(r)];
    if (row.size() < 80) {
      out.push_back("row " + std::to_string(r + 1) + " has " + std::to_string(row.size()) +
                    " cells");
      continue;
    }
    for (int c = 0; c < 80; ++c) {
      const test_common::PaneCell want = expected_cell(m, r, c);
      const test_common::PaneCell& got = row[static_cast<std::size_t>(c)];
      if (got != want && out.size() < limit)
        out.push_back("row " + std::to_string(r + 1) + " col " + std::to_string(c + 1) + ": " +
                      test_common::describe(got) + ", want " + test_common::describe(want));
    }
  }
  return out;
}

}  // namespace ttydoor_test
