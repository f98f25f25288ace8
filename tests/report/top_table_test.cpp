// The report's utilities, the top table and the number texts; the scan
// against the plain offer of every user.
#include "report/top_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/kit_fixture.h"
#include "common/temp_files.h"
#include "doorkit/records.h"
#include "report/report_utils.h"
#include "report/velorank.h"

namespace {

using doorkit::UserRecord;
using report::Report;

// Checks the pieces the report is built from: padding and number texts, file checks, the ranking
// table, the scan of the user file, the row count parameter and the colour file. Most tests run a
// table of inputs with expected results. The ranking tests make records with user(), offer them to
// a Report and read the rows back with names(). Tests that need files write them to a temporary
// directory and reach them through the DOS file system of a kit fixture.
TEST(ReportUtils, PadRightAndPadLeft) {
  struct PadCase {
    const char* text;
    int width;
    const char* right;
    const char* left;
  };
  // clang-format off
  const PadCase cases[] = {
      {"abc",           5, "abc  ",  "  abc"},
      {"abcdefg",       5, "abcde",  "cdefg"},
      {"1.234.567.890", 5, "1.234",  "7.890"},
      {"",              3, "   ",    "   "},
      {"abc",           3, "abc",    "abc"},
  };
  // clang-format on
  for (const PadCase& c : cases) {
    EXPECT_EQ(report::PadRight(c.text, c.width), c.right) << c.text;
    EXPECT_EQ(report::PadLeft(c.text, c.width), c.left) << c.text;
  }
}

// The text is read as a signed 32-bit number and its low 16 bits are kept: 40000 becomes 40000 -
// 65536 = -25536, and 65541 becomes 5. Leading blanks are accepted, but a trailing one, or a
// number beyond 32 bits, gives 0. A dollar sign starts hexadecimal, after the minus if there is
// one.
TEST(ReportUtils, StrToNumAndNumToStr) {
  struct NumCase {
    const char* text;
    std::int16_t value;
  };
  // clang-format off
  const NumCase cases[] = {
      {"12", 12},  {" 12", 12},  {"12 ", 0},  {"", 0},  {"$1E", 30},  {"$1e", 30},
      {"40000", -25536},  {"65537", 1},  {"65541", 5},  {"-5", -5},  {"+7", 7},  {"-$10", -16},
      {"abc", 0},  {"1x", 0},  {"-", 0},  {"$", 0},  {"QUICK", 0},
      {"2147483647", -1},  {"-2147483648", 0},  {"2147483648", 0},  {"$FFFFFFFF", 0},
  };
  // clang-format on
  for (const NumCase& c : cases)
    EXPECT_EQ(report::StrToNum(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(report::NumToStr(0), "0");
  // Written as a subtraction because 2147483648 does not fit an int, so negating it would not give
  // an int either.
  EXPECT_EQ(report::NumToStr(-2147483647 - 1), "-2147483648");
}

TEST(ReportUtils, CanOpenFileTakesAnyReadableFile) {
  test_common::TempDir root;
  kit_test::KitFixture f;
  platform::DosFileSystem& fs = f.machine().dos();
  const std::string dir = root.path().string();
  std::ofstream(dir + "/plain") << "x";
  std::ofstream(dir + "/.hidden") << "x";
  std::ofstream(dir + "/locked") << "x";
  ::chmod((dir + "/locked").c_str(), 0444);
  EXPECT_TRUE(report::CanOpenFile(fs, dir + "/plain"));
  EXPECT_TRUE(report::CanOpenFile(fs, dir + "/PLAIN"))
      << "names are matched without regard to case";
  EXPECT_TRUE(report::CanOpenFile(fs, dir + "/.hidden"));
  // Mode 0444 is enough: the check needs to read the file, not write it.
  EXPECT_TRUE(report::CanOpenFile(fs, dir + "/locked"));
  EXPECT_FALSE(report::CanOpenFile(fs, dir + "/missing"));
  // A directory exists but does not count as a file that can be opened.
  EXPECT_FALSE(report::CanOpenFile(fs, dir));
}

TEST(ReportUtils, ShowFileNotFoundWritesThreeLinesLocally) {
  kit_test::KitFixture f;
  // Leaves the cursor in the middle of row 1, to show that the notice starts afresh at the first
  // column.
  f.machine().console().Write("old text");
  report::ShowFileNotFound(f.machine().console(), "C:\\BBS\\USERS.DAT");
  EXPECT_EQ(f.row_trimmed(1), "ORVANE UART doorkit Version 1.0Beta");
  EXPECT_EQ(f.row_trimmed(2), std::string(76, '\xC4'));
  EXPECT_EQ(f.row_trimmed(3), "\xFE File not found [C:\\BBS\\USERS.DAT]");
}

// The value is rounded to a whole number, then dots go in after every third character from the
// right. In -100 the minus is a fourth character, so a dot lands behind it. The result is cut to
// 16 characters; 1.234.567.890.123 would take 17.
TEST(TopTable, NumberTexts) {
  struct TextCase {
    double bytes;
    const char* text;
  };
  // clang-format off
  const TextCase cases[] = {
      {1234567, "1.234.567"},  {999, "999"},  {1000, "1.000"},  {0, "0"},  {1234.6, "1.235"},
      {999.5, "1.000"},  {-1000, "-1.000"},  {-100, "-.100"},  // the minus sign counts
      {1234567890123.0, "1.234.567.890.12"},                // 16 characters: the last digit goes
  };
  // clang-format on
  for (const TextCase& c : cases) EXPECT_EQ(report::ByteCountText(c.bytes), c.text) << c.text;
  // The cut is in the grouping itself: 16 digits and 5 dots make 21 characters, and the last 5 go.
  EXPECT_EQ(report::GroupDigits("1234567890123456"), "1.234.567.890.12");
}

// Downloads are set to half the uploads, so a row that mixed up the two fields would show.
UserRecord user(const char* name, double up, std::int32_t calls = 0) {
  UserRecord u;
  u.UserName = name;
  u.Location = std::string(name) + " town";
  u.UploadBytes = up;
  u.DownloadBytes = up / 2;
  u.Calls = calls;
  return u;
}

// Table rows count from 1, and rows not filled yet come out as empty names.
std::vector<std::string> names(const Report& r) {
  std::vector<std::string> out;
  for (int i = 1; i <= r.RowCount; ++i)
    out.push_back(r.TopTable[static_cast<std::size_t>(i)].UserName.str());
  return out;
}

// With three rows, A at 500 moves down for B, then C at 900 goes below B because a tie does not
// pass an earlier entry. D at 100 cannot beat A in the last row and is left out.
TEST(TopTable, RanksByUploadsTiesKeepFileOrder) {
  Report r;
  r.RowCount = 3;
  for (const UserRecord& u : {user("A", 500), user("B", 900), user("C", 900), user("D", 100)})
    report::InsertTopEntry(r, u);
  EXPECT_EQ(names(r), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(r.TopTable[1].Location, "B town");
  EXPECT_EQ(r.TopTable[3].DownloadBytes, 250);

  Report two;
  // Five rows for two users with uploads: zero and negative totals stay out even though there is
  // space.
  two.RowCount = 5;
  for (const UserRecord& u : {user("zero", 0), user("X", 7, 3), user("minus", -5), user("Y", 7)})
    report::InsertTopEntry(two, u);
  EXPECT_EQ(names(two), (std::vector<std::string>{"X", "Y", "", "", ""}))
      << "no uploads: never on the list";
  EXPECT_EQ(two.TopTable[1].Calls, 3);
}

// The scan skips users who cannot beat the last row; its table must be the
// one that offering every user gives.
TEST(TopTable, TheScanGivesTheTableOfOfferingEveryUser) {
  test_common::TempDir root;
  const std::filesystem::path data = root.path() / "C" / "DATA";
  std::filesystem::create_directories(data);
  // The fixed seed gives the same users on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<UserRecord> users;
  {
    // The stream lives in its own block, so the file is flushed and closed before the scan reads
    // it.
    std::ofstream out(data / "USERS.DAT", std::ios::binary);
    for (int i = 0; i < 3000; ++i) {
      UserRecord u =
          user(("U" + std::to_string(i)).c_str(), static_cast<double>(random() % 200), i);
      u.Hidden = random() % 5 == 0 ? 1 : 0;
      users.push_back(u);
      const auto bytes = doorkit::encode(u);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
  }
  // With one row the first row is also the last, the smallest table the scan can compare against.
  for (std::int16_t rows : {1, 15, 30}) {
    kit_test::KitFixture f({.variables = {{"DOORKIT_DRIVE_C", (root.path() / "C").string()}}});
    f.kit.config.DataPath = "C:\\DATA";
    Report scanned, offered;
    scanned.RowCount = offered.RowCount = rows;
    ASSERT_TRUE(report::ScanUserBase(f.kit, scanned));
    // Hidden users are left out by hand here, as the scan is expected to leave them out itself.
    for (const UserRecord& u : users)
      if (u.Hidden == 0) report::InsertTopEntry(offered, u);
    EXPECT_EQ(names(scanned), names(offered)) << rows;
    EXPECT_EQ(scanned.TopTable[static_cast<std::size_t>(rows)].Calls,
              offered.TopTable[static_cast<std::size_t>(rows)].Calls);
  }
}

// Values from 1 to 30 are taken and others give 15. The 16-bit wrap comes before the range check,
// so 65541 counts as 5 while 40000 turns negative and gives 15.
TEST(Velorank, RowCountFromParameter2) {
  struct RowCase {
    const char* parameter;
    std::int16_t rows;
  };
  // clang-format off
  const RowCase cases[] = {
      {"30", 30}, {"31", 15}, {"0", 15}, {"-5", 15}, {"abc", 15}, {"7 ", 15}, {" 7", 7},
      {"40000", 15}, {"65541", 5}, {"", 15}, {"QUICK", 15}, {"1", 1},
  };
  // clang-format on
  for (const RowCase& c : cases)
    EXPECT_EQ(report::RowCountFrom(c.parameter), c.rows) << '"' << c.parameter << '"';
}

// Lines that start with a semicolon use no slot. The others fill slots from 1 on, cut to four
// characters, and slots the file does not reach keep their defaults. An empty line still takes a
// slot and blanks it, as an empty file does with slot 1.
TEST(Velorank, TheColourFileFillsSlotsInOrder) {
  test_common::TempDir root;
  kit_test::KitFixture f;
  const std::string ini = (root.path() / "KVL-VELO.INI").string();
  struct IniCase {
    const char* what;
    std::string content;
    std::vector<std::string> slots;  // 1..8
  };
  // The defaults are indexed from 0 and the slots from 1, so d[2] belongs to slot 3.
  const std::vector<std::string> d = {"@X03", "@X07", "@X03", "@X02",
                                      "@X05", "@X04", "@X16", "@X13"};
  std::string twelve;
  // Makes @X11 to @X22; the last four find no slot and must do no harm.
  for (int i = 1; i <= 12; ++i) twelve += "@X" + std::to_string(10 + i) + "\r\n";
  // clang-format off
  const std::vector<IniCase> cases = {
      {"comments",     "; title\r\n@X0E\r\n;x\r\n@X1F\r\n",  {"@X0E", "@X1F", d[2], d[3], d[4], d[5], d[6], d[7]}},
      {"first four",   "@X0Exyz\r\n",                         {"@X0E", d[1], d[2], d[3], d[4], d[5], d[6], d[7]}},
      {"empty file",   "",                                    {"",     d[1], d[2], d[3], d[4], d[5], d[6], d[7]}},
      {"empty line",   "\r\n@X0A",                            {"",     "@X0A", d[2], d[3], d[4], d[5], d[6], d[7]}},
      {"twelve lines", twelve,  {"@X11", "@X12", "@X13", "@X14", "@X15", "@X16", "@X17", "@X18"}},
  };
  // clang-format on
  for (const IniCase& c : cases) {
    { std::ofstream(ini, std::ios::binary) << c.content; }
    // A new Report with defaults for each case keeps one file's colours from leaking into the
    // next.
    Report r;
    report::SetDefaultColours(r);
    report::ReadColourFile(f.machine().dos(), r, ini);
    std::vector<std::string> slots;
    for (std::size_t s = 1; s <= 8; ++s) slots.push_back(r.ColourSlots[s].str());
    EXPECT_EQ(slots, c.slots) << c.what;
  }
  Report none;
  report::SetDefaultColours(none);
  report::ReadColourFile(f.machine().dos(), none, (root.path() / "missing.ini").string());
  // A missing file changes nothing, unlike an empty one: slot 7 still has its default, d[6].
  EXPECT_EQ(none.ColourSlots[7], "@X16");
}

}  // namespace
