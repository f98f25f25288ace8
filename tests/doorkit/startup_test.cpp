// DoorStartup and DoorClose in process, on small boards.
#include "doorkit/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/temp_files.h"
#include "doorkit/kit.h"
#include "doorkit/records.h"
#include "doorkit/status_bar.h"
#include "doorkit/string_table.h"
#include "platform/core/program_exit.h"
#include "common/startup_board.h"

namespace {

using startup_test::BoardMachine;
using startup_test::small_board;
using test_common::read_file;

// The plain board has Baud 0, so the door starts as a local session. The start-up clock reads
// 10:00:00, and LastLocalKeyTime begins with that time.
TEST(DoorStartup, SessionStartValuesOnALocalNode) {
  BoardMachine b(small_board());
  doorkit::Kit& kit = b.kit();
  doorkit::DoorStartup(kit);
  const doorkit::SessionState& s = kit.session();
  EXPECT_EQ(kit.DoorNode, 1);
  EXPECT_FALSE(kit.QuickStart);
  EXPECT_EQ(s.Node, 1);
  EXPECT_EQ(s.NextEvent.Time, "00:00");
  EXPECT_EQ(s.NextEvent.Flags, 1);
  EXPECT_EQ(s.LastEvent.Time, "xx:xx");
  EXPECT_EQ(s.ScreenRows, 25);
  EXPECT_EQ(s.LineCount, 1);
  EXPECT_EQ(s.PauseOn, 0);
  EXPECT_EQ(s.StatusPage, 1);
  EXPECT_EQ(s.CarrierWatch, 1);
  EXPECT_EQ(s.TimeWatch, 1);
  EXPECT_EQ(s.LastLocalKeyTime, "10:00:00");
  EXPECT_EQ(s.SecondsLeft, 3600);
  EXPECT_EQ(s.SxDoorTime, 0u);
  EXPECT_EQ(s.KeySource, 0);
  EXPECT_EQ(kit.config.BoardName, "Test Board");
  EXPECT_EQ(kit.drop.LocalOnly, 1);  // Baud 0
  EXPECT_EQ(kit.drop.TimeCountedFrom, "09:30:00");
  EXPECT_EQ(doorkit::GetStr(kit, 1), "Hello");
  EXPECT_EQ(b.machine().dos().file_mode(), platform::kFileModeDefault);  // no capture
  EXPECT_EQ(kit.CaptureFile, nullptr);
  EXPECT_EQ(b.errors(), "");
}

TEST(DoorStartup, StatusBarAboveTheWindowOfRowsThreeTo23) {
  // A 50-line setting falls back to 25 lines on the 25-row screen.
  for (const char* extra : {"", "Lines25 = 0\nLines50 = 1\n"}) {
    BoardMachine b(small_board(extra));
    doorkit::Kit& kit = b.kit();
    doorkit::DoorStartup(kit);
    EXPECT_EQ(kit.session().ScreenRows, 25) << extra;
    // The fallback is written back into the configuration too, so Lines25 and Lines50 agree with
    // ScreenRows for code that reads them later.
    EXPECT_EQ(kit.config.Lines25, 1) << extra;
    EXPECT_EQ(kit.config.Lines50, 0) << extra;
    // Rows 1 and 2 hold the bar, and the window takes rows 3 to 23 with both ends included, which
    // gives the door 23 - 3 + 1 = 21 rows.
    EXPECT_EQ(b.machine().console().window(), (platform::WindowRect{1, 3, 80, 23})) << extra;
    EXPECT_TRUE(b.row(1).starts_with(" User:Ada Caller ")) << extra;
    EXPECT_TRUE(b.row(2).starts_with(" Location:Lakeside ")) << extra;
    EXPECT_EQ(b.machine().screen().cell(0, 0).attr, 0x30) << extra;
  }
}

// The cursor keeps its place on the screen, now counted in the door's window;
// one in the status bar's rows stays where the window put it.
TEST(DoorStartup, CursorKeepsTheStartPosition) {
  // Positions count from 1 on the whole screen. Row 10 lies inside the window and stays put, as
  // window row 10 - 3 + 1 = 8. Row 2 lies above the window's top, so the cursor ends in the
  // window's first cell, column 1 of row 3.
  struct Case {
    int col, row;                // before, screen
    int screen_col, screen_row;  // after
  };
  // clang-format off
  const Case cases[] = {
      {5, 10,  5, 10},
      {7,  2,  1,  3},
  };
  // clang-format on
  for (const Case& c : cases) {
    BoardMachine b(small_board());
    // The cursor has to be placed before DoorStartup, while the window is still the full screen,
    // so that these are screen coordinates.
    b.machine().console().GotoXY(c.col, c.row);
    doorkit::DoorStartup(b.kit());
    // StartX and StartY hold the position found at entry, even when setting the window has moved
    // the cursor.
    EXPECT_EQ(b.kit().StartX, c.col);
    EXPECT_EQ(b.kit().StartY, c.row);
    EXPECT_EQ(b.machine().screen().cursor_col() + 1, c.screen_col);
    EXPECT_EQ(b.machine().screen().cursor_row() + 1, c.screen_row);
  }
}

// The word is the second argument, after the node number. A quick start leaves the string table
// unread, so GetStr returns an empty text for a number that a normal start fills.
TEST(DoorStartup, QuickInAnyCaseSkipsTheStringTable) {
  for (const char* quick : {"quick", "QUICK", "Quick"}) {
    BoardMachine b(small_board(), {"door", "1", quick});
    doorkit::DoorStartup(b.kit());
    EXPECT_TRUE(b.kit().QuickStart) << quick;
    EXPECT_EQ(doorkit::GetStr(b.kit(), 1), "") << quick;
  }
  BoardMachine b(small_board(), {"door", "1", "15"});
  doorkit::DoorStartup(b.kit());
  EXPECT_FALSE(b.kit().QuickStart);
  EXPECT_EQ(doorkit::GetStr(b.kit(), 200), "Three minutes left");
}

// "01" finds CONFIG.01, but the configuration is read as CONFIG.1.
TEST(DoorStartup, ConfigFoundAsTypedButReadByNumberStaysCleared) {
  // The fourth argument of small_board renames the configuration file, so CONFIG.1 is not there to
  // read. Start-up still runs to its end, with cleared settings instead of an error.
  BoardMachine b(small_board("", "", "", "C:\\BBS\\CONFIG.01"), {"door", "01"});
  doorkit::Kit& kit = b.kit();
  doorkit::DoorStartup(kit);
  EXPECT_EQ(kit.DoorNode, 1);
  EXPECT_EQ(kit.config.BoardName, "");
  // The cleared Baud of 0 is also what makes LocalOnly 1 below, although no drop file was read.
  EXPECT_EQ(kit.config.Baud, 0);
  EXPECT_EQ(kit.drop.UserName, "");  // DataPath empty: no drop file either
  EXPECT_EQ(kit.drop.LocalOnly, 1);
  EXPECT_EQ(kit.session().ScreenRows, 25);
}

TEST(DoorStartup, CommSettingsComeFromTheConfiguration) {
  BoardMachine b(
      small_board("Baud = 2400\nCommDriver = 7\nComPort = 2\n"
                  "ComParity = \"E\"\nComDataBits = 7\nComStopBits = 2\n"
                  "ComIrqOverride = 5\nComBaseText = \"$3E8\"\nComVectorText = \"13\"\n"));
  doorkit::Kit& kit = b.kit();
  doorkit::DoorStartup(kit);
  const comm::ComSettings& s = kit.comm.settings();
  EXPECT_EQ(s.Baud, 2400);
  EXPECT_EQ(s.CommDriver, 7);
  EXPECT_EQ(s.ComPort, 2);
  EXPECT_EQ(s.ComParity, 'E');
  EXPECT_EQ(s.ComDataBits, 7);
  EXPECT_EQ(s.ComStopBits, 2);
  EXPECT_EQ(s.ComIrqOverride, 5);
  EXPECT_EQ(s.ComBaseText, "$3E8");
  EXPECT_EQ(s.ComVectorText, "13");
  EXPECT_EQ(kit.drop.LocalOnly, 0);  // a remote session stays remote
}

// Mended: a text that is no clock time would stop the caller's time from
// running down, so the count starts at the start-up's clock time.
TEST(DoorStartup, TimeCountedFromMustBeAClockTime) {
  // A text is kept when it is three pairs of digits parted by colons, with the hour up to 23 and
  // the minute up to 59. So 9:30:00 fails for its missing digit, 24:00:00 for its hour, 09:60:00
  // for its minute and 09-30-00 for its separators.
  struct Case {
    const char* text;
    const char* kept_as;
  };
  // clang-format off
  const Case cases[] = {
      {"09:30:00", "09:30:00"},
      {"23:59:59", "23:59:59"},
      {"",         "10:00:00"},
      {"9:30:00",  "10:00:00"},
      {"09:30",    "10:00:00"},
      {"ab:cd:ef", "10:00:00"},
      {"24:00:00", "10:00:00"},
      {"09:60:00", "10:00:00"},
      {"09-30-00", "10:00:00"},
  };
  // clang-format on
  for (const Case& c : cases) {
    BoardMachine b(small_board("", std::string("TimeCountedFrom = \"") + c.text + "\"\n"));
    doorkit::DoorStartup(b.kit());
    EXPECT_EQ(b.kit().drop.TimeCountedFrom, c.kept_as) << c.text;
  }
}

TEST(LoadDropRecord, SxDoorReplacesTheDropRecordWhenAllowedAndNew) {
  const std::string sxdoor = "[drop C:\\BBS\\DATA\\SXDOOR.1]\nUserName = \"Sx Caller\"\n";
  struct Case {
    const char* config_extra;
    std::string more;
    const char* name;
  };
  // SXDOOR.1 wins when UseSxDoor is 1 and the file exists. If either is missing, the ordinary drop
  // file is used, so a board without SXDOOR.1 may leave the switch on. The file counts as new here
  // because SxDoorTime starts at 0.
  const Case cases[] = {
      {"UseSxDoor = 1\n", sxdoor, "Sx Caller"},
      {"UseSxDoor = 0\n", sxdoor, "Ada Caller"},
      {"UseSxDoor = 1\n", "", "Ada Caller"},
  };
  for (const Case& c : cases) {
    BoardMachine b(small_board(c.config_extra, "", c.more));
    doorkit::DoorStartup(b.kit());
    EXPECT_EQ(b.kit().drop.UserName, c.name) << c.config_extra << c.more;
  }
}

TEST(LoadDropRecord, SxDoorWithTheTimeStampAlreadySeenIsPassedOver) {
  BoardMachine b(small_board("UseSxDoor = 1\n", "",
                             "[drop C:\\BBS\\DATA\\SXDOOR.1]\nUserName = \"Sx Caller\"\n"));
  doorkit::Kit& kit = b.kit();
  doorkit::DoorStartup(kit);
  platform::DirEntry sx;
  ASSERT_EQ(b.machine().dos().FindFirst("C:\\BBS\\DATA\\SXDOOR.1", platform::attr::kArchive, sx),
            0);
  // A stamp of 0 would equal the starting SxDoorTime, and the file would look already seen from
  // the first.
  ASSERT_NE(sx.time, 0u);

  kit.session().SxDoorTime = sx.time;
  doorkit::LoadDropRecord(kit);
  EXPECT_EQ(kit.drop.UserName, "Ada Caller");
  // One more than the file's stamp is a later time, yet the file is read: the stamps are compared
  // for being different, not for which is newer.
  kit.session().SxDoorTime = sx.time + 1;
  doorkit::LoadDropRecord(kit);
  EXPECT_EQ(kit.drop.UserName, "Sx Caller");
}

// Files opened by record must be writable: a read-only drop file is one that
// does not open.
TEST(LoadDropRecord, AReadOnlyOrMissingDropFileLeavesItCleared) {
  struct Case {
    const char* config_extra;
    const char* more;
  };
  // The first board has a drop file that cannot be opened for writing, the second a DataPath with
  // no drop file in it. Neither ends the program: the record stays cleared and start-up goes on.
  const Case cases[] = {
      {"", "[file C:\\BBS\\DATA\\ORVDOOR.1]\nReadOnly = yes\n"},
      {"DataPath = \"C:\\BBS\\NODATA\"\n", ""},
  };
  for (const Case& c : cases) {
    BoardMachine b(small_board(c.config_extra, "", c.more));
    doorkit::DoorStartup(b.kit());
    EXPECT_EQ(b.kit().drop.UserName, "") << c.config_extra << c.more;
    EXPECT_EQ(b.kit().drop.StatusBarOn, 0) << c.config_extra << c.more;
  }
}

TEST(DoorStartup, CaptureFileIsCreatedOrAppendedToByTheDropNodeNumber) {
  // The drop file says node 7 while the door runs as node 1, so the extension .7 proves which
  // number names the file.
  const std::string capture = "CaptureOn = 1\nNodeNumber = 7\n";
  {
    BoardMachine b(small_board("", capture));
    doorkit::Kit& kit = b.kit();
    doorkit::DoorStartup(kit);
    EXPECT_EQ(b.machine().dos().file_mode(), platform::kFileModeShareDenyNone);
    ASSERT_NE(kit.CaptureFile, nullptr);
    EXPECT_TRUE(kit.CaptureFile->is_open());
    EXPECT_TRUE(std::filesystem::exists(b.host("C:\\BBS\\LOGS\\ORVCAP.7")));
    doorkit::DoorClose(kit);
  }
  BoardMachine b(small_board("", capture, "[text C:\\BBS\\LOGS\\ORVCAP.7]\n|old line\n"));
  doorkit::Kit& kit = b.kit();
  doorkit::DoorStartup(kit);
  ASSERT_NE(kit.CaptureFile, nullptr);
  kit.CaptureFile->WriteLn("new line");
  doorkit::DoorClose(kit);
  // DoorClose closes the file but leaves the pointer set, so it can still be asked.
  EXPECT_FALSE(kit.CaptureFile->is_open());
  EXPECT_EQ(read_file(b.host("C:\\BBS\\LOGS\\ORVCAP.7")), "old line\r\nnew line\r\n");
}

// LogPath names a directory that is not on the board, so the file cannot be created. The runtime
// error becomes exit code 3, the number in the message, and the second line of the message gives
// the host directory behind the DOS path.
TEST(DoorStartup, ACaptureFileThatCannotBeCreatedEndsTheProgram) {
  BoardMachine b(small_board("LogPath = \"C:\\BBS\\NOLOGS\"\n", "CaptureOn = 1\n"));
  const int code = b.machine().run([&] { doorkit::DoorStartup(b.kit()); });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(b.errors(), "Runtime error 3 creating C:\\BBS\\NOLOGS\\ORVCAP.1.\n"
                        "C:\\BBS\\NOLOGS\\ORVCAP.1 is " + b.host("C:\\BBS\\NOLOGS").string() +
                            ": No such file or directory\n");
}

TEST(DoorClose, FreesTheKitsMemory) {
  BoardMachine b(small_board());
  doorkit::Kit& kit = b.kit();
  doorkit::DoorStartup(kit);
  // The 384 KiB heap less the kit's own blocks leaves 333 whole kilobytes; after DoorClose the
  // full 384 must be back.
  EXPECT_EQ(doorkit::FreeHeapKilobytes(kit), 333);
  doorkit::DoorClose(kit);
  EXPECT_FALSE(kit.blocks_created);
  EXPECT_EQ(kit.blocks.Session, nullptr);
  for (const auto& block : kit.blocks.StringBlocks) EXPECT_EQ(block, nullptr);
  EXPECT_EQ(doorkit::FreeHeapKilobytes(kit), 384);
}

// How the body ends decides what the exit guard writes: the node record only
// for a signal once the door has started, and never after DoorClose.
TEST(DoorStartup, ASignalEndWritesTheNodeRecord) {
  struct Case {
    const char* name;
    bool close_first;
    bool signal;
    int exit_code;
    bool node_written;
  };
  // clang-format off
  const Case cases[] = {
      {"signal",                false, true,  128 + 15, true},
      {"runtime error",         false, false, 100,      false},
      {"signal after DoorClose", true,  true,  128 + 15, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    BoardMachine b(small_board());
    doorkit::Kit& kit = b.kit();
    // run() catches what the body throws and returns the exit code, so the test itself goes on. A
    // signal gives 128 plus its number, 128 + 15 = 143, and a runtime error gives its own number,
    // 100.
    const int code = b.machine().run([&] {
      doorkit::DoorStartup(kit);
      if (c.close_first) doorkit::DoorClose(kit);
      if (c.signal) throw platform::SignalExit{15};
      throw platform::RuntimeError{100, "reading somewhere"};
    });
    EXPECT_EQ(code, c.exit_code) << c.name;
    const auto node = b.host("C:\\BBS\\DATA\\NODE.1");
    ASSERT_EQ(std::filesystem::exists(node), c.node_written) << c.name;
    if (!c.node_written) continue;
    const std::string bytes = read_file(node);
    const auto record = doorkit::decode<doorkit::NodeRecord>(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(bytes.size(), doorkit::kNodeRecordSize);
    EXPECT_EQ(record.UserName, "Ada Caller");
    EXPECT_EQ(record.Status, 0);
    // An activity with nothing to tell is 20 blanks, not an empty text.
    EXPECT_EQ(record.Activity.str(), std::string(20, ' '));
  }
}

}  // namespace
