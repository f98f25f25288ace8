// The report as a new user would start it: the built velorank on node 1 of
// the demo board (a local node), headless, the local screen read back from
// the dump.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "common/demo_board.h"
#include "common/door_process.h"
#include "common/temp_files.h"
#include "doorkit/records.h"

namespace {

namespace fs = std::filesystem;
using doorkit::UserRecord;
using test_common::DoorRun;
using test_common::lines_of;
using test_common::read_file;

// The demo board written under a temporary root, changed as a test needs.
class DemoBoard {
 public:
  // These constants are also keys: remove() and Board::file() look a file up by its DOS path, so
  // the spelling here has to match the board's own entry.
  static constexpr char kUsers[] = "C:\\ORVANE\\DATA\\USERS.DAT";
  static constexpr char kDrop[] = "C:\\ORVANE\\DATA\\ORVDOOR.1";

  // Each DemoBoard starts from its own demo board and changes it in memory; run() writes it to
  // disk, so every edit has to come before run().
  DemoBoard() : board_(test_common::demo_board()) {}

  board::Board& board() { return board_; }
  const fs::path& root() const { return dir_.path(); }
  fs::path host(std::string_view dos_path) const { return board::host_path(dir_.path(), dos_path); }

  // Replaces the whole user base. Records are encoded one after another, so the vector's order is
  // the file order, which decides ties. An empty vector leaves a file of zero bytes, which is a
  // different case from remove(), where the file is gone.
  void set_users(const std::vector<UserRecord>& users) {
    auto& bytes = board_.file(kUsers).bytes;
    bytes.clear();
    for (const UserRecord& u : users) {
      const auto record = doorkit::encode(u);
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
  }
  void edit_drop(const std::function<void(doorkit::DropRecord&)>& edit) {
    test_common::edit_record(board_, kDrop, edit);
  }
  // Compares the path exactly; a path the board does not hold removes nothing and gives no error.
  void remove(std::string_view dos_path) {
    std::erase_if(board_.files, [&](const board::BoardFile& f) { return f.dos_path == dos_path; });
  }
  // KVL-VELO.INI in the directory the door runs in.
  void set_colour_file(const std::string& content) { colour_file_ = content; }

  // velorank with standard output and error into files.
  DoorRun run(std::vector<std::string> args = {"1"}) {
    board::write_board(board_, dir_.path());
    test_common::DoorLaunch launch{.program = test_common::built_program("velorank"),
                                   .args = std::move(args),
                                   .cwd = dir_.path() / "door",
                                   .out = dir_.path() / "stdout",
                                   .err = dir_.path() / "stderr"};
    // The directory has to exist before the colour file is written into it, since an ofstream that
    // cannot open its file fails silently, and before the door starts there.
    fs::create_directories(launch.cwd);
    // Without set_colour_file() no file is written; with an empty string an empty file is, and the
    // two give different colours. Binary mode keeps the CR LF pairs as given, and the temporary
    // stream closes at the end of the statement, so the content is on disk before the door starts.
    if (colour_file_) std::ofstream(launch.cwd / "KVL-VELO.INI", std::ios::binary) << *colour_file_;
    const fs::path dump = dir_.path() / "screen";
    launch.env = {"DOORKIT_CONSOLE=headless", "DOORKIT_SCREEN_DUMP=" + dump.string()};
    const auto board_env = test_common::board_settings(board_, dir_.path());
    launch.env.insert(launch.env.end(), board_env.begin(), board_env.end());
    // The dump path goes both into the environment, where the door learns where to write its
    // screen, and to run_door(), which gets the same path to read; the two have to agree.
    return test_common::run_door(launch, dump);
  }

 private:
  test_common::TempDir dir_{"velorank"};
  board::Board board_;
  std::optional<std::string> colour_file_;
};

// The window after the start-up: rows 3 on; the report's lines from row 3.
constexpr int kHeaderRow = 3;
// The header stands in row 3 and an empty row in 4, so rank n is in row n + 4 as long as the list
// does not scroll.
constexpr int kFirstRankRow = 5;

// 79 characters wide; the tests that compare a full 80-column row add one blank.
const std::string kHeader =
    " #  Name/Handle      Group/Location          Upload-Bytes   Dnload-Bytes  Calls";

// clang-format off
const std::vector<std::string> kDemoRows = {
    " 1  Data Hoarder     Server Room 3         234.567.890.12          1.024     15",
    " 2  Rick Rocket      Lakeside                  58.412.330     41.230.775    287",
    " 3  Bartholomew Fitz Dublin, Ireland           31.250.000      2.500.000    133",
    " 4  Jörg Müller      Düsseldorf                27.000.000     15.000.000     98",
    " 5  Françoise Lefèvr Besançon                  19.500.000      7.250.000     77",
    " 6  Modem Mike       Llanfairpwllgwyngyll,     12.800.000      9.100.000     64",
    " 7  Ansi Annie       Pixel Park                 9.999.999     12.345.678    212",
    " 8  Baud Barbara     Rivertown                  8.800.000      4.400.000    156",
    " 9  Zmodem Zack      Transfer Junction          7.654.321      2.345.678     88",
    "10  Upload Ursula    Seaside                    6.500.000        320.000     45",
    "11  Carrier Carl     Dialtone Valley            6.000.000      8.000.000    301",
    "12  Null Modem Ned   Cable Street               5.000.000      5.000.000     27",
    "13  Tie Fighter      Outer Rim                  4.200.000      3.100.000     60",  // ties: file order
    "14  Tie Breaker      Wimbledon                  4.200.000      1.800.000     61",
    "15  Tied Up          Knotting Hill              4.200.000        600.000     19",
};
// clang-format on
const std::string kDemoUpload =
    "Upload:  46.428.901.234 Bytes /    8962 Files  Messages: 10533   Calls: 49411";
// Both totals are the sum over BBS1.DAT and BBS2.DAT; the gap test below shows the share of
// BBS1.DAT alone.
const std::string kDemoDnload = "Dnload:  92.734.567.890 Bytes /   31021 Files  Velorank v1.0";

// The row of a rank without a user: 2 + 54 + 1 + 14 + 1 + 6 + 1 = 79 columns, with the zeros in
// columns 57, 72 and 79, where the right-aligned figures of a filled row end.
std::string empty_row(int rank) {
  const std::string nr = (rank < 10 ? " " : "") + std::to_string(rank);
  return nr + std::string(54, ' ') + "0" + std::string(14, ' ') + "0" + std::string(6, ' ') + "0";
}

// The screen rows that hold rank numbers, in order.
std::vector<std::string> rank_rows(const DoorRun& run) {
  std::vector<std::string> rows;
  // Starts at the header's row and not at the first rank's, because a long list scrolls the header
  // away and leaves a rank in row 3.
  for (int r = kHeaderRow; r <= 25; ++r) {
    const std::string s = run.row(r);
    // A rank has its last digit in column 2 and blanks in columns 3 and 4, for one digit as for
    // two. The header has # in column 2 and the totals a letter, so they drop out. The length
    // check comes first to keep substr() and s[1] in range, and the cast keeps bytes above 127
    // valid for isdigit().
    if (s.size() > 4 && s.substr(2, 2) == "  " && std::isdigit(static_cast<unsigned char>(s[1])))
      rows.push_back(s);
  }
  return rows;
}

TEST(VelorankReport, TheDemoBoardCharacterForCharacterInTheSlotColours) {
  DemoBoard board;
  const DoorRun run = board.run();
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  // Stops here if the dump is incomplete, because the checks below index rows up to 23.
  ASSERT_EQ(run.screen.size(), 25u);
  EXPECT_EQ(run.trimmed(1).substr(0, 17), " User:Rick Rocket") << "the status bar stays";
  EXPECT_EQ(run.row(kHeaderRow), kHeader + " ");
  EXPECT_EQ(run.trimmed(kHeaderRow + 1), "");
  for (std::size_t i = 0; i < kDemoRows.size(); ++i)
    EXPECT_EQ(run.trimmed(kFirstRankRow + static_cast<int>(i)), kDemoRows[i]) << "rank " << i + 1;
  EXPECT_EQ(run.trimmed(20), "");
  EXPECT_EQ(run.trimmed(21), kDemoUpload);
  EXPECT_EQ(run.trimmed(22), kDemoDnload);
  EXPECT_EQ(run.trimmed(23), "");

  // Columns in the colours of their slots.
  struct Span {
    // Columns count from 1 and both ends are included; attr is the text attribute, background in
    // the high hex digit and foreground in the low one.
    int from, to, attr;
  };
  // clang-format off
  const Span row_spans[] = {
      {1, 4, 0x03},     // rank and two blanks: slot 1
      {5, 21, 0x07},    // name and blank: slot 2
      {22, 43, 0x03},   // location and blank: slot 3
      {44, 58, 0x02},   // upload and the blank of the second half: slot 4
      {59, 73, 0x05},   // download and blank: slot 5
      {74, 79, 0x04},   // calls: slot 6
  };
  // clang-format on
  for (int r = kFirstRankRow; r < kFirstRankRow + 15; ++r)
    for (const Span& s : row_spans)
      for (int c = s.from; c <= s.to; ++c)
        ASSERT_EQ(run.attr(c, r), s.attr) << "row " << r << " column " << c;
  for (int c = 1; c <= 79; ++c) EXPECT_EQ(run.attr(c, kHeaderRow), 0x16) << "header column " << c;
  // The download total ends in column 45 and two blanks follow. The first still has the total's
  // colour; the closing line's colour starts with the second, in column 47, and its text runs from
  // 48 to 60.
  for (int c = 1; c <= 46; ++c) EXPECT_EQ(run.attr(c, 22), 0x13) << "totals column " << c;
  for (int c = 47; c <= 60; ++c) EXPECT_EQ(run.attr(c, 22), 0x16) << "closing line column " << c;
  EXPECT_TRUE(run.state.ends_with("exit=0\n"));
}

TEST(VelorankReport, TheCaptureFileGetsTheStrippedCutCopyAppended) {
  DemoBoard board;
  board.edit_drop([](doorkit::DropRecord& d) { d.CaptureOn = 1; });
  // The capture file gets content before the run, so that a door that overwrites it instead of
  // appending fails the test.
  board::BoardFile& old = board.board().file("C:\\ORVANE\\LOGS\\ORVCAP.1");
  const std::string before = "an earlier session\r\n";
  old.bytes.assign(before.begin(), before.end());
  const DoorRun run = board.run();
  ASSERT_EQ(run.exit_code, 0) << run.errors;

  // The capture is compared as raw bytes in cp437, while the screen rows of the other tests are
  // UTF-8; hence the separate spelling of ranks 4 and 5 below.
  const std::string capture = read_file(board.host("C:\\ORVANE\\LOGS\\ORVCAP.1"));
  // The header's call is "@CLS@" + the colour + 79 characters: cut at 79 before
  // the quiet pass turns "@CLS@" into ESC "[2J".
  std::string expected = before + "\x1b[2J" + kHeader.substr(0, 74) + "\r\n\r\n";
  // cp437 of the demo's accented names, as the file holds them.
  const std::vector<std::string> cp437_rows = {
      kDemoRows[0],
      kDemoRows[1],
      kDemoRows[2],
      " 4  J\x94rg M\x81ller      D\x81sseldorf                27.000.000     15.000.000     98",
      " 5  Fran\x87oise Lef\x8avr Besan\x87on                  19.500.000      7.250.000     77",
  };
  for (const std::string& row : cp437_rows) expected += row + "\r\n";
  EXPECT_TRUE(capture.starts_with(expected)) << capture.substr(0, expected.size() + 80);
  EXPECT_TRUE(capture.ends_with("\r\n" + kDemoUpload + "  \r\n" + kDemoDnload + "\r\n")) << capture;
  // One earlier line, the header and its empty line, 15 ranks, then an empty line and the two
  // totals: 21 lines.
  EXPECT_EQ(lines_of(capture).size(), 1u + 2u + 15u + 3u);
}

TEST(VelorankReport, ACaptureFileThatCannotBeMadeEndsTheDoorNamingTheHostFile) {
  DemoBoard board;
  board.edit_drop([](doorkit::DropRecord& d) { d.CaptureOn = 1; });
  // With a directory at the capture file's path, opening it as a file fails with the host's reason
  // that the test expects at the end of standard error.
  board.board().dirs.push_back("C:\\ORVANE\\LOGS\\ORVCAP.1");
  const DoorRun run = board.run();
  EXPECT_NE(run.exit_code, 0);
  const std::string host_side = "C:\\ORVANE\\LOGS\\ORVCAP.1 is " +
                                board.host("C:\\ORVANE\\LOGS\\ORVCAP.1").string() +
                                ": Is a directory\n";
  EXPECT_NE(run.errors.find("Runtime error"), std::string::npos) << run.errors;
  EXPECT_TRUE(run.errors.ends_with(host_side)) << run.errors;
}

// The accepted range ends at 30, and anything refused falls back to 15 rows. A leading blank is
// skipped, but a trailing one makes the text no number. The value wraps at 16 bits before the
// range is checked: 65541 - 65536 = 5, so five rows are shown.
TEST(VelorankReport, Parameter2SetsTheRowCount) {
  struct RowsCase {
    const char* parameter;
    std::size_t rows;
  };
  // clang-format off
  const RowsCase cases[] = {
      {"30", 30}, {"31", 15}, {" 7", 7}, {"7 ", 15}, {"65541", 5}, {"QUICK", 15},
  };
  // clang-format on
  for (const RowsCase& c : cases) {
    DemoBoard board;
    const DoorRun run = board.run({"1", c.parameter});
    ASSERT_EQ(run.exit_code, 0) << c.parameter << run.errors;
    const std::vector<std::string> rows = rank_rows(run);
    if (c.rows == 30) {
      // 35 lines and a line end in the window of rows 3 to 25: ranks 12 to 30 stay.
      ASSERT_EQ(rows.size(), 19u);
      EXPECT_EQ(rows.front().substr(0, 2), "12");
      EXPECT_EQ(rows.back(),
                "30  Tiny Tim         Small Bay                      1.235          1.000      3 ");
      EXPECT_EQ(run.trimmed(23), kDemoUpload);
    } else {
      ASSERT_EQ(rows.size(), c.rows) << '"' << c.parameter << '"';
      for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], kDemoRows[i] + " ");
      // One empty row separates the ranks from the totals: with 7 rows the ranks fill rows 5 to 11
      // and the upload total is in row 13.
      EXPECT_EQ(run.trimmed(kFirstRankRow + static_cast<int>(c.rows) + 1), kDemoUpload)
          << c.parameter;
    }
  }
}

TEST(VelorankReport, TheColourFileColoursTheSlots) {
  DemoBoard board;
  // Lines that start with a semicolon use up no slot, so @X0E goes to slot 1 and @X1F to slot 2;
  // slots the file does not reach keep their defaults.
  board.set_colour_file("; title\r\n@X0E\r\n;x\r\n@X1Fxyz\r\n");
  const DoorRun run = board.run();
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.attr(1, kFirstRankRow), 0x0E);
  EXPECT_EQ(run.attr(5, kFirstRankRow), 0x1F);
  EXPECT_EQ(run.attr(22, kFirstRankRow), 0x03) << "slot 3 keeps its default";
  EXPECT_EQ(run.trimmed(kFirstRankRow), kDemoRows[0]) << "only 4 characters of a line count";

  DemoBoard empty;
  empty.set_colour_file("");  // one empty line: slot 1 changes no colour
  const DoorRun plain = empty.run();
  ASSERT_EQ(plain.exit_code, 0) << plain.errors;
  EXPECT_EQ(plain.attr(1, kFirstRankRow), 0x16) << "still the header's colour";
  EXPECT_EQ(plain.attr(1, kFirstRankRow + 1), 0x04) << "still the calls' colour of the row before";
  EXPECT_EQ(plain.attr(5, kFirstRankRow), 0x07);
}

// Download and calls are fixed, so the expected rows differ just in what a test passes in.
UserRecord user(const std::string& name, double up, const std::string& location = "Somewhere") {
  UserRecord u;
  u.UserName = name;
  u.Location = location;
  u.UploadBytes = up;
  u.DownloadBytes = 100;
  u.Calls = 1;
  return u;
}

TEST(VelorankReport, EmptyRowsAndMissingStatistics) {
  DemoBoard board;
  UserRecord hidden = user("Hidden", 1000);
  hidden.Hidden = 1;
  // Three users but one rank: a hidden user and one without uploads are both left out, and ranks 2
  // to 4 become empty rows.
  board.set_users({user("Only One", 5000), hidden, user("Zero", 0)});
  board.remove("C:\\ORVANE\\DATA\\BBS1.DAT");  // BBS2.DAT alone is never read
  const DoorRun run = board.run({"1", "4"});
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.trimmed(kFirstRankRow),
            " 1  Only One         Somewhere                      5.000            100      1");
  for (int rank = 2; rank <= 4; ++rank)
    EXPECT_EQ(run.trimmed(kFirstRankRow + rank - 1), empty_row(rank));
  // With nothing to add up, the byte totals print as blanks, while files, messages and calls print
  // as 0.
  EXPECT_EQ(run.trimmed(kFirstRankRow + 5),
            "Upload:                 Bytes /       0 Files  Messages: 0       Calls: 0");
  EXPECT_EQ(run.trimmed(kFirstRankRow + 6),
            "Dnload:                 Bytes /       0 Files  Velorank v1.0");
}

TEST(VelorankReport, AGapInTheStatisticsFilesEndsTheSum) {
  DemoBoard board;
  // BBS2.DAT moves to BBS3.DAT: only BBS1.DAT counts.
  for (board::BoardFile& f : board.board().files)
    if (f.dos_path == "C:\\ORVANE\\DATA\\BBS2.DAT") f.dos_path = "C:\\ORVANE\\DATA\\BBS3.DAT";
  const DoorRun run = board.run();
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.trimmed(21),
            "Upload:  45.678.901.234 Bytes /    8812 Files  Messages: 10233   Calls: 48211");
  EXPECT_EQ(run.trimmed(22), "Dnload:  91.234.567.890 Bytes /   30121 Files  Velorank v1.0");
}

TEST(VelorankReport, NoUserBaseGivesTheNoticeLocallyAndExitZero) {
  // The notice names the DOS path only; one more line on standard error
  // names the host file and the host's reason.
  struct Case {
    const char* what;
    std::function<void(DemoBoard&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", [](DemoBoard& b) { b.remove(DemoBoard::kUsers); }, "No such file or directory"},
      {"a directory",
       [](DemoBoard& b) {
         // The file entry goes first, since one path cannot be both a file and a directory when
         // the board is written.
         b.remove(DemoBoard::kUsers);
         b.board().dirs.push_back(DemoBoard::kUsers);
       },
       "Is a directory"},
  };
  for (const Case& c : cases) {
    DemoBoard board;
    c.make(board);
    const DoorRun run = board.run();
    EXPECT_EQ(run.exit_code, 0) << c.what;
    const std::string notice = "■ File not found [C:\\ORVANE\\DATA\\USERS.DAT]";
    EXPECT_EQ(run.trimmed(3), "ORVANE UART doorkit Version 1.0Beta");
    std::string rule;
    // Built in a loop because the line character takes several bytes in UTF-8, so the string
    // constructor that repeats a single char cannot make it.
    for (int i = 0; i < 76; ++i) rule += "─";
    EXPECT_EQ(run.trimmed(4), rule);
    EXPECT_EQ(run.trimmed(5), notice);
    EXPECT_EQ(run.errors, notice + "\nC:\\ORVANE\\DATA\\USERS.DAT is " +
                              board.host(DemoBoard::kUsers).string() + ": " + c.reason + "\n")
        << c.what << ": headless, the notice also goes to standard error, with the host's side";
    for (int r = 6; r <= 25; ++r) EXPECT_EQ(run.trimmed(r), "") << "no report";
  }
}

TEST(VelorankReport, AnEmptyUserBaseGivesEmptyRowsAndTheTotals) {
  DemoBoard board;
  board.set_users({});
  const DoorRun run = board.run();
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  for (int rank = 1; rank <= 15; ++rank)
    EXPECT_EQ(run.trimmed(kFirstRankRow + rank - 1), empty_row(rank));
  // The totals come from the statistics files, so an empty user base leaves them unchanged.
  EXPECT_EQ(run.trimmed(21), kDemoUpload);
}

TEST(VelorankReport, AShortLastRecordEndsTheDoorWithError100) {
  DemoBoard board;
  board.set_users({user("Full", 10), user("Cut", 20)});
  // The cut has to fall inside the second record. If the record size changes, check this number: a
  // length of whole records would leave no short record to test.
  board.board().file(DemoBoard::kUsers).bytes.resize(1500);
  const DoorRun run = board.run();
  EXPECT_EQ(run.exit_code, 100);
  EXPECT_TRUE(run.errors.starts_with("Runtime error 100")) << run.errors;
  EXPECT_TRUE(run.state.ends_with("exit=100\n"));
  // The error has to come before any output of the report, so the header may not appear in any row
  // of the window.
  for (int r = 3; r <= 25; ++r)
    EXPECT_EQ(run.trimmed(r).find("Name/Handle"), std::string::npos) << "no report";
}

TEST(VelorankReport, AReadOnlyUserBaseEndsTheDoorWithError5) {
  DemoBoard board;
  board.board().file(DemoBoard::kUsers).read_only = true;
  const DoorRun run = board.run();
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_TRUE(run.errors.starts_with("Runtime error 5")) << run.errors;
}

// Names and locations are the users' own: only colour codes act in them.
TEST(VelorankReport, HostileHandlesAreShownAsTheyStand) {
  DemoBoard board;
  // Uploads fall from 900 to 500, so the ranks follow the order given here. The literal with
  // control bytes is split because a hex escape takes in every hex digit after it, and a and b are
  // hex digits. Control bytes come out as question marks.
  board.set_users({
      user("@HANGUP@", 900, "@CLS@"),
      user("@PAUSE@@DELAY@", 800, "@GOTOXY:1,1@"),
      user("ctrl\x01"
           "a\x07"
           "b",
           700, "\x1b[2J\x1b[31m"),
      user("@X1FBlue Max", 600, "@NAME:B9@"),
      user("@PAUSEON@@MCI1", 500, "@ENTER@"),
  });
  // Six rows for five users: the ranks end in row 10, so row 11 has to be empty; a line end or a
  // cursor jump taken from a name would shift that.
  const DoorRun run = board.run({"1", "6"});
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  // clang-format off
  const std::vector<std::string> expected = {
      " 1  @HANGUP@         @CLS@                            900            100      1",
      " 2  @PAUSE@@DELAY@   @GOTOXY:1,1@                     800            100      1",
      " 3  ctrl?a?b         ?[2J?[31m                        700            100      1",
      " 4  Blue Max     @NAME:B9@                        600            100      1",  // 4 of 16 were the code
      " 5  @PAUSEON@@MCI1   @ENTER@                          500            100      1",
  };
  // clang-format on
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(run.trimmed(kFirstRankRow + static_cast<int>(i)), expected[i]) << "rank " << i + 1;
  EXPECT_EQ(run.attr(5, kFirstRankRow + 3), 0x1F) << "a board may colour its handles";
  // The name is cut to 16 characters with the code counted, which leaves 12 on the screen in
  // columns 5 to 16. After the blank in 17 the location starts in column 18 instead of 22.
  EXPECT_EQ(run.attr(18, kFirstRankRow + 3), 0x03) << "and the door's next colour still acts";
  EXPECT_EQ(run.trimmed(kHeaderRow), kHeader) << "no clear screen, no cursor jump";
  EXPECT_EQ(run.trimmed(kFirstRankRow + 6), "") << "no line ends from the user base";
}

}  // namespace
