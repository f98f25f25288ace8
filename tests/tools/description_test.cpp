/*
 * Feeds small board descriptions to the parser and checks the result from three sides: the bytes
 * that land on disk, the environment handed to a door, and the errors raised for bad input. The
 * write tests run text through parse_board into a Board and then through write_board into a
 * temporary folder, where each DOS drive becomes a folder of its own. Files are identified by
 * normalized DOS path, so sections and calls that spell a path differently work on the same file.
 * Expected offsets are written as plain numbers, so a change in a record layout shows up here.
 */
#include "board/description.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "board/board.h"
#include "common/temp_files.h"
#include "doorkit/records.h"

using board::Board;
using board::DescriptionError;
using board::parse_board;
using test_common::read_bytes;
using test_common::TempDir;

namespace {

// Does no range check, so callers assert the size of the file before they slice it.
std::string bytes_at(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

}  // namespace

// One description exercises the section kinds together, including two sections that add to one
// file and [file] sections that alter files defined earlier.
TEST(BoardDescription, WritesEverySectionKindUnderItsDriveFolder) {
  const Board b = parse_board(R"(
; a comment
[board]
Orvane = C:\BBS\

[config C:\BBS\CONFIG.1]
BoardName = "Café ░"
Baud = -1
ComParity = N
LanguageDirs[5] = d:\text
@9999 = 7F

[user c:\bbs\data\users.dat]
UserName = "  spaced  "
UploadBytes = 1234.5
[user C:\BBS\DATA\USERS.DAT]
UserName = Bare words
Hidden = 1

[strings C:\BBS\STRS1.1 C:\BBS\STRS1.2]
2 = "two"
Records = 3
@512 = 41

[text D:\TEXT\A.ANS]
|←[1m"x" ; not a comment
|
|→
[text D:\TEXT\B.TXT]
Eol = lf
FinalEol = no
|one
|two

[raw D:\RAW.BIN]
00 ff 1B5B
[raw D:\EMPTY.DAT]

[file C:\BBS\DATA\USERS.DAT]
Size = 1500
ReadOnly = yes
[file D:\RAW.BIN]
@6 = AA

[dir C:\BBS\LOGS]
)");
  TempDir root;
  board::write_board(b, root.path());
  const auto& r = root.path();

  const auto config = read_bytes(r / "C/BBS/CONFIG.1");
  // Stops here if the size is wrong, since the offsets below would then read outside the vector.
  ASSERT_EQ(config.size(), 10000u);
  // The length byte counts code page 437 bytes, not UTF-8 bytes: the name takes nine bytes in the
  // description and six in the record. The literal is split because "\x06" would otherwise swallow
  // the hex digits "Caf".
  EXPECT_EQ(bytes_at(config, 0, 7),
            "\x06"
            "Caf\x82 \xB0");
  // Baud -1 is stored as a four-byte two's complement number, hence four FF bytes.
  EXPECT_EQ(bytes_at(config, 858, 4), "\xFF\xFF\xFF\xFF");
  EXPECT_EQ(config[862], 'N');
  // Each directory slot takes 61 bytes, a length byte and 60 characters, so index 5 starts at 4643
  // + 305 = 4948.
  EXPECT_EQ(bytes_at(config, 4643 + 61 * 5, 8),
            "\x07"
            "d:\\text");  // values stay as written
  // A patch at @9999 reaches the last byte of the 10000-byte record.
  EXPECT_EQ(config[9999], 0x7F);

  const auto users = read_bytes(r / "C/BBS/DATA/USERS.DAT");
  // The two [user] sections spell the path in different case but fill one file: 2 * 1000 bytes,
  // cut to 1500 by Size.
  ASSERT_EQ(users.size(), 1500u);  // two records, then cut
  // Quotes keep the outer blanks, giving 2 + 6 + 2 = 10 characters; the unquoted value below
  // happens to have the same length.
  EXPECT_EQ(bytes_at(users, 0, 11), "\x0A  spaced  ");
  EXPECT_EQ(bytes_at(users, 1000, 11),
            "\x0A"
            "Bare words");
  EXPECT_EQ(users[1403], 1);  // Hidden of record 2, before the cut
  struct stat st {};
  ASSERT_EQ(stat((r / "C/BBS/DATA/USERS.DAT").c_str(), &st), 0);
  // 0222 masks the write bits of owner, group and others, and ReadOnly has to clear them all.
  EXPECT_EQ(st.st_mode & 0222, 0u);

  // One [strings] section with two paths writes the same content to both files.
  for (const char* name : {"C/BBS/STRS1.1", "C/BBS/STRS1.2"}) {
    const auto strs = read_bytes(r / name);
    // Records = 3 gives 3 * 256 = 768 bytes. String 1 was never set and stays empty with length 0,
    // string 2 starts at byte 256, and the @512 patch lands on the length byte of string 3.
    ASSERT_EQ(strs.size(), 768u) << name;
    EXPECT_EQ(strs[0], 0);
    EXPECT_EQ(bytes_at(strs, 256, 4), "\x03two");
    EXPECT_EQ(strs[512], 0x41);
  }

  // Only the leading bar is removed, so quotes and semicolons after it are content. The arrows
  // become their code page 437 bytes 1B and 1A, and lines end in CR LF unless Eol says otherwise.
  EXPECT_EQ(test_common::read_file(r / "D/TEXT/A.ANS"),
            "\x1B[1m\"x\" ; not a comment\r\n\r\n\x1A\r\n");
  EXPECT_EQ(test_common::read_file(r / "D/TEXT/B.TXT"), "one\ntwo");
  // The raw section supplies four bytes. The patch at @6 makes the file longer, and the gap at
  // bytes 4 and 5 is filled with zeros.
  EXPECT_EQ(read_bytes(r / "D/RAW.BIN"),
            (std::vector<std::uint8_t>{0x00, 0xFF, 0x1B, 0x5B, 0, 0, 0xAA}));
  // A [raw] section without content still creates its file, with length zero.
  EXPECT_TRUE(std::filesystem::is_regular_file(r / "D/EMPTY.DAT"));
  EXPECT_EQ(std::filesystem::file_size(r / "D/EMPTY.DAT"), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(r / "C/BBS/LOGS"));

  // Writing again replaces everything, read-only files included.
  EXPECT_NO_THROW(board::write_board(b, root.path()));
}

TEST(BoardDescription, EnvironmentNamesEveryDriveAndTheHomeAsWritten) {
  const Board b = parse_board("[board]\nOrvane = C:\\BBS\\\n[raw E:\\X]\n[dir D:\\LOGS]\n");
  TempDir root;
  const auto env = board::board_environment(b, root.path());
  // Three drives and the home make four entries. C appears only through the home path, the drives
  // come in letter order although E is named before D, and the home keeps its trailing backslash.
  ASSERT_EQ(env.size(), 4u);
  EXPECT_EQ(env[0], std::make_pair(std::string("DOORKIT_DRIVE_C"), (root.path() / "C").string()));
  EXPECT_EQ(env[1].first, "DOORKIT_DRIVE_D");
  EXPECT_EQ(env[2].first, "DOORKIT_DRIVE_E");
  EXPECT_EQ(env[3], std::make_pair(std::string("ORVANE"), std::string("C:\\BBS\\")));
}

TEST(BoardDescription, DosPathsMapToOneFolderPerDrive) {
  EXPECT_EQ(board::normalize_dos_path("c:\\Bbs\\\\Data\\"), "C:\\BBS\\DATA");
  // The root keeps its backslash, while deeper paths lose a trailing one.
  EXPECT_EQ(board::normalize_dos_path("D:\\"), "D:\\");
  EXPECT_EQ(board::host_path("/r", "c:\\orvane\\config.1"),
            std::filesystem::path("/r/C/ORVANE/CONFIG.1"));
  // In order: no drive, a drive without a root, a parent step, a dot step, a forward slash, a
  // digit as drive and an empty path.
  for (const char* bad :
       {"BBS\\DATA", "C:BBS", "C:\\..\\X", "C:\\A\\.\\B", "C:\\A/B", "1:\\X", ""}) {
    EXPECT_THROW(board::normalize_dos_path(bad), std::invalid_argument) << bad;
  }
}

TEST(BoardDescription, RejectsWhatItCannotTakeAsWritten) {
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"Orvane = C:\\X",                                  1, "before the first [section]"},
      {"[users C:\\U.DAT]",                               1, "unknown section"},
      {"[user]",                                          1, "needs the DOS path"},
      {"[user BBS\\U.DAT]",                               1, "no DOS path"},
      {"[board C:\\X]",                                   1, "names no files"},
      {"[user C:\\U]\nPassword = x",                      2, "no field \"Password\""},
      {"[user C:\\U]\nUserName = \"" "0123456789012345678901234567890\"", 2, "31 characters, the field holds 30"},
      {"[user C:\\U]\nUserName = \"a",                    2, "closing double quote"},
      {"[user C:\\U]\nUserName = \"\xE2\x82\xAC\"",       2, "U+20AC has no code page 437 byte"},
      {"[user C:\\U]\nUserName = \"\xC3\"",               2, "malformed UTF-8"},
      {"[user C:\\U]\nHidden = 256",                      2, "no whole number from 0 to 255"},
      {"[user C:\\U]\nCalls = 2147483648",                2, "no whole number"},
      {"[user C:\\U]\nUploadBytes = 1e",                  2, "no real number"},
      {"[config C:\\C]\nBlankerDelay = 40000",            2, "from -32768 to 32767"},
      {"[config C:\\C]\nComParity = NO",                  2, "2 characters, the field holds 1"},
      {"[config C:\\C]\nLanguageDirs[0] = x",             2, "no field"},
      {"[config C:\\C]\nLanguageDirs[6] = x",             2, "no field"},
      {"[config C:\\C]\nBoardName[1] = x",                2, "no field"},
      {"[user C:\\U]\n@999 = 01 02",                      2, "beyond the 1000 bytes"},
      {"[user C:\\U]\n@1 = 0G",                           2, "hex bytes"},
      {"[user C:\\U]\njust words",                        2, "name = value"},
      {"[user C:\\U]\n|content",                          2, "belongs in a [text] section"},
      {"[strings C:\\S]\nRecords = 2\n5 = x",             1, "string 5 lies beyond Records = 2"},
      {"[strings C:\\S]\n0 = x",                          2, "means nothing"},
      {"[text C:\\T]\nEol = crcr",                        2, "crlf, lf, cr or none"},
      {"[raw C:\\R]\n1B5",                                2, "hex bytes"},
      {"[file C:\\F]\nReadOnly = maybe",                  2, "yes or no"},
      {"[dir C:\\D]\nSize = 1",                           2, "means nothing"},
      {"[text C:\\T]\n[oops",                             2, "ends with \"]\""},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A wrongly accepted text is recorded as a failure and the loop goes on, so one run reports
    // each such case. An exception of another type would leave the loop and end the test.
    try {
      parse_board(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const DescriptionError& e) {
      EXPECT_EQ(e.line(), c.line) << c.text;
      // The expected text only has to occur somewhere in the message, so wording around it may
      // change freely.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.text << "\n -> " << e.what();
    }
  }
}

TEST(BoardDescription, TheApiBuildsFixturesToo) {
  // Tests may add files to a parsed board directly.
  Board b = parse_board("[text C:\\BBS\\NOTE.TXT]\n|hi\n");
  doorkit::UserRecord u;
  u.UserName = "Api User";
  const auto record = doorkit::encode(u);
  // file() creates the entry when the board has none. The next line reaches the same entry through
  // another spelling, and the written size of 1000 confirms that one record went in.
  b.file("c:\\bbs\\data\\USERS.DAT").append(record);
  b.file("C:\\BBS\\DATA\\USERS.DAT").read_only = true;
  ASSERT_NE(b.find("C:\\BBS\\NOTE.TXT"), nullptr);
  // Unlike file(), find() returns null for an unknown path.
  EXPECT_EQ(b.find("C:\\BBS\\NONE"), nullptr);
  TempDir root;
  board::write_board(b, root.path());
  EXPECT_EQ(read_bytes(root.path() / "C/BBS/DATA/USERS.DAT").size(), 1000u);
  EXPECT_EQ(test_common::read_file(root.path() / "C/BBS/NOTE.TXT"), "hi\r\n");
}
