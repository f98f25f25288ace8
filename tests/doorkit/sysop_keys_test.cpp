// The sysop's keys in the two key readers, on a started door: what each key
// changes, which keys make the reader wait for the next one, and the key
// sets of SysopGetKey and ChatGetKey.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <vector>

#include "common/temp_files.h"
#include "doorkit/key_input.h"
#include "doorkit/output.h"
#include "platform/dos/file_system.h"
#include "platform/pc/pc_keys.h"
#include "session_rig.h"

namespace {

using session_test::kUartNode;
using session_test::SessionRig;
namespace scan = platform::scan;

enum class Reader { kSysop, kChat };

char read_key(doorkit::Kit& kit, Reader r) {
  return r == Reader::kSysop ? doorkit::SysopGetKey(kit) : doorkit::ChatGetKey(kit);
}

// These keys are pushed with a character code of 0, so the scan code alone tells them apart.
constexpr std::uint8_t kAltA = 0x1E, kAltC = 0x2E, kAltF = 0x21, kAltG = 0x22, kAltH = 0x23,
                       kAltI = 0x17, kAltQ = 0x10, kAltS = 0x1F, kAltX = 0x2D, kF2 = 0x3C,
                       kF3 = 0x3D, kF7 = 0x41;

// The two readers treat the same bytes differently. SysopGetKey answers a whole sequence with one
// 0 and the next call gives the 'z', whereas ChatGetKey hands over each byte, so "\x1b[Az" takes
// two calls in one and four in the other.
TEST(SysopGetKey, SwallowsTheCallersEscapeSequencesButChatGetKeyPassesThemOn) {
  struct Case {
    Reader reader;
    const char* typed;
    std::vector<char> keys;
  };
  // clang-format off
  const Case cases[] = {
      {Reader::kSysop, "\x1b[Az",  {0, 'z'}},        // a cursor key: all three bytes go
      {Reader::kSysop, "\x1bqz",   {0, 'z'}},        // ESC and whatever follows it
      {Reader::kSysop, "\x07z",    {0, 'z'}},        // BEL reaches no caller of SysopGetKey
      {Reader::kChat,  "\x1b[Az",  {27, '[', 'A', 'z'}},
      {Reader::kChat,  "\x07",     {7}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SessionRig rig(kUartNode);
    std::vector<char> keys;
    rig.door([&] {
      rig.caller_types(c.typed);
      // One read is made for each expected key, so a reader that swallowed too little would show a
      // leftover byte in place of the 'z'.
      for (std::size_t i = 0; i < c.keys.size(); ++i) keys.push_back(read_key(rig.kit(), c.reader));
    });
    EXPECT_EQ(keys, c.keys) << c.typed;
  }
}

TEST(SysopGetKey, TheChatKeysAndTheirStandIns) {
  // F1 and F2 run a line chat and F3 the split-screen chat (each ended here
  // by the ESC behind it): all three return CR as after a chat; inside a
  // chat F1 ends it with ESC; a local ESC reaches the chat as it is.
  struct Case {
    Reader reader;
    std::uint8_t ascii, scan;
    char key;
  };
  // clang-format off
  const Case cases[] = {
      {Reader::kSysop, 0,  scan::kF1,   13},
      {Reader::kSysop, 0,  kF2,         13},
      {Reader::kSysop, 0,  kF3,         13},
      {Reader::kSysop, 0,  scan::kHome, 0},
      {Reader::kSysop, 27, scan::kEsc,  0},
      {Reader::kChat,  0,  scan::kF1,   27},
      {Reader::kChat,  0,  kF2,         0},
      {Reader::kChat,  0,  scan::kHome, 0},
      {Reader::kChat,  27, scan::kEsc,  27},
  };
  // clang-format on
  bool returned = false;
  // Each case gets its own rig, so a chat or a waiting key from one case cannot reach the next.
  for (const Case& c : cases) {
    SessionRig rig;
    rig.door([&] {
      rig.push_key(c.ascii, c.scan);
      // Only SysopGetKey opens a chat for these keys, and that chat needs an ESC to end. In the
      // ChatGetKey cases no ESC is queued, as it would stay in the buffer and break the check for
      // an empty one.
      const bool chat =
          c.reader == Reader::kSysop && (c.scan == scan::kF1 || c.scan == kF2 || c.scan == kF3);
      if (chat) rig.push_key(27, scan::kEsc);
      // An exit of the door leaves the lambda before the flag is set again, and the expectations
      // inside would then be skipped unnoticed. The check after rig.door catches that.
      returned = false;
      EXPECT_EQ(read_key(rig.kit(), c.reader), c.key) << int(c.scan);
      returned = true;
      EXPECT_EQ(rig.machine().keyboard().buffered(), 0u) << "the scan code went with its key";
    });
    EXPECT_TRUE(returned) << int(c.scan) << ": the door ended inside the key";
  }
}

TEST(SysopGetKey, F10SwitchesTheBarOffAndOnAndTheCursorKeepsItsPlace) {
  SessionRig rig;
  rig.door([&] {
    doorkit::Kit& kit = rig.kit();
    platform::CrtConsole& con = rig.machine().console();
    // Window row 5 is screen row 7 because the window starts at row 3 (3 + 5 - 1).
    con.GotoXY(10, 5);  // in the door's window, rows 3 on: screen row 7
    // The screen counts columns and rows from 0; adding 1 gives the same base as GotoXY. These are
    // screen positions, not window positions, so they stay comparable when the window changes.
    const auto cursor = [&] {
      return std::pair(rig.machine().screen().cursor_col() + 1,
                       rig.machine().screen().cursor_row() + 1);
    };
    ASSERT_EQ(cursor(), std::pair(10, 7));

    rig.push_key(0, scan::kF10);
    // SysopGetKey does not return for F10, so a plain key must be queued behind it to end the
    // call.
    rig.push_key('k');
    EXPECT_EQ(doorkit::SysopGetKey(kit), 'k') << "F10 waits for the next key";
    EXPECT_EQ(kit.drop.StatusBarOn, 0);
    EXPECT_EQ(rig.row(1), "");
    EXPECT_EQ(rig.row(2), "");
    EXPECT_EQ(rig.machine().screen().cell(0, 0).attr, 0x00) << "black on black";
    // The window now starts at row 1 instead of row 3. The cursor must still be on screen row 7,
    // so its row within the window has to change from 5 to 7.
    EXPECT_EQ(cursor(), std::pair(10, 7));
    EXPECT_EQ(con.window(), (platform::WindowRect{1, 1, 80, 25}));
    EXPECT_EQ(kit.session().LineCount, 0);

    rig.push_key(0, scan::kF10);
    rig.push_key('k');
    EXPECT_EQ(doorkit::SysopGetKey(kit), 'k');
    EXPECT_EQ(kit.drop.StatusBarOn, 1);
    EXPECT_EQ(rig.row(1).substr(0, 16), " User:Ada Caller");
    EXPECT_EQ(cursor(), std::pair(10, 7));
    EXPECT_EQ(con.window(), (platform::WindowRect{1, 3, 80, 25}));
    EXPECT_EQ(kit.session().LineCount, 2);

    // Twice within one wait: the bar as it was, the cursor in its place.
    rig.push_key(0, scan::kF10);
    // ChatGetKey returns 0 for an F10 instead of waiting on. The two calls below therefore take
    // one F10 each, and the 'k' is left for SysopGetKey.
    rig.push_key(0, scan::kF10);
    rig.push_key('k');
    EXPECT_EQ(doorkit::ChatGetKey(kit), 0);
    EXPECT_EQ(doorkit::ChatGetKey(kit), 0);
    EXPECT_EQ(doorkit::SysopGetKey(kit), 'k');
    EXPECT_EQ(kit.drop.StatusBarOn, 1);
    EXPECT_EQ(rig.row(1).substr(0, 16), " User:Ada Caller");
    EXPECT_EQ(cursor(), std::pair(10, 7));
  });
}

// Only "ans", in either case, turns into "ASC". Every other value in the table, the unknown "xyz"
// and the empty text included, turns into "ANS".
TEST(SysopGetKey, AltASwitchesTheEmulationWhateverItsCase) {
  // clang-format off
  const std::pair<const char*, const char*> cases[] = {
      {"ans", "ASC"}, {"ANS", "ASC"}, {"asc", "ANS"}, {"xyz", "ANS"}, {"", "ANS"},
  };
  // clang-format on
  for (const auto& [before, after] : cases) {
    SessionRig rig;
    rig.door([&] {
      rig.kit().drop.Emulation = before;
      rig.push_key(0, kAltA);
      rig.push_key('k');
      EXPECT_EQ(doorkit::SysopGetKey(rig.kit()), 'k');
      EXPECT_EQ(rig.kit().drop.Emulation.str(), after) << before;
    });
  }
}

// PgUp stops at the top of the range while PgDn wraps at the bottom. 2147483347 + 300 is exactly
// INT_MAX, the last value that needs no clamping, and 2147483600 + 300 would pass it. Downwards,
// INT_MIN + 100 - 300 lies 200 below INT_MIN and comes out as INT_MAX - 199.
TEST(SysopGetKey, PgUpAndPgDnMoveTheTimeBy300WithinThe32BitRange) {
  struct Case {
    Reader reader;
    std::uint8_t key;
    std::int32_t before, after;
  };
  // clang-format off
  const Case cases[] = {
      {Reader::kSysop, scan::kPgUp, 1000,           1300},
      {Reader::kSysop, scan::kPgUp, 2147483600,     INT_MAX},
      {Reader::kChat,  scan::kPgUp, 2147483600,     INT_MAX},
      {Reader::kSysop, scan::kPgUp, 2147483347,     INT_MAX},
      {Reader::kSysop, scan::kPgDn, 1000,           700},
      {Reader::kChat,  scan::kPgDn, 1000,           700},
      {Reader::kSysop, scan::kPgDn, INT_MIN + 100,  INT_MAX - 199},  // wraps, as the registers did
  };
  // clang-format on
  for (const Case& c : cases) {
    SessionRig rig;
    rig.door([&] {
      doorkit::Kit& kit = rig.kit();
      // With no time used, TimeLeft must equal SecondsLeft, so the checks below can compare both
      // with the same number.
      kit.drop.TimeCountedFrom = "10:00:00";  // nothing used yet
      kit.session().SecondsLeft = c.before;
      rig.push_key(0, c.key);
      // Both readers return 0 for these keys rather than waiting for the next, so no plain key is
      // queued behind them.
      EXPECT_EQ(read_key(kit, c.reader), 0);
      EXPECT_EQ(kit.session().SecondsLeft, c.after) << c.before;
      EXPECT_EQ(kit.drop.TimeLeft, c.after) << "checked at once";
      // The bar shows whole minutes with the rest cut off: 1300 seconds read as 21 and 700 as 11.
      // std::stol skips any blanks in front of the number.
      EXPECT_EQ(std::stol(rig.row(1).substr(46, 10)), c.after / 60) << "and shown";
    });
  }
}

TEST(SysopGetKey, AltICyclesThroughTheDefaultPagesAndPage1) {
  SessionRig rig;
  std::vector<int> pages;
  rig.door([&] {
    // Thirteen presses cover the first round of seven pages and a second one of six. Page 17 comes
    // up only on the first press; after page 1 the cycle goes on with 18.
    for (int i = 0; i < 13; ++i) {
      rig.push_key(0, kAltI);
      rig.push_key('k');
      EXPECT_EQ(doorkit::SysopGetKey(rig.kit()), 'k');
      pages.push_back(rig.kit().session().StatusPage);
    }
  });
  EXPECT_EQ(pages, (std::vector<int>{17, 18, 19, 20, 21, 22, 1, 18, 19, 20, 21, 22, 1}));
}

// The last two columns give the flag that each reader should set for the key, with kNone where the
// key belongs to the other set or sets no flag. All four flags are checked every time, so a key
// that sets a wrong one fails too.
TEST(SysopGetKey, FlagAndPageKeysInEachKeySet) {
  enum Flag { kNone, kFlagC, kFlagF2, kFlagG, kFlagS };
  struct Case {
    const char* key;
    std::uint8_t scan;
    Flag sysop, chat;
  };
  // clang-format off
  const Case cases[] = {
      {"Alt-C", kAltC, kFlagC,  kFlagC},
      {"F7",    kF7,   kFlagC,  kNone},
      {"Alt-F", kAltF, kFlagF2, kFlagF2},
      {"Alt-G", kAltG, kFlagG,  kNone},
      {"Alt-S", kAltS, kNone,   kFlagS},
      {"Alt-I", kAltI, kNone,   kNone},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (const Reader reader : {Reader::kSysop, Reader::kChat}) {
      SessionRig rig;
      rig.door([&] {
        doorkit::Kit& kit = rig.kit();
        rig.push_key(0, c.scan);
        // The 'k' ends the read for a reader that waits on after the key. One that returns at once
        // leaves it in the buffer, which does no harm as the rig is used for one read only.
        rig.push_key('k');
        read_key(kit, reader);
        const Flag expected = reader == Reader::kSysop ? c.sysop : c.chat;
        EXPECT_EQ(kit.drop.FlagC, expected == kFlagC ? 1 : 0) << c.key;
        EXPECT_EQ(kit.drop.FlagF2, expected == kFlagF2 ? 1 : 0) << c.key;
        EXPECT_EQ(kit.session().FlagG, expected == kFlagG ? 1 : 0) << c.key;
        EXPECT_EQ(kit.drop.FlagS, expected == kFlagS ? 1 : 0) << c.key;
        // The bar shows each flag as a letter, a capital when it is set and a small one when it is
        // not. FlagG is checked in the session alone.
        EXPECT_EQ(rig.row(1)[73], expected == kFlagS ? 'S' : 's') << c.key;
        EXPECT_EQ(rig.row(1)[74], expected == kFlagC ? 'C' : 'c') << c.key;
        EXPECT_EQ(rig.row(1)[76], expected == kFlagF2 ? 'F' : 'f') << c.key;
        if (c.scan == kAltI) {
          EXPECT_EQ(kit.session().StatusPage, reader == Reader::kSysop ? 17 : 1)
              << "no page cycle in a chat";
        }
      });
    }
  }
  // Unlike Alt-I, the page number keys work in both readers.
  for (const auto& [alt, page] : {std::pair(scan::kAlt1, 1), std::pair<std::uint8_t, int>(0x80, 9),
                                  std::pair(scan::kAlt0, 10)}) {
    for (const Reader reader : {Reader::kSysop, Reader::kChat}) {
      SessionRig rig;
      rig.door([&] {
        rig.push_key(0, alt);
        rig.push_key('k');
        read_key(rig.kit(), reader);
        EXPECT_EQ(rig.kit().session().StatusPage, page);
      });
    }
  }
}

TEST(SysopGetKey, MacrosGoToTheCallerWithTheirCodes) {
  // The macro numbers run through the shifted function keys first: Shift-F1 is 0 and Ctrl-F1 plus
  // 9 is 10 + 9 = 19, the last index used here.
  SessionRig rig(std::string(kUartNode) +
                 "SysopMacros[0] = \"first\"\nSysopMacros[19] = \"@X0Flast\"\n");
  rig.door([&] {
    rig.push_key(0, scan::kShiftF1);
    rig.push_key(0, scan::kCtrlF1 + 9);
    // A macro key ends the read with 0 in both readers, so two calls take the two keys.
    EXPECT_EQ(doorkit::SysopGetKey(rig.kit()), 0);
    EXPECT_EQ(doorkit::ChatGetKey(rig.kit()), 0);
  });
  // The code @X0F reaches the caller as the ANSI sequence for bright white on black, not as the
  // typed characters.
  EXPECT_EQ(rig.line.sent, "first\x1b[1;37;40mlast");
}

TEST(SysopGetKey, AltQSwitchesTheCaptureFileOnAppendingAndOff) {
  // The two rounds check appending to a file that has text in it and creating one that is missing.
  for (const bool exists : {true, false}) {
    SessionRig rig;
    const auto file = rig.host("C:\\BBS\\LOGS\\ORVCAP.1");
    if (exists) std::ofstream(file, std::ios::binary) << "earlier\r\n";
    rig.door([&] {
      doorkit::Kit& kit = rig.kit();
      // Setting the default mode first makes the later check mean something: the share mode found
      // after Alt-Q can only have been set during the read.
      rig.machine().dos().set_file_mode(platform::kFileModeDefault);
      rig.push_key(0, kAltQ);
      rig.push_key('k');
      EXPECT_EQ(doorkit::SysopGetKey(kit), 'k');
      EXPECT_EQ(kit.drop.CaptureOn, 1);
      EXPECT_EQ(rig.machine().dos().file_mode(), platform::kFileModeShareDenyNone);
      EXPECT_EQ(rig.row(1)[75], 'Q');
      doorkit::DoorWriteLn(kit, "typed");
      rig.push_key(0, kAltQ);
      // The second Alt-Q goes through the other reader, which shows that both act on the same
      // capture state. It returns 0 at once, so no key is queued behind it.
      EXPECT_EQ(doorkit::ChatGetKey(kit), 0);
      EXPECT_EQ(kit.drop.CaptureOn, 0);
      EXPECT_FALSE(kit.CaptureFile->is_open());
      doorkit::DoorWriteLn(kit, "not captured");
    });
    // The text written after the second Alt-Q must be absent, and the line written in between must
    // follow whatever the file held before.
    EXPECT_EQ(test_common::read_file(file), std::string(exists ? "earlier\r\n" : "") + "typed\r\n");
  }
}

TEST(SysopGetKey, AltHHangsUpAndAltXLeavesTheLineUp) {
  struct Case {
    std::uint8_t scan;
    int code;
    const char* reason;
    const char* sent;
  };
  // clang-format off
  const Case cases[] = {
      {kAltH, 0,   "\xFE Sysop hangup.", "ATH0\r\r"},
      {kAltX, 100, "\xFE Sysop exit.",   ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (const Reader reader : {Reader::kSysop, Reader::kChat}) {
      SessionRig rig(kUartNode);
      bool returned = false;
      // Both keys end the door inside the read, so returned stays false and the exit code comes
      // from rig.door. The differences are the code, the reason on row 4 and the line: Alt-H sends
      // the modem's hang-up command, Alt-X sends nothing and so leaves the caller connected.
      const int code = rig.door([&] {
        rig.push_key(0, c.scan);
        read_key(rig.kit(), reader);
        returned = true;
      });
      EXPECT_FALSE(returned);
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(rig.row(4), c.reason);
      EXPECT_EQ(rig.row(5), "") << "a remote sysop exit is no error";
      EXPECT_EQ(rig.line.sent, c.sent);
    }
  }
}

}  // namespace
