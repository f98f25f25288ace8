// The key readers with keys from the local keyboard (a local node has no
// caller's line).
#include "doorkit/key_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kit_fixture.h"
#include "doorkit/kit.h"
#include "platform/pc/pc_keys.h"

namespace {

using kit_test::KitFixture;

// Each test gets its own fixture and so starts with no keys left over from another. Plain
// characters go in through type(); an extended key needs f.push_key with a 0 and its scan code.
class KeyInputTest : public ::testing::Test {
 protected:
  doorkit::Kit& kit() { return f.kit; }
  void type(std::string_view keys) {
    for (char c : keys) f.push_key(static_cast<std::uint8_t>(c));
  }
  KitFixture f;
};

TEST_F(KeyInputTest, GetKeyTakesALocalKeyAndSaysWhereItCameFrom) {
  type("a");
  f.push_key(0, platform::scan::kF1);
  EXPECT_EQ(doorkit::GetKey(kit()), 'a');
  EXPECT_EQ(kit().session().KeySource, 1);
  EXPECT_EQ(doorkit::GetKey(kit()), 0) << "an extended key arrives as 0";
  EXPECT_EQ(kit().machine.keyboard().ReadKey(), platform::scan::kF1)
      << "its scan code left waiting";
}

// The closing 'z' is the proof for the two extended keys: a scan code left in the buffer would be
// returned by one of the later calls in its place.
TEST_F(KeyInputTest, SysopGetKeyNeverReturnsEscOrBelAndHandlesExtendedKeys) {
  type("\x1b\x07");
  f.push_key(0, platform::scan::kHome);
  f.push_key(0, platform::scan::kLeft);
  type("z");
  // Starts away from 1, so that the check after the first call shows a reset and not an untouched
  // value.
  kit().session().LineCount = 9;
  EXPECT_EQ(doorkit::SysopGetKey(kit()), 0) << "ESC";
  EXPECT_EQ(kit().session().LineCount, 1);
  EXPECT_EQ(doorkit::SysopGetKey(kit()), 0) << "BEL";
  EXPECT_EQ(doorkit::SysopGetKey(kit()), 0) << "Home";
  EXPECT_EQ(doorkit::SysopGetKey(kit()), 0) << "Left";
  EXPECT_EQ(doorkit::SysopGetKey(kit()), 'z') << "the scan codes were taken with their keys";
}

TEST_F(KeyInputTest, AnExtendedKeyRedrawsTheStatusBar) {
  kit().drop.StatusBarOn = 1;
  kit().drop.UserName = "Rick";
  f.push_key(0, platform::scan::kEnd);
  EXPECT_EQ(doorkit::SysopGetKey(kit()), 0);
  // Ten columns are compared because a space, "User:" and "Rick" take 1 + 5 + 4.
  EXPECT_EQ(f.row(1).substr(0, 10), " User:Rick");
}

// In the case "ab\bc\r" the backspace takes the b off both the text and the screen, so "ac" is
// returned and shown.
TEST_F(KeyInputTest, InputLine) {
  struct LineCase {
    int max_len;
    std::string keys;
    std::string text;   // returned
    std::string shown;  // the echo on the screen
  };
  // clang-format off
  const std::vector<LineCase> cases = {
      {2, "abc\r",          "ab",        "ab"},   // a third letter is dropped without echo
      {2, "\b\r",           "",          ""},     // backspace on an empty line: no echo
      {5, "ab\bc\r",        "ac",        "ac"},
      {2, "ab\b\bcd\r",     "cd",        "cd"},
      {3, "a\x1b" "b\x07\r", "ab",       "ab"},   // ESC and BEL never arrive
      {3, "\x01x\r",        "\x01x",     "\x01x"},  // other control characters are taken
      {0, "abc\r",          "",          ""},
  };
  // clang-format on
  for (const LineCase& c : cases) {
    // The cases share one kit, so each needs an empty first row and the cursor back at column 1.
    kit().machine.console().ClrScr();
    type(c.keys);
    EXPECT_EQ(doorkit::InputLine(kit(), c.max_len).str(), c.text) << c.keys;
    EXPECT_EQ(f.row_trimmed(1), c.shown) << c.keys;
    // Columns count from 1: "ac" leaves the cursor at 3, an empty line at 1.
    EXPECT_EQ(f.cursor_col(), static_cast<int>(c.shown.size()) + 1) << c.keys;
  }
  // A key left unread by one case would have become the start of the next case's line.
  EXPECT_EQ(kit().machine.keyboard().buffered(), 0u);
}

TEST_F(KeyInputTest, InputLineIgnoresExtendedKeys) {
  f.push_key(0, platform::scan::kUp);
  type("ok\r");
  EXPECT_EQ(doorkit::InputLine(kit(), 10).str(), "ok");
}

}  // namespace
