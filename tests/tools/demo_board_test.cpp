// The demo board holds what the end-to-end tests and the demo rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "board/board.h"
#include "board/description.h"
#include "common/demo_board.h"
#include "doorkit/records.h"
#include "support/text.h"

using namespace doorkit;

namespace {

// The function-local static is built on the first call and lives until the program ends, so the
// tests share one const board and the references returned by file() stay valid.
const board::Board& demo() {
  static const board::Board b = test_common::demo_board();
  return b;
}

// Throws rather than returning an empty vector, so a missing file ends the test with its path in
// the message instead of showing up later as a wrong size.
const std::vector<std::uint8_t>& file(const std::string& dos) {
  const board::BoardFile* f = demo().find(dos);
  if (f == nullptr) throw std::runtime_error("the demo board has no " + dos);
  return f->bytes;
}

bool has(const std::string& dos) {
  return demo().find(dos) != nullptr;
}

// Reads the file as records laid end to end. The loop stops once less than a whole record is left,
// so a trailing fragment is dropped silently: 2500 bytes of 1000-byte records give two. A check on
// the count alone therefore does not prove the exact file length.
template <class Record>
std::vector<Record> records(const std::string& dos) {
  const auto& bytes = file(dos);
  std::vector<Record> out;
  for (std::size_t at = 0; at + RecordLayout<Record>::kSize <= bytes.size();
       at += RecordLayout<Record>::kSize) {
    out.push_back(decode<Record>(std::span(bytes).subspan(at, RecordLayout<Record>::kSize)));
  }
  return out;
}

std::string text(const std::string& dos) {
  const auto& b = file(dos);
  return std::string(b.begin(), b.end());
}

// Just enough of an ANSI screen to see where a frame's characters land.
using Screen = std::array<std::string, 25>;

// Keeps a 1-based cursor and obeys only the H and J sequences; other escape sequences are consumed
// without effect. There is no wrapping or scrolling: a character past column 80 or below row 25 is
// dropped and the column stays where it is, so an overlong line cannot spill into the next row.
Screen render_ansi(std::string_view s) {
  Screen screen;
  screen.fill(std::string(80, ' '));
  int row = 1, col = 1;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1B' && i + 1 < s.size() && s[i + 1] == '[') {
      // Scans to the letter that ends the sequence. If the text breaks off first, j reaches the
      // end of the string and the outer loop finishes.
      std::size_t j = i + 2;
      while (j < s.size() && !std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
      const std::string params(s.substr(i + 2, j - i - 2));
      if (j < s.size() && s[j] == 'H') {
        // Both numbers have to be written out: "12;40" gives row 12, column 40, while an H with no
        // parameters makes stoi throw.
        row = std::stoi(params.substr(0, params.find(';')));
        col = std::stoi(params.substr(params.find(';') + 1));
      } else if (j < s.size() && s[j] == 'J') {
        // Whatever its parameter, J blanks the whole screen and leaves the cursor where it was.
        screen.fill(std::string(80, ' '));
      }
      i = j;
    } else if (s[i] == '\r') {
      col = 1;
    } else if (s[i] == '\n') {
      // A line feed moves down without touching the column, so a line has to end in CR LF for the
      // next one to start at column 1.
      ++row;
    } else if (row >= 1 && row <= 25 && col >= 1 && col <= 80) {
      screen[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)] = s[i];
      ++col;
    }
  }
  return screen;
}

// Checks the geometry both frame variants must share: rules on rows 1, 11 and 22, two empty panes
// between them, and nothing below row 22. The name given in which only labels the failures.
void expect_split_frame(const Screen& screen, const std::string& which) {
  // Rows and columns are 1-based and both ends are included: columns 60 to 72 become substr(59,
  // 13).
  auto blank = [&](int row, int from, int to) {
    return screen[static_cast<std::size_t>(row - 1)].substr(
               static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1)) ==
           std::string(static_cast<std::size_t>(to - from + 1), ' ');
  };
  for (int row = 2; row <= 21; ++row) {
    if (row == 11) continue;
    // Only columns 2 to 78 have to be blank. Columns 79 and 80 are left unchecked, so a right
    // border may stand there.
    EXPECT_TRUE(blank(row, 2, 78))
        << which << " row " << row << ": " << screen[static_cast<std::size_t>(row - 1)];
    EXPECT_FALSE(blank(row, 1, 1)) << which << " row " << row << " has no left border";
  }
  // The lower two rules leave 13 columns free for a name; the rule itself is looked for in columns
  // 1 to 59 only.
  for (int row : {11, 22})
    EXPECT_TRUE(blank(row, 60, 72)) << which << " row " << row << " name field";
  for (int row : {1, 11, 22})
    EXPECT_FALSE(blank(row, 1, 59)) << which << " row " << row << " has no rule";
  for (int row = 23; row <= 25; ++row) EXPECT_TRUE(blank(row, 1, 80)) << which << " row " << row;
}

}  // namespace

TEST(DemoBoard, NodesAndCaller) {
  const std::string home = "C:\\ORVANE\\";
  struct Node {
    int number;
    std::uint8_t driver, port;
    std::int32_t baud;
  };
  // The node number is also the file extension, so node 2 is checked through CONFIG.2 and then
  // ORVDOOR.2. The three rows use three different driver values.
  for (const Node n : {Node{1, 0, 0, 0}, Node{2, 2, 1, 38400}, Node{3, 1, 2, 19200}}) {
    const std::string num = std::to_string(n.number);
    const auto configs = records<BbsConfig>(home + "CONFIG." + num);
    // Has to be an ASSERT, because configs[0] is read next and must exist.
    ASSERT_EQ(configs.size(), 1u);
    const BbsConfig& c = configs[0];
    EXPECT_EQ(c.CommDriver, n.driver) << num;
    EXPECT_EQ(c.ComPort, n.port) << num;
    EXPECT_EQ(c.Baud, n.baud) << num;
    EXPECT_EQ(c.Lines25, 1);
    // Equal colours would make the status bar text invisible.
    EXPECT_NE(c.StatusFg, c.StatusBg);
    // Slot 1 is the one that counts here, since the drop record below selects Language 1.
    EXPECT_FALSE(c.LanguageDirs[1].empty());

    // The remaining paths are taken from the config record itself, so the test fails if the record
    // and the files on the board drift apart.
    const std::string data = std::string(c.DataPath.view());
    const auto drops = records<DropRecord>(data + "\\ORVDOOR." + num);
    ASSERT_EQ(drops.size(), 1u);
    const DropRecord& d = drops[0];
    EXPECT_EQ(d.NodeNumber, n.number);
    EXPECT_EQ(d.StatusBarOn, 1);
    EXPECT_EQ(d.Emulation.view(), "ANS");
    EXPECT_EQ(d.ScreenLines, 24);
    EXPECT_GT(d.TimeLeft, 0);
    EXPECT_TRUE(d.TimeCountedFrom.empty()) << "the allowance runs from the door's start";
    EXPECT_EQ(d.Language, 1);

    // The files the door looks for, under the names it builds.
    const std::string system = std::string(c.SystemPath.view());
    // STRS1 is joined with a backslash and CONFCFG without one. With a SystemPath that ends in a
    // backslash, the first name therefore holds two in a row, and the lookup has to treat them as
    // one.
    EXPECT_TRUE(has(system + "\\STRS1." + num));
    EXPECT_TRUE(has(system + "CONFCFG." + num));
    EXPECT_TRUE(has(system + "\\WORDWRAP.CFG"));
    EXPECT_TRUE(has(data + "\\EVENTS." + num));
    EXPECT_TRUE(
        has(std::string(c.NfoPath.view()) + "\\" + std::string(d.ConfAccess.view()) + ".NFO"));
    // The conference directory comes from the fourth word of its CONFCFG line.
    const std::string confcfg = text(system + "CONFCFG." + num);
    // The run of blanks is part of the search text, so changing the column spacing in CONFCFG
    // breaks this lookup.
    const std::size_t line = confcfg.find("CONFERENCE     1");
    ASSERT_NE(line, std::string::npos);
    // The line is cut at its carriage return. On a last line without one, find returns npos and
    // substr simply runs to the end of the text.
    const support::ShortString conf_line(
        std::string_view(confcfg).substr(line, confcfg.find('\r', line) - line));
    const support::ShortString dir = support::ExtractWord(conf_line, 4);
    EXPECT_TRUE(has(std::string(dir.view()) + "\\CONFDATA." + num)) << dir.view();
  }
}

TEST(DemoBoard, UsersStatisticsAndStrings) {
  const auto users = records<UserRecord>("C:\\ORVANE\\DATA\\USERS.DAT");
  EXPECT_GE(users.size(), 30u);
  // Counts visible users by exact upload total, so two users with the same total give one entry
  // with count 2. Zero totals are left out, as they would tie without proving anything.
  std::map<double, int> uploads;
  int hidden = 0, long_name = 0, long_location = 0, cp437 = 0;
  for (const UserRecord& u : users) {
    // Hidden users are skipped before the other counters, so the long names, the ties and the high
    // characters below have to occur among visible users.
    if (u.Hidden) {
      ++hidden;
      continue;
    }
    if (u.UploadBytes > 0) ++uploads[u.UploadBytes];
    long_name += u.UserName.size() > 16;
    long_location += u.Location.size() > 21;
    // The cast matters where char is signed: byte 0x82 would otherwise compare as -126 and never
    // count as a high character.
    cp437 += std::any_of(u.UserName.view().begin(), u.UserName.view().end(),
                         [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
  }
  EXPECT_GE(hidden, 2);
  // At least one upload total must be shared, so that a ranking by uploads meets a tie.
  EXPECT_TRUE(
      std::any_of(uploads.begin(), uploads.end(), [](const auto& e) { return e.second >= 2; }));
  EXPECT_GE(long_name, 1);
  EXPECT_GE(long_location, 1);
  EXPECT_GE(cp437, 1);

  EXPECT_EQ(records<BbsStatsRecord>("C:\\ORVANE\\DATA\\BBS1.DAT").size(), 1u);
  EXPECT_EQ(records<BbsStatsRecord>("C:\\ORVANE\\DATA\\BBS2.DAT").size(), 1u);
  // Node 3 exists but has no statistics file, which keeps the case of a missing file on the board.
  EXPECT_FALSE(has("C:\\ORVANE\\DATA\\BBS3.DAT"));

  const auto& strs = file("C:\\ORVANE\\STRS1.1");
  // Fixes the exact length first, because str() below computes offsets without checking them.
  ASSERT_EQ(strs.size(), 200u * kStringRecordSize);
  // String numbers start at 1: with 256-byte records, string 71 begins at byte 70 * 256 = 17920.
  auto str = [&](std::size_t k) {
    return decode_string_record(
        std::span(strs).subspan((k - 1) * kStringRecordSize, kStringRecordSize));
  };
  for (std::size_t k = 1; k <= 200; ++k) EXPECT_FALSE(str(k).empty()) << k;
  // These two strings must open with a four-character word that starts with "@X", followed by at
  // least one more word.
  for (std::size_t k : {10u, 11u}) {
    EXPECT_EQ(support::ExtractWord(str(k), 1).size(), 4u);
    EXPECT_EQ(str(k).substr(0, 2).view(), "@X");
    EXPECT_FALSE(support::ExtractWord(str(k), 2).empty());
  }
  EXPECT_NE(str(71).view().find("key"), std::string_view::npos);
  EXPECT_NE(str(72).view().find("More"), std::string_view::npos);
  EXPECT_NE(str(200).view().find("three minutes"), std::string_view::npos);
}

TEST(DemoBoard, ScreensAndTheSplitFrame) {
  const std::string dir = "C:\\ORVANE\\TEXT\\ENGLISH\\";
  EXPECT_NE(text(dir + "WELCOME.PCB").find("@USERNAME@"), std::string::npos);
  EXPECT_NE(text(dir + "WELCOME.PCB").find("@X"), std::string::npos);
  // A screen counts as present either as one .PCB file or as an .ANS and .ASC pair; an .ANS file
  // alone fails.
  for (const char* name :
       {"LOGOFF", "NOTIME", "CHATSTAR", "CHATSTA1", "CHATEND", "SPLIT", "NEWS"}) {
    EXPECT_TRUE(has(dir + name + ".PCB") || (has(dir + name + ".ANS") && has(dir + name + ".ASC")))
        << name;
  }
  expect_split_frame(render_ansi(text(dir + "SPLIT.ANS")), "SPLIT.ANS");
  const std::string ascii = text(dir + "SPLIT.ASC");
  // Has to be checked on the text itself, since render_ansi does not scroll and would show the
  // same screen with or without the final line end.
  EXPECT_FALSE(ascii.ends_with("\n")) << "a line end after row 22 would scroll";
  expect_split_frame(render_ansi(ascii), "SPLIT.ASC");
}
