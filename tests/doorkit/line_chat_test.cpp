// The line chat on a started door with a caller on a fake UART line and the
// fake clock: its start and end, the shared line with its breaks, BS and CR,
// the word list, the typists' colours, what may and may not act in the
// caller's text, and the watchdog and sysop keys that end the door from
// inside it.
#include "doorkit/line_chat.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/temp_files.h"
#include "doorkit/key_input.h"
#include "doorkit/node_status.h"
#include "doorkit/records.h"
#include "platform/pc/pc_keys.h"
#include "session_rig.h"

namespace {

using session_test::count_of;
using session_test::kUartNode;
using session_test::SessionRig;
using test_common::read_file;
namespace scan = platform::scan;

// clang-format off
constexpr char kChatBoard[] =
    // A screen's last line gets no line end: the blank lines put the chat
    // and the end screen at the start of a line.
    "[text C:\\BBS\\TEXT\\CHATSTAR.PCB]\n|Chat starts\n|\n"
    "[text C:\\BBS\\TEXT\\CHATSTA1.PCB]\n|Chat starts (paged)\n|\n"
    "[text C:\\BBS\\TEXT\\CHATEND.PCB]\n|\n|Chat ends\n";
constexpr char kSysopColour[]  = "\x1b[1;33;40m";  // @X0E
constexpr char kCallerColour[] = "\x1b[1;36;40m";  // @X0B
constexpr char kLog[]          = "C:\\BBS\\LOGS\\LOG1.TXT";
constexpr char kEsc            = 27;
constexpr int  kManyPasses     = 100'000;
// clang-format on

std::string word_list(const std::string& lines) {
  return "[text C:\\BBS\\WORDWRAP.CFG]\n" + lines;
}

// The caller's bytes without their colour sequences (ESC [ ... m).
std::string without_colours(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == kEsc && i + 1 < s.size() && s[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == ';'))
        ++end;
      if (end < s.size() && s[end] == 'm') {
        i = end;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// A door on the UART node with the chat's screens and colours. chat() runs
// LineChat with the caller's bytes and the sysop's keys waiting; the sysop's
// ESC comes once the chat has had nothing to do (its idle wait moved the fake
// clock on), so everything typed before it is handled.
class ChatRig {
 public:
  explicit ChatRig(const std::string& more = "", const std::string& drop = "",
                   support::DateTime start = {1999, 12, 31, 10, 0, 0, 0})
      : rig(kUartNode, drop, start, kChatBoard + more) {
    // The typists' colours: strings 10 and 11, their first words.
    std::fstream strings(rig.host("C:\\BBS\\STRS1.1"),
                         std::ios::in | std::ios::out | std::ios::binary);
    for (const auto& [index, text] : {std::pair(10, "@X0E Sysop"), std::pair(11, "@X0B Caller")}) {
      const auto record = doorkit::encode_string_record(text);
      strings.seekp((index - 1) * static_cast<std::streamoff>(record.size()));
      strings.write(reinterpret_cast<const char*>(record.data()),
                    static_cast<std::streamsize>(record.size()));
    }
  }

  int chat(std::string_view caller, std::string_view sysop, std::uint8_t mode = 1) {
    return rig.door([&] {
      sent_before_ = rig.line.sent.size();
      const std::int64_t began = rig.clock().now_ms();
      const int calls_before = rig.line.status_calls;
      rig.line.on_status = [this, began, calls_before](int calls) {
        // A chat that never waits would not move the clock: it is ended
        // after many passes instead of hanging the test.
        if (!esc_pushed_ && (rig.clock().now_ms() > began || calls - calls_before > kManyPasses)) {
          rig.push_key(kEsc, scan::kEsc);
          esc_pushed_ = true;
        }
      };
      rig.caller_types(caller);
      for (const char c : sysop) rig.push_key(static_cast<std::uint8_t>(c));
      doorkit::LineChat(rig.kit(), mode);
      rig.line.on_status = nullptr;
      returned = true;
    });
  }

  // What the caller got from the chat's start on.
  std::string chat_bytes() const { return rig.line.sent.substr(sent_before_); }
  // The local screen's rows from the one after the start screen's line to
  // the one before the end screen's.
  std::vector<std::string> chat_rows() {
    std::vector<std::string> rows;
    int r = 1;
    while (r <= 25 && rig.row(r).find("Chat starts") == std::string::npos) ++r;
    for (++r; r <= 25 && rig.row(r) != "Chat ends"; ++r) rows.push_back(rig.row(r));
    return rows;
  }
  // The attribute at column `col` of the chat's row `i` (both 1-based).
  int attr(int i, int col) {
    return rig.machine().screen().cell(row_of("Chat starts") + i - 1, col - 1).attr;
  }
  int row_of(std::string_view text) {
    for (int r = 1; r <= 25; ++r)
      if (rig.row(r).find(text) != std::string::npos) return r;
    return 0;
  }
  std::string log() const { return read_file(rig.host(kLog)); }

  SessionRig rig;
  bool returned = false;

 private:
  std::size_t sent_before_ = 0;
  bool esc_pushed_ = false;
};

std::string x(std::size_t n) {
  return std::string(n, 'x');
}

TEST(LineChat, StartAndEndLogTheChatAndCountItsWholeMinutes) {
  ChatRig c("", "ChatSeconds = 100\nLongestChat = 60\nChatRequested = 1\n",
            {1999, 12, 31, 10, 0, 50, 0});
  doorkit::Kit& kit = c.rig.kit();
  std::uint8_t status_during = 0;
  std::uint8_t pause_during = 1;
  std::int64_t calls_during = 0;
  const int code = c.rig.door([&] {
    const int calls_before = c.rig.line.status_calls;
    c.rig.line.on_status = [&](int calls) {
      if (calls_during != 0) return;
      if (c.rig.time() != "10:03:10" && calls - calls_before < kManyPasses) return;
      calls_during = calls - calls_before;
      status_during = doorkit::decode<doorkit::NodeRecord>(
                          test_common::read_bytes(c.rig.host("C:\\BBS\\DATA\\NODE.1")))
                          .Status;
      pause_during = kit.session().PauseOn;
      c.rig.push_key(kEsc, scan::kEsc);
    };
    doorkit::LineChat(kit, doorkit::kChatStarScreen);
    c.rig.line.on_status = nullptr;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(c.row_of("Chat ends"), c.row_of("Chat starts") + 2) << "the door goes on after it";
  EXPECT_EQ(c.log(), "10:00:50  Sysop started linechat.\r\n10:03:10  Sysop ended linechat.\r\n");
  EXPECT_EQ(kit.drop.ChatSeconds, 100 + 180) << "three clock-minute changes";
  EXPECT_EQ(kit.drop.LongestChat, 180);
  EXPECT_EQ(kit.drop.ChatHappened, 1);
  EXPECT_EQ(kit.drop.ChatRequested, 0);
  EXPECT_EQ(status_during, doorkit::kNodeSysopChat);
  EXPECT_EQ(doorkit::decode<doorkit::NodeRecord>(
                test_common::read_bytes(c.rig.host("C:\\BBS\\DATA\\NODE.1")))
                .Status,
            doorkit::kNodeSysopChat)
      << "the node record stays at status 17";
  EXPECT_EQ(pause_during, 0);
  EXPECT_EQ(kit.session().PauseOn, 1);
  const std::string& sent = c.rig.line.sent;
  EXPECT_LT(sent.find("Chat starts"), sent.find("Chat ends"));
  // 140 idle seconds: each idle pass blocks until the clock's next second.
  EXPECT_GT(calls_during, 0);
  EXPECT_LT(calls_during, 140 * 4) << "a pass per second, not a busy loop";
}

TEST(LineChat, F2ShowsTheSecondStartScreenAndABadLanguageCountsAsTheFirst) {
  for (const std::uint8_t mode : {doorkit::kChatStarScreen, doorkit::kChatSta1Screen}) {
    ChatRig c("", "Language = 9\n");
    c.chat("", "", mode);
    EXPECT_TRUE(c.returned);
    EXPECT_EQ(c.row_of("(paged)") != 0, mode == doorkit::kChatSta1Screen) << int{mode};
    EXPECT_GT(c.row_of("Chat ends"), 0);
    EXPECT_EQ(c.rig.kit().drop.Language, 1);
  }
}

TEST(LineChat, LongLinesBreakAtWordsBsAndCrEditTheLine) {
  struct Case {
    const char* what;
    std::string typed;
    std::vector<std::string> rows;
  };
  const std::string a72(72, 'a');
  // clang-format off
  const Case cases[] = {
      {"a word across column 78 is carried",  a72 + " bcdefgh",     {a72, "bcdefgh"}},
      {"a run without blanks breaks at 79",   x(80),                {x(78), "xx"}},
      {"a blank past 78 stays on the line",   x(78) + " y",         {x(78), "y"}},
      {"one word after a leading blank",      " " + x(77) + "y",    {"", x(77) + "y"}},
      {"CR starts a new line",                "ab\rcd",             {"ab", "cd"}},
      {"BS at the line start does nothing",   "ab\r\b\bc",          {"ab", "c"}},
      {"BS takes the last character",         "abc\b\bd",           {"ad"}},
  };
  // clang-format on
  for (const Case& k : cases) {
    ChatRig c;
    c.chat("", k.typed);
    ASSERT_TRUE(c.returned) << k.what;
    EXPECT_EQ(c.chat_rows(), k.rows) << k.what;
  }

  // The caller's screen gets the same moves: the word is erased, the line
  // ends, and the word is written again before the new character.
  ChatRig c;
  c.chat("", a72 + " bcdefgh");
  const std::string sent = without_colours(c.chat_bytes());
  EXPECT_NE(sent.find(a72 + " bcdef\x1b[5D     \x1b[5D\n\rbcdefgh"), std::string::npos) << sent;
}

TEST(LineChat, TheWordListMendsTypingAsItHappens) {
  struct Case {
    const char* what;
    std::string list;  // WORDWRAP.CFG's lines
    std::string typed;
    std::vector<std::string> rows;
  };
  std::string full_list;
  for (int i = 0; i < 25; ++i) full_list += "|ZZZ Y\n";
  const std::string x60 = x(60);
  // clang-format off
  const Case cases[] = {
      {"at once",                    "|TEH THE\n",       "teh",             {"THE"}},
      {"blind to case",              "|TEH THE\n",       "a Teh",           {"a THE"}},
      {"only after the blank",       "|TEH_ THE_\n",     "tehran teh ",     {"tehran THE"}},
      {"each entry sees the last",   "|A B\n|B C\n",     "a",               {"C"}},
      {"a new line when past 78",    "|IMHO_ IN_MY_HUMBLE_OPINION_\n",
                                     x60 + " imho ",    {x60, "IN MY HUMBLE OPINION"}},
      {"25 entries at most",         full_list + "|TEH THE\n", "teh",       {"teh"}},
      {"a blank line keeps the wrap", "|\n",             x(72) + " bcdefgh", {x(72), "bcdefgh"}},
  };
  // clang-format on
  for (const Case& k : cases) {
    ChatRig c(word_list(k.list));
    c.chat("", k.typed);
    ASSERT_TRUE(c.returned) << k.what;
    EXPECT_EQ(c.chat_rows(), k.rows) << k.what;
    // An empty search text erases nothing: no cursor move by 0 goes out
    // (a terminal would move by 1).
    EXPECT_EQ(c.chat_bytes().find("\x1b[0D"), std::string::npos) << k.what;
  }
}

TEST(LineChat, AnEmptyWordListSendsTheColourAgainAfterEveryCharacter) {
  for (const char* list : {"", "|\n"}) {
    ChatRig c(word_list(list));
    c.chat("", "ab");
    ASSERT_TRUE(c.returned);
    EXPECT_EQ(c.chat_rows(), std::vector<std::string>{"ab"});
    const std::string sent = c.chat_bytes();
    const std::string s = kSysopColour;
    EXPECT_NE(sent.find(s + "a" + s + s + "b" + s), std::string::npos) << list;
  }
}

TEST(LineChat, EachTypistInTheirColourAndNoKeyOfTheSysopsIsLost) {
  // A pass takes the sysop's key, then the caller's byte: the caller's is
  // handled first and the sysop's waits for the next pass.
  ChatRig c;
  c.chat("ab", "xy");
  ASSERT_TRUE(c.returned);
  ASSERT_EQ(c.chat_rows(), std::vector<std::string>{"axby"});
  EXPECT_EQ(c.attr(1, 1), 0x0B);
  EXPECT_EQ(c.attr(1, 2), 0x0E);
  EXPECT_EQ(c.attr(1, 3), 0x0B);
  EXPECT_EQ(c.attr(1, 4), 0x0E);
  const std::string cc = kCallerColour, sc = kSysopColour;
  EXPECT_NE(c.chat_bytes().find(cc + "a" + sc + "x" + cc + "b" + sc + "y"), std::string::npos);
}

TEST(LineChat, TheSysopsKeyIsNeverTakenFromTheCallersLine) {
  // The caller's ESC waits while the watchdog reports the sysop's key: the
  // key is the sysop's, and the caller's ESC neither ends the chat nor types.
  ChatRig c;
  c.chat("\x1b", "k");
  ASSERT_TRUE(c.returned);
  ASSERT_EQ(c.chat_rows(), std::vector<std::string>{"k"});
  EXPECT_EQ(c.attr(1, 1), 0x0E);
}

TEST(LineChat, TheCallersTextNeverActsAsACodeWhenItIsWrittenAgain) {
  // Each word is typed up to column 79, so the line break writes it again.
  for (const std::string word : {"@HANGUP@", "@PAUSE@", "@X1Fab@CLS@"}) {
    ChatRig c;
    const std::size_t controls = c.rig.line.controls.size();
    const std::string typed = x(78 - word.size() + 1) + " " + word;
    ASSERT_EQ(typed.size(), 80u);
    c.chat(typed, "");
    ASSERT_TRUE(c.returned) << word;
    EXPECT_EQ(c.chat_rows(), (std::vector<std::string>{x(78 - word.size() + 1), word})) << word;
    EXPECT_EQ(c.attr(2, 1), 0x0B) << word << ": in the caller's colour";
    EXPECT_EQ(c.rig.line.controls.size(), controls) << word << ": the line was not dropped";
    EXPECT_EQ(c.rig.line.sent.find("ATH0"), std::string::npos) << word;
  }
  // DEL is no code either, but a control: it shows as "?" on both screens
  // (a terminal would show nothing where the local screen shows a glyph).
  ChatRig c;
  c.chat("a\x7f", "");
  EXPECT_EQ(c.chat_rows(), std::vector<std::string>{"a?"});
  EXPECT_NE(c.chat_bytes().find("a" + std::string(kCallerColour) + "?"), std::string::npos);
}

TEST(LineChat, TheWatchdogAndTheSysopsKeysEndTheDoorFromInside) {
  struct Case {
    const char* what;
    std::uint8_t scan;  // a sysop key, or 0
    bool carrier;
    int start_minute;  // 10:MM:00
    int code;
    const char* reason;
    const char* ends_at;  // HH:MM (a hang-up takes a second)
  };
  // clang-format off
  const Case cases[] = {
      {"the caller hangs up", 0,    false, 0,  0,   "\xFE Lost carrier",     "10:00"},
      {"Alt-H",               0x23, true,  0,  0,   "\xFE Sysop hangup.",    "10:00"},
      {"Alt-X",               0x2D, true,  0,  100, "\xFE Sysop exit.",      "10:00"},
      // The allowance ends at 10:30:00 and nobody types: the idle chat checks it.
      {"the time runs out",   0,    true,  29, 0,   "\xFE Usertime expired", "10:30"},
  };
  // clang-format on
  for (const Case& k : cases) {
    ChatRig c("", "", {1999, 12, 31, 10, k.start_minute, 0, 0});
    bool returned = false;
    const int code = c.rig.door([&] {
      c.rig.line.status.carrier = k.carrier;
      if (k.scan != 0) c.rig.push_key(0, k.scan);
      // Should the idle chat never wait, its clock would stand still: Alt-X
      // after many passes ends it with the wrong code instead of never.
      c.rig.line.on_status = [&](int calls) {
        if (calls == kManyPasses) c.rig.push_key(0, 0x2D);
      };
      doorkit::LineChat(c.rig.kit(), doorkit::kChatStarScreen);
      returned = true;
    });
    EXPECT_FALSE(returned) << k.what;
    EXPECT_EQ(code, k.code) << k.what;
    EXPECT_GT(c.row_of(k.reason), 0) << k.what;
    EXPECT_EQ(c.rig.time().substr(0, 5), k.ends_at) << k.what;
    EXPECT_EQ(count_of(c.log(), "Sysop started linechat."), 1u) << k.what;
    EXPECT_EQ(count_of(c.log(), "Sysop ended linechat."), 0u) << k.what;
  }
}

TEST(LineChat, F1AndF2AtAKeyWaitRunTheChatAndReturnCrAndF1InsideEndsIt) {
  for (const std::uint8_t key : {scan::kF1, static_cast<std::uint8_t>(scan::kF1 + 1)}) {
    ChatRig c;
    char got = 0;
    c.rig.door([&] {
      c.rig.push_key(0, key);
      c.rig.push_key('h');
      c.rig.push_key('i');
      c.rig.push_key(0, scan::kF1);  // inside the chat: its end
      got = doorkit::SysopGetKey(c.rig.kit());
    });
    EXPECT_EQ(got, '\r') << int{key};
    EXPECT_EQ(c.chat_rows(), std::vector<std::string>{"hi"}) << int{key};
    EXPECT_EQ(c.row_of("(paged)") != 0, key != scan::kF1);
    EXPECT_EQ(count_of(c.log(), "Sysop ended linechat."), 1u);
  }
}

}  // namespace
