// The split-screen chat on a started door with a caller on a fake UART line
// and the fake clock: the frame and the names, each party's window with its
// breaks, BS, CR and scrolling, the same picture on the caller's screen as on
// the sysop's, the keys inside it, and its start and end.
#include "doorkit/split_chat.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/caller_screen.h"
#include "common/temp_files.h"
#include "doorkit/key_input.h"
#include "doorkit/node_status.h"
#include "doorkit/output.h"
#include "doorkit/records.h"
#include "platform/pc/pc_keys.h"
#include "session_rig.h"
#include "support/ascii.h"

namespace {

using session_test::count_of;
using session_test::kUartNode;
using session_test::SessionRig;
using test_common::CallerScreen;
using test_common::read_file;
namespace scan = platform::scan;
using support::ascii::kEsc;

// clang-format off
constexpr char         kLog[]      = "C:\\BBS\\LOGS\\LOG1.TXT";
constexpr int          kManyPasses = 100'000;
constexpr int          kBarRows    = 2;  // the local screen's rows above the caller's
constexpr std::uint8_t kAltR       = scan::letter('R');
constexpr std::uint8_t kAltV       = scan::letter('V');
constexpr std::uint8_t kAltQ       = scan::letter('Q');
constexpr std::uint8_t kF3         = scan::kF3;
// clang-format on

std::string x(std::size_t n) {
  return std::string(n, 'x');
}

// A 22-row frame as the board would draw it: "|" at columns 1 and 79, rules
// on rows 1, 11 and 22.
std::string frame_file() {
  const std::string rule = "+" + std::string(77, '-') + "+";
  const std::string side = "|" + std::string(77, ' ') + "|";
  std::string f = "[text C:\\BBS\\TEXT\\SPLIT.PCB]\nFinalEol = no\n|@CLS@" + rule + "\n";
  for (int row = 2; row <= 22; ++row) f += "|" + (row == 11 || row == 22 ? rule : side) + "\n";
  return f;
}

// What the chat left on both screens once it had nothing more to do, before
// the sysop's ESC.
struct Picture {
  CallerScreen caller;
  std::vector<std::string> local;  // rows 1..25
  int local_col = 0, local_row = 0;
  std::vector<std::uint8_t> local_attrs;  // row-major, 25 x 80

  // Columns 2..78 of caller row `row`, trimmed.
  std::string text(int row) const {
    std::string r = caller.row(row);
    r = r.size() > 1 ? r.substr(1, 77) : "";
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
  }
  std::vector<std::string> window(int first, int last) const {
    std::vector<std::string> rows;
    for (int r = first; r <= last; ++r) rows.push_back(text(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  std::uint8_t local_attr(int col, int row) const {
    return local_attrs[static_cast<std::size_t>((row - 1) * 80 + col - 1)];
  }
};

// A door on the UART node with the frame, the colours (strings 10 and 11)
// and the names. chat() runs SplitChat with the caller's bytes and the
// sysop's keys waiting; once the chat waits with nothing to do (its idle wait
// moved the fake clock on) the picture is taken and the sysop's ESC comes.
class SplitRig {
 public:
  explicit SplitRig(const std::string& config = "SysopName = \"Sam Sysop\"\n",
                    const std::string& drop = "",
                    support::DateTime start = {1999, 12, 31, 10, 0, 0, 0},
                    const std::string& more = "")
      : rig(std::string(kUartNode) + config,
            drop.find("ScreenLines") == std::string::npos ? drop + "ScreenLines = 24\n" : drop,
            start, frame_file() + more) {
    std::fstream strings(rig.host("C:\\BBS\\STRS1.1"),
                         std::ios::in | std::ios::out | std::ios::binary);
    for (const auto& [index, text] : {std::pair(10, "@X0E Sysop"), std::pair(11, "@X0B Caller"),
                                      std::pair(71, "@X07Press a key"), std::pair(72, "@X07More?"),
                                      std::pair(73, "@X0BThe sysop shows you a file"),
                                      std::pair(74, "@X0AThe sysop is back")}) {
      const auto record = doorkit::encode_string_record(text);
      strings.seekp((index - 1) * static_cast<std::streamoff>(record.size()));
      strings.write(reinterpret_cast<const char*>(record.data()),
                    static_cast<std::streamsize>(record.size()));
    }
  }

  // `keys`: the sysop's keys as (ASCII, scan) pairs; plain characters for
  // `sysop`. `before`: run after the start-up, before the chat.
  int chat(std::string_view caller, std::string_view sysop,
           std::vector<std::pair<std::uint8_t, std::uint8_t>> keys = {},
           const std::function<void()>& before = {}) {
    return rig.door([&] {
      if (before) before();
      sent_before_ = rig.line.sent.size();
      const std::int64_t began = rig.clock().now_ms();
      const int calls_before = rig.line.status_calls;
      rig.line.on_status = [this, began, calls_before](int calls) {
        if (!esc_pushed_ && (rig.clock().now_ms() > began || calls - calls_before > kManyPasses)) {
          take_picture();
          rig.push_key(kEsc, scan::kEsc);
          esc_pushed_ = true;
        }
      };
      rig.caller_types(caller);
      for (const char c : sysop) rig.push_key(static_cast<std::uint8_t>(c));
      for (const auto& [ascii, scan_code] : keys) rig.push_key(ascii, scan_code);
      doorkit::SplitChat(rig.kit());
      rig.line.on_status = nullptr;
      returned = true;
    });
  }

  std::string chat_bytes() const { return rig.line.sent.substr(sent_before_); }
  std::string log() const { return read_file(rig.host(kLog)); }

  SessionRig rig;
  Picture picture;
  bool returned = false;

 private:
  void take_picture() {
    picture.caller.feed(chat_bytes());
    picture.local.clear();
    picture.local_attrs.clear();
    for (int r = 1; r <= 25; ++r) picture.local.push_back(rig.row(r));
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c)
        picture.local_attrs.push_back(rig.machine().screen().cell(r, c).attr);
    picture.local_col = rig.machine().screen().cursor_col() + 1;
    picture.local_row = rig.machine().screen().cursor_row() + 1;
  }

  std::size_t sent_before_ = 0;
  bool esc_pushed_ = false;
};

// The caller's screen and the sysop's, below the status bar, show the same
// characters and the cursor at the same place.
void ExpectSamePicture(const Picture& p, const std::string& what) {
  for (int r = 1; r <= 23; ++r)
    EXPECT_EQ(p.caller.row(r), p.local[static_cast<std::size_t>(r - 1 + kBarRows)])
        << what << ": caller row " << r;
  EXPECT_EQ(p.caller.cursor_col(), p.local_col) << what;
  EXPECT_EQ(p.caller.cursor_row() + kBarRows, p.local_row) << what;
}

std::string lines(int from, int to, const char* prefix) {
  std::string s;
  for (int i = from; i <= to; ++i) s += prefix + std::to_string(i) + "\r";
  return s;
}

TEST(SplitChat, EachPartysTextStaysInItsWindowAndTheWindowScrollsKeepingTwoLines) {
  struct Case {
    const char* what;
    std::string sysop, caller;
    std::vector<std::string> sysop_rows, caller_rows;  // rows 2-10, rows 12-21
  };
  const std::string a72(72, 'a');
  // clang-format off
  const Case cases[] = {
      {"one line each",              "hello", "hi",  {"hello"}, {"hi"}},
      {"nine sysop lines fit",       lines(1, 8, "s") + "s9", "",
                                     {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"}, {}},
      {"the ninth CR scrolls",       lines(1, 9, "s") + "s10", "",
                                     {"s8", "s9", "s10"}, {}},
      {"ten caller lines fit",       "", lines(1, 9, "c") + "c10",
                                     {}, {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10"}},
      {"the tenth CR scrolls",       "", lines(1, 10, "c") + "c11",
                                     {}, {"c9", "c10", "c11"}},
      {"a word across 78 is carried", a72 + " bcdefgh", "", {a72, "bcdefgh"}, {}},
      {"a long run breaks at 79",    x(80), "",       {x(77), "xxx"}, {}},
      {"a blank at 79 breaks too",   x(77) + " y", "", {x(77), " y"}, {}},
      {"a break on the last row scrolls", lines(1, 8, "s") + x(78), "",
                                     {"s8", x(77), "x"}, {}},
      {"BS at column 2 does nothing", "\b\bab\r\bc", "", {"ab", "c"}, {}},
      {"BS takes the last character", "abc\b\bd", "abc\b\bd", {"ad"}, {"ad"}},
      {"control characters type nothing", "a\tb\x01" "c", "a\tb\x02" "c\x1b", {"abc"}, {"abc"}},
  };
  // clang-format on
  for (const Case& k : cases) {
    SplitRig c;
    c.chat(k.caller, k.sysop);
    ASSERT_TRUE(c.returned) << k.what;
    EXPECT_EQ(c.picture.window(2, 10), k.sysop_rows) << k.what;
    EXPECT_EQ(c.picture.window(12, 21), k.caller_rows) << k.what;
    EXPECT_EQ(c.picture.caller.row(11).substr(0, 20), "+" + std::string(19, '-')) << k.what;
    ExpectSamePicture(c.picture, k.what);
  }
}

TEST(SplitChat, TheCarriedWordIsErasedOnBothScreensAndWrittenOnTheNextRow) {
  SplitRig c;
  c.chat("", std::string(72, 'a') + " bcdefgh");
  ASSERT_TRUE(c.returned);
  const std::string sent = c.chat_bytes();
  const std::string s = "\x1b[1;33;40m";
  // "f" would go to column 79 of row 2: back over "bcde", the blanks, back
  // again; then the word at column 2 of row 3 and the "f" after it.
  EXPECT_NE(sent.find("\x1b[2;79H\x1b[4D    \x1b[4D\x1b[3;2H" + s + "bcde\x1b[3;6H" + s + "f"),
            std::string::npos)
      << sent;
}

TEST(SplitChat, CrHandsTheCursorToTheOtherPartysPlace) {
  struct Case {
    const char* what;
    std::string sysop, caller;
    int col, row;  // on the caller's screen
  };
  // clang-format off
  const Case cases[] = {
      {"the sysop's CR on an empty line",                        "\r",    "",   2, 12},
      {"after the sysop's line",                                 "ab\r",  "",   2, 12},
      {"after the caller's line",                                "ab",    "hello\r", 4, 2},
      {"the caller's CR at the foot of the window scrolls first", "",
                                                  lines(1, 10, "c"), 2, 2},
  };
  // clang-format on
  for (const Case& k : cases) {
    SplitRig c;
    c.chat(k.caller, k.sysop);
    ASSERT_TRUE(c.returned) << k.what;
    EXPECT_EQ(c.picture.caller.cursor_col(), k.col) << k.what;
    EXPECT_EQ(c.picture.caller.cursor_row(), k.row) << k.what;
    ExpectSamePicture(c.picture, k.what);
  }
}

TEST(SplitChat, EachTypistInTheirColourAndNoKeyOfTheSysopsIsLost) {
  // A pass takes the sysop's key, then the caller's byte: the caller's is
  // handled and the sysop's waits for the next pass.
  SplitRig c;
  c.chat("ab", "xy");
  ASSERT_TRUE(c.returned);
  EXPECT_EQ(c.picture.window(2, 10), std::vector<std::string>{"xy"});
  EXPECT_EQ(c.picture.window(12, 21), std::vector<std::string>{"ab"});
  for (const int col : {2, 3}) {
    EXPECT_EQ(c.picture.caller.attr(col, 2), 0x0E);
    EXPECT_EQ(c.picture.caller.attr(col, 12), 0x0B);
    EXPECT_EQ(c.picture.local_attr(col, 2 + kBarRows), 0x0E);
    EXPECT_EQ(c.picture.local_attr(col, 12 + kBarRows), 0x0B);
  }
  const std::string cc = "\x1b[1;36;40m", sc = "\x1b[1;33;40m";
  EXPECT_NE(
      c.chat_bytes().find(cc + "a\x1b[2;2H" + sc + "x\x1b[12;3H" + cc + "b\x1b[2;3H" + sc + "y"),
      std::string::npos)
      << c.chat_bytes();
}

TEST(SplitChat, TheNamesSitAtColumn60CutOrPaddedTo13AndActAsNoCode) {
  struct Case {
    std::string sysop, caller;
    std::string sysop_shown, caller_shown;
  };
  // clang-format off
  const Case cases[] = {
      {"Sam Sysop",          "Ada Caller", "Sam Sysop    ", "Ada Caller   "},
      {"Samantha Sysopwell", "@PAUSE@",    "Samantha Syso", "@PAUSE@      "},
      {"@X1F@CLS@",          "@HANGUP@",   "@X1F@CLS@    ", "@HANGUP@     "},
  };
  // clang-format on
  for (const Case& k : cases) {
    SplitRig c("SysopName = \"" + k.sysop + "\"\n");
    const std::size_t controls = c.rig.line.controls.size();
    c.chat("", "", {}, [&] { c.rig.kit().drop.UserName = k.caller; });
    ASSERT_TRUE(c.returned) << k.caller;
    EXPECT_EQ(c.picture.caller.row(11).substr(59, 13), k.sysop_shown);
    EXPECT_EQ(c.picture.caller.row(22).substr(59, 13), k.caller_shown);
    EXPECT_EQ(c.picture.caller.row(22).substr(72), std::string(6, '-') + "+")
        << "padded, not longer";
    ExpectSamePicture(c.picture, k.caller);
    EXPECT_EQ(c.rig.line.controls.size(), controls) << k.caller << ": the line was not dropped";
  }
}

TEST(SplitChat, TheCallersTextNeverActsAsACodeWhenAScrollOrACarryWritesItAgain) {
  // Ten lines of codes fill the caller's window, the CR after them scrolls
  // it (writing the last two again), and a word carried past column 78 is
  // written again on the next row.
  const std::string codes = "@HANGUP@ @PAUSE@ @X1F@CLS@";
  std::string typed;
  for (int i = 0; i < 10; ++i) typed += codes + "\r";
  typed += x(78 - 8) + " @HANGUP@";
  SplitRig c;
  const std::size_t controls = c.rig.line.controls.size();
  c.chat(typed, "");
  ASSERT_TRUE(c.returned);
  EXPECT_EQ(c.picture.window(12, 21), (std::vector<std::string>{codes, codes, x(70), "@HANGUP@"}));
  EXPECT_EQ(c.picture.caller.attr(2, 12), 0x0B) << "in the caller's colour";
  EXPECT_EQ(c.rig.line.controls.size(), controls) << "the line was not dropped";
  EXPECT_EQ(c.rig.line.sent.find("ATH0"), std::string::npos);
  ExpectSamePicture(c.picture, "codes");
}

TEST(SplitChat, AltRRedrawsOnlyTheFrameAndTypingGoesOnWhereItWas) {
  SplitRig c;
  c.chat("cd", "ab", {{0, kAltR}, {'e', 0}});
  ASSERT_TRUE(c.returned);
  EXPECT_EQ(c.picture.caller.row(11), "+" + std::string(77, '-') + "+") << "no name";
  EXPECT_EQ(c.picture.caller.row(22), "+" + std::string(77, '-') + "+") << "no name";
  EXPECT_EQ(c.picture.window(12, 21), std::vector<std::string>{}) << "no text";
  EXPECT_EQ(c.picture.window(2, 10), std::vector<std::string>{"  e"});
  ExpectSamePicture(c.picture, "Alt-R");
}

TEST(SplitChat, ARedrawnFrameNeverStopsInAMorePrompt) {
  // The caller's screen is shorter than the frame.
  SplitRig c("SysopName = \"Sam Sysop\"\n", "ScreenLines = 10\n");
  c.chat("", "a", {{0, kAltR}, {0, kAltR}, {'b', 0}});
  ASSERT_TRUE(c.returned);
  EXPECT_EQ(c.chat_bytes().find("More?"), std::string::npos);
  EXPECT_EQ(c.picture.window(2, 10), std::vector<std::string>{" b"});
}

TEST(SplitChat, AltVShowsAFileThenTheFrameAndAltQSwitchesTheCapture) {
  SplitRig c("SysopName = \"Sam Sysop\"\n", "", {1999, 12, 31, 10, 0, 0, 0},
             "[text C:\\BBS\\SHOW.PCB]\n|The shown file\n");
  std::vector<std::pair<std::uint8_t, std::uint8_t>> keys{{0, kAltV}};
  for (const char ch : std::string("C:\\BBS\\SHOW\r")) keys.emplace_back(ch, 0);
  keys.emplace_back('k', 0);  // the press-a-key prompt's key
  keys.emplace_back(0, kAltQ);
  keys.emplace_back('z', 0);
  c.chat("", "", keys);
  ASSERT_TRUE(c.returned);
  const std::string sent = c.chat_bytes();
  const std::size_t shown = sent.find("The sysop shows you a file");
  const std::size_t back = sent.find("The sysop is back");
  const std::size_t file = sent.find("The shown file");
  const std::size_t key = sent.find("Press a key");
  ASSERT_NE(key, std::string::npos) << sent;
  EXPECT_LT(shown, back);
  EXPECT_LT(back, file);
  EXPECT_LT(file, key);
  EXPECT_EQ(sent.find("Enter local filename"), std::string::npos) << "the prompt stays local";
  EXPECT_EQ(sent.find("SHOW"), std::string::npos) << "and so does the typed name";
  EXPECT_NE(sent.find("\x1b[2J", key), std::string::npos) << "the frame again";
  EXPECT_EQ(c.picture.window(2, 10), std::vector<std::string>{"z"});
  EXPECT_EQ(c.rig.kit().drop.CaptureOn, 1);
  ExpectSamePicture(c.picture, "Alt-V");
}

TEST(SplitChat, StartAndEndLogTheChatClearBothScreensAndCountItsWholeMinutes) {
  SplitRig c("SysopName = \"Sam Sysop\"\n",
             "ChatSeconds = 100\nLongestChat = 60\nChatRequested = 1\n",
             {1999, 12, 31, 10, 0, 50, 0});
  doorkit::Kit& kit = c.rig.kit();
  std::uint8_t status_during = 0;
  int calls_during = 0;
  int first_idle_call = 0;
  const int code = c.rig.door([&] {
    const int calls_before = c.rig.line.status_calls;
    c.rig.line.on_status = [&](int calls) {
      // Sending the frame reads the line's status for every byte: the idle
      // passes are counted from the first second the chat waited.
      if (first_idle_call == 0 && c.rig.time() != "10:00:50") first_idle_call = calls;
      if (status_during != 0) return;
      if (c.rig.time() != "10:03:10" && calls - calls_before < kManyPasses) return;
      calls_during = calls - first_idle_call;

      status_during = doorkit::decode<doorkit::NodeRecord>(
                          test_common::read_bytes(c.rig.host("C:\\BBS\\DATA\\NODE.1")))
                          .Status;
      c.rig.push_key(0, scan::kF1);  // F1 ends it too
    };
    doorkit::SplitChat(kit);
    c.rig.line.on_status = nullptr;
    doorkit::DoorWrite(kit, "after");
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(c.log(), "10:00:50  Sysop started splitchat.\r\n10:03:10  Sysop ended splitchat.\r\n");
  EXPECT_EQ(kit.drop.ChatSeconds, 100 + 180) << "three clock-minute changes";
  EXPECT_EQ(kit.drop.LongestChat, 180);
  EXPECT_EQ(kit.drop.ChatRequested, 0);
  EXPECT_EQ(status_during, doorkit::kNodeSysopChat);
  EXPECT_EQ(kit.session().PauseOn, 1);
  // 139 idle seconds: each idle pass blocks until the clock's next second.
  EXPECT_GT(calls_during, 0);
  EXPECT_LT(calls_during, 139 * 4) << "a pass per second, not a busy loop";
  CallerScreen caller;
  caller.feed(c.rig.line.sent);
  // The clear, then a line end, then the door's next output.
  for (int r = 1; r <= 25; ++r)
    EXPECT_EQ(caller.row(r), r == 2 ? "after" : "") << "the caller's screen, row " << r;
  for (int r = 3; r <= 25; ++r)
    EXPECT_EQ(c.rig.row(r), r == 4 ? "after" : "") << "the sysop's, row " << r;
}

TEST(SplitChat, TheWatchdogEndsTheDoorFromInside) {
  SplitRig c;
  bool returned = false;
  const int code = c.rig.door([&] {
    c.rig.line.status.carrier = false;
    doorkit::SplitChat(c.rig.kit());
    returned = true;
  });
  EXPECT_FALSE(returned);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(count_of(c.log(), "Sysop started splitchat."), 1u);
  EXPECT_EQ(count_of(c.log(), "Sysop ended splitchat."), 0u);
}

TEST(SplitChat, F3AtAKeyWaitRunsTheChatAndReturnsCr) {
  SplitRig c;
  char got = 0;
  c.rig.door([&] {
    c.rig.push_key(0, kF3);
    c.rig.push_key('h');
    c.rig.push_key(kEsc, scan::kEsc);
    got = doorkit::SysopGetKey(c.rig.kit());
  });
  EXPECT_EQ(got, '\r');
  EXPECT_NE(c.rig.line.sent.find("\x1b[2;2H\x1b[1;33;40mh"), std::string::npos) << c.rig.line.sent;
  EXPECT_EQ(count_of(c.log(), "Sysop ended splitchat."), 1u);
}

}  // namespace
