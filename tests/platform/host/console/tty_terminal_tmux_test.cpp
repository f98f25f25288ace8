// The terminal front-end in a real terminal: this test program runs itself in
// a tmux pane in probe mode (a fake screen with known text and colours, every
// key echoed into it), types keys with send-keys and compares the pane, cell
// for cell, with the model. Skipped when tmux is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/tmux_pane.h"
#include "platform/core/door_clock.h"
#include "platform/host/console/tty_terminal.h"
#include "platform/core/waiter.h"
#include "support/cp437.h"
#include "tests/platform/host/console/fake_screen.h"

namespace {

using test_common::PaneCell;
using test_common::parse_capture;

constexpr const char* kProbeVariable = "TTY_TERMINAL_PROBE";

// The probe's screen; the test builds the same one to know what the pane must show.
class ProbeScreen final : public platform::KeySink {
 public:
  static constexpr int kKeyRow = 4;
  static constexpr int kKeysPerRow = 10;

  ProbeScreen() {
    screen.put(0, 0, "Velorank terminal probe", 0x1F);
    for (int i = 0; i < 16; ++i) {
      screen.put(1, i, std::string(1, "0123456789ABCDEF"[i]), static_cast<std::uint8_t>(i));
      screen.put(1, 20 + i, "#", static_cast<std::uint8_t>((i << 4) | 0x07));
    }
    screen.put(2, 0, "\xB0\xB1\xB2\xC4\xFE\x01\x02\x03 \x80\x82\xE1", 0x0E);
    place_cursor();
  }

  // Every key is echoed as "aa:ss"; 'b' also switches blink, 'q' ends the probe.
  void push_key(platform::Keystroke key) override {
    if (key.ascii == 'q') {
      quit = true;
      return;
    }
    if (key.ascii == 'b') screen.blink_ = !screen.blink_;
    char text[8];
    std::snprintf(text, sizeof text, "%02X:%02X", key.ascii, key.scan);
    screen.put(kKeyRow + echoed / kKeysPerRow, (echoed % kKeysPerRow) * 7, text, 0x0A);
    ++echoed;
    place_cursor();
  }

  void place_cursor() {
    screen.cursor_row_ = kKeyRow + echoed / kKeysPerRow;
    screen.cursor_col_ = (echoed % kKeysPerRow) * 7;
    screen.changed();
  }

  terminal_test::FakeScreen screen;
  int echoed = 0;
  bool quit = false;
};

int run_probe() {
  ProbeScreen probe;
  platform::HostClock clock;
  platform::Waiter waiter(clock);
  const char* term = std::getenv("TERM");
  platform::TtyTerminal terminal(probe.screen, probe, STDIN_FILENO, STDOUT_FILENO,
                                 platform::key_flavour_for_term(term ? term : ""));
  waiter.add(terminal);
  while (!probe.quit) waiter.wait(std::nullopt);
  waiter.remove(terminal);
  terminal.restore();
  return 0;
}

// Started as the probe, the program is the probe and nothing else.
[[maybe_unused]] const bool kIsProbe = [] {
  if (std::getenv(kProbeVariable) != nullptr) std::exit(run_probe());
  return false;
}();

// What the pane must show for the model, by the rules the sysop sees.
PaneCell expected_cell(const terminal_test::FakeScreen& s, int row, int col) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const platform::Cell c = s.cell(row, col);
  const int fg = c.attr & 0x0F;
  const int bg = s.blink_enabled() ? (c.attr >> 4) & 0x07 : c.attr >> 4;
  PaneCell p;
  p.glyph = support::cp437::to_utf8(std::string(1, static_cast<char>(c.ch)));
  p.fg = (fg < 8 ? 30 : 90) + kAnsi[fg & 7];
  p.bg = (bg < 8 ? 40 : 100) + kAnsi[bg & 7];
  p.blink = s.blink_enabled() && (c.attr & 0x80);
  return p;
}

class TmuxEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_common::have_tmux())
      GTEST_SKIP() << "tmux is not installed: the real-terminal test is skipped";
  }

  std::string capture(bool history = false) { return server_.capture(history); }

  // Polls the pane until `done` holds; a generous deadline instead of fixed sleeps.
  bool poll_pane(const std::function<bool(const std::string&)>& done, bool history = false) {
    return test_common::eventually([&] { return done(capture(history)); });
  }

  // The pane shows the model in every cell, and the cursor where the model has it.
  void expect_pane_matches(const ProbeScreen& model) {
    const auto rows = parse_capture(capture());
    ASSERT_EQ(rows.size(), 25u);
    int mismatches = 0;
    for (int r = 0; r < 25; ++r) {
      ASSERT_EQ(rows[static_cast<std::size_t>(r)].size(), 80u) << "row " << r;
      for (int c = 0; c < 80; ++c) {
        const PaneCell want = expected_cell(model.screen, r, c);
        const PaneCell& got = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        if (got != want && ++mismatches <= 5)
          ADD_FAILURE() << "cell " << r << "," << c << ": '" << got.glyph << "' " << got.fg << "/"
                        << got.bg << (got.blink ? " blink" : "") << ", want '" << want.glyph << "' "
                        << want.fg << "/" << want.bg << (want.blink ? " blink" : "");
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(server_.tmux("display -p '#{cursor_x},#{cursor_y},#{cursor_flag}'"),
              std::to_string(model.screen.cursor_col_) + "," +
                  std::to_string(model.screen.cursor_row_) + ",1\n");
  }

  test_common::TmuxServer server_;
};

TEST_F(TmuxEndToEnd, DrawsTheScreenReadsTheKeysAndLeavesTheScreenBehind) {
  const std::string self = test_common::self_path();
  ASSERT_FALSE(self.empty());
  int status = 0;
  server_.tmux("new-session -d -x 80 -y 25 -e " + std::string(kProbeVariable) + "=1 \"'" + self +
                   "'; echo probe-exited \\$?; exec cat\"",
               &status);
  ASSERT_EQ(status, 0) << "tmux new-session failed";

  ProbeScreen model;
  ASSERT_TRUE(poll_pane([](const std::string& s) {
    return s.find("Velorank terminal probe") != std::string::npos;
  })) << capture();
  expect_pane_matches(model);

  // clang-format off
  struct Typed {
    const char* tmux_key;
    platform::Keystroke key;
  };
  const Typed typed[] = {
      {"F1",     {0x00, 0x3B}},
      {"M-x",    {0x00, 0x2D}},
      {"S-F3",   {0x00, 0x56}},
      {"C-F10",  {0x00, 0x67}},
      {"Escape", {0x1B, 0x01}},
      {"Up",     {0x00, 0x48}},
      {"Down",   {0x00, 0x50}},
      {"Left",   {0x00, 0x4B}},
      {"Right",  {0x00, 0x4D}},
      {"PPage",  {0x00, 0x49}},
      {"C-c",    {0x03, 0x2E}},
      {"Enter",  {0x0D, 0x1C}},
      {"b",      {'b',  0x30}},   // blink off: bright backgrounds from now on
  };
  // clang-format on
  for (const auto& t : typed) {
    server_.tmux(std::string("send-keys ") + t.tmux_key);
    model.push_key(t.key);
    char code[8];
    std::snprintf(code, sizeof code, "%02X:%02X", t.key.ascii, t.key.scan);
    const int index = model.echoed - 1;
    ASSERT_TRUE(poll_pane([&](const std::string& s) {
      const auto rows = parse_capture(s);
      const auto row =
          static_cast<std::size_t>(ProbeScreen::kKeyRow + index / ProbeScreen::kKeysPerRow);
      if (rows.size() <= row) return false;
      std::string text;
      for (const auto& c : rows[row]) text += c.glyph;
      return text.find(code) != std::string::npos;
    })) << t.tmux_key
        << " did not arrive as " << code << "; the pane shows:\n"
        << capture();
  }
  expect_pane_matches(model);

  server_.tmux("send-keys q");
  ASSERT_TRUE(poll_pane(
      [](const std::string& s) { return s.find("probe-exited 0") != std::string::npos; }, true))
      << capture(true);
  EXPECT_EQ(server_.tmux("display -p '#{alternate_on},#{cursor_flag}'"), "0,1\n")
      << "normal screen, cursor visible";

  // The last screen is still there, its rows in order, and the shell's output below it.
  const auto rows = parse_capture(capture(true));
  std::vector<std::string> lines;
  for (const auto& r : rows) {
    std::string text;
    for (const auto& c : r) text += c.glyph;
    lines.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  std::size_t top = 0;
  while (top < lines.size() && lines[top].rfind("Velorank terminal probe", 0) != 0) ++top;
  ASSERT_LT(top + 25, lines.size()) << capture(true);
  for (int r = 0; r < 25; ++r) {
    std::string want;
    for (int c = 0; c < 80; ++c) want += expected_cell(model.screen, r, c).glyph;
    want = want.substr(0, want.find_last_not_of(' ') + 1);
    EXPECT_EQ(lines[top + static_cast<std::size_t>(r)], want) << "row " << r;
  }
  EXPECT_EQ(lines[top + 25], "probe-exited 0");
  // Colours are kept in the scrollback too: the title's white on blue.
  EXPECT_EQ(rows[top][0].fg, 97);
  EXPECT_EQ(rows[top][0].bg, 44);
}

}  // namespace
