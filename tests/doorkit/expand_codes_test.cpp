// Code expansion: input text -> the three pieces, in tables.
#include "doorkit/expand_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "comm/comm_port.h"
#include "comm/uart_driver.h"
#include "common/fake_serial_line.h"
#include "common/kit_fixture.h"
#include "doorkit/kit.h"

namespace {

using doorkit::ExpandPass;
using doorkit::MarkedText;
using doorkit::Pieces;

const std::string E = "\x1b";

struct Expanded {
  std::string p1, p2, p3;
  friend bool operator==(const Expanded&, const Expanded&) = default;
};
std::ostream& operator<<(std::ostream& os, const Expanded& e) {
  auto show = [](const std::string& s) {
    std::string r;
    for (char c : s) r += c == 27 ? std::string("<ESC>") : std::string(1, c);
    return r;
  };
  return os << "{\"" << show(e.p1) << "\", \"" << show(e.p2) << "\", \"" << show(e.p3) << "\"}";
}

class ExpandCodesTest : public ::testing::Test {
 protected:
  ExpandCodesTest() {
    kit().drop.UserName = "Bob";
    kit().drop.TimeLeft = 3599;
  }
  doorkit::Kit& kit() { return f.kit; }
  // A UART node on COM1 with `line` behind the chip.
  void make_uart_node() {
    f.machine().io().chip(1).set_backend(line);
    kit().config.Baud = 38400;
    kit().comm.configure({.CommDriver = 2, .ComPort = 1, .Baud = 38400});
    comm::ComOpen(kit().comm);
    line.controls.clear();
  }
  Expanded expand(const MarkedText& text, ExpandPass pass = ExpandPass::kLive) {
    Pieces p;
    doorkit::ExpandCodes(kit(), text, p, pass);
    return {p.p1.str(), p.p2.str(), p.p3.str()};
  }

  test_common::FakeSerialLine line;  // outlives the machine's chip that points at it
  kit_test::KitFixture f;
};

struct Case {
  const char* input;
  std::string expected;
};

TEST_F(ExpandCodesTest, ColourCodesForAnAnsiCaller) {
  // clang-format off
  const Case cases[] = {
      {"@X07Hi",   E + "[0;37;40mHi"},
      {"@x1f",     E + "[1;30;44m"},      // a lower-case foreground digit is no digit
      {"@X1F",     E + "[1;37;44m"},
      {"@X8E",     E + "[1;33;40;5m"},    // background 8 and up: blinking
      {"@XfA",     E + "[1;32;47;5m"},    // the background digit is upper-cased
      {"@XG0",     E + "[0;30;47m"},
      {"Hi@X1",    "Hi" + E + "[1;30;44m"},  // cut short: default rows
      {"Hi@X",     "Hi" + E + "[1;30;47m"},
      {"Hi@",      "Hi@"},                // a last "@" is an unrecognised code
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(expand(c.input).p1, c.expected) << c.input;
}

// Every digit in both places, against the rows written out: the sequences are
// built from the one PC-to-ANSI colour map, so this table is their oracle.
TEST_F(ExpandCodesTest, EveryColourDigitGivesItsRow) {
  struct Row {
    char digit;
    const char* background;
    const char* foreground;
  };
  // clang-format off
  const Row rows[] = {
      {'0', ";40",   "[0;30"}, {'1', ";44",   "[0;34"}, {'2', ";42",   "[0;32"},
      {'3', ";46",   "[0;36"}, {'4', ";41",   "[0;31"}, {'5', ";45",   "[0;35"},
      {'6', ";43",   "[0;33"}, {'7', ";47",   "[0;37"}, {'8', ";40;5", "[1;30"},
      {'9', ";44;5", "[1;34"}, {'A', ";42;5", "[1;32"}, {'B', ";46;5", "[1;36"},
      {'C', ";41;5", "[1;31"}, {'D', ";45;5", "[1;35"}, {'E', ";43;5", "[1;33"},
      {'F', ";47;5", "[1;37"},
      {'G', ";47",   "[1;30"},  // any other character: the default row
  };
  // clang-format on
  for (const Row& r : rows) {
    const std::string d(1, r.digit);
    EXPECT_EQ(expand(("@X" + d + "0").c_str()).p1, E + "[0;30" + r.background + "m") << d;
    EXPECT_EQ(expand(("@X0" + d).c_str()).p1, E + r.foreground + ";40m") << d;
  }
}

TEST_F(ExpandCodesTest, APlainTextCallerGetsNoColoursButStillTheCursorCodes) {
  kit().drop.Emulation = "ASC";
  // clang-format off
  const Case cases[] = {
      {"@X07Hi",                   "Hi"},
      {"@CLS@x",                   "\fx"},
      {"@UP@@DOWN@@LEFT@@RIGHT@",  E + "[1A" + E + "[1B" + E + "[1D" + E + "[1C"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(expand(c.input).p1, c.expected) << c.input;
  kit().drop.Emulation = "ans";
  EXPECT_EQ(expand("@X07").p1, E + "[0;37;40m") << "the emulation is compared upper-cased";
}

TEST_F(ExpandCodesTest, NamedCodesTerminatorsAndSuffixes) {
  kit().drop.NodeNumber = 7;
  kit().drop.UploadFiles = 12;
  kit().drop.DownloadBytes = 1234.5;
  kit().drop.CurrentConf = 0x1FFFF;  // as a signed 16-bit number: -1
  kit().config.ProtocolNames[2] = "Zmodem";
  // clang-format off
  const Case cases[] = {
      {"@USERNAME@",        "Bob"},
      {"@username",         "Bob"},
      {"@username@@",       "Bob@"},           // the second "@" is unrecognised
      {"@NAME x",           "Bob x"},          // no closing "@" needed for a value
      {"@FOO@",             "@FOO@"},
      {"@TIMELEFT@",        "59"},             // before TIME in the table
      {"@TIME@",            "10:00:00"},
      {"@DATE@",            "12-31-99"},
      {"@ENTER@.",          "\r\n."},
      {"@NODE@",            "7"},
      {"@UPFILES@",         "12"},             // before UP
      {"@DLBYTES@",         "1235"},
      {"@WHO1@|",           "NO |"},
      {"@PROTOCOL@",        "None"},
      {"@CONFNUM@",         "-1"},
      {"@NAME:A6@|",        "Bob   |"},        // suffix before the closing "@"
      {"@NAME:B6@|",        "   Bob|"},
      {"@NAME:A2@|",        "Bo|"},
      {"@NAME:B2@|",        "Bo|"},
      {"@NAME:a10@|",       "Bob       |"},
      {"@NAME@:B6@|",       "   Bob|"},        // suffix after the closing "@"
      {":A5@",              ":A5@"},           // no code before it: text
      {"@NAME:A@|",         "Bob:A@|"},        // no width: not a suffix
      {"@NAME:Axy@|",       "Bob:Axy@|"},
      {"@NAME:A123456@",    "Bob:A123456@"},   // no "@" within five characters
      {"@RATIOTYPE@x",      "NONEx"},
      {"@MCI1@x",           "x"},              // no user texts: nothing
      {"@HANGUPX.",         "."},              // an empty value eats the next character
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(expand(c.input).p1, c.expected) << c.input;
  kit().drop.Protocol = 2;
  EXPECT_EQ(expand("@PROTOCOL@").p1, "Zmodem");
  kit().blocks.MciTexts.push_back("hello");
  EXPECT_EQ(expand("@MCI1@|").p1, "hello|");
  EXPECT_EQ(expand("@MCI1:B7@|").p1, "  hello|");
}

TEST_F(ExpandCodesTest, CodesWhoseValueIsEmptyNeedTheSuffixAfterTheirClosingAt) {
  kit().drop.RatioType = 7;  // no type name: empty
  EXPECT_EQ(expand("@RATIOTYPE@:A3@|").p1, "   |");
  EXPECT_EQ(expand("@RATIOTYPE:A3@|").p1, "A3@|") << "the terminator ate the \":\"";
  kit().drop.RatioType = 4;
  EXPECT_EQ(expand("@RATIO@").p1, "DISABLED");
}

TEST_F(ExpandCodesTest, BytesAvailable) {
  struct BytesCase {
    std::uint8_t ratio_type, ratio_value;
    double up, down;
    std::int32_t limit, used;
    const char* expected;
  };
  // clang-format off
  const BytesCase cases[] = {
      {4, 0, 0,    0,    100000,    25000,      "75000"},
      {4, 0, 0,    0,    -2147483647 - 1, 1,    "2147483647"},  // 32-bit wrap, no overflow
      {1, 2, 1000, 5000, 100000,    0,          "0"},
      {1, 3, 1e6,  0,    5000000,   0,          "3000000"},
      {1, 3, 1e6,  0,    1000000,   0,          "1000000"},  // above the daily limit
      {1, 1, 2147483647.0, 0, 2147483647, 0,   "2147483647"},  // not below: the text
  };
  // clang-format on
  for (const BytesCase& c : cases) {
    kit().drop.RatioType = c.ratio_type;
    kit().drop.RatioValue = c.ratio_value;
    kit().drop.UploadBytes = c.up;
    kit().drop.DownloadBytes = c.down;
    kit().drop.DailyByteLimit = c.limit;
    kit().drop.BytesUsedToday = c.used;
    EXPECT_EQ(expand("@BYTESAVAIL@").p1, c.expected) << c.expected;
  }
}

TEST_F(ExpandCodesTest, SessionCodesChangePagingInBothPasses) {
  for (ExpandPass pass : {ExpandPass::kLive, ExpandPass::kQuiet}) {
    kit().session().LineCount = 9;
    EXPECT_EQ(expand("@CLS@", pass).p1, E + "[2J");
    EXPECT_EQ(kit().session().LineCount, 1);
    kit().session().LineCount = 9;
    EXPECT_EQ(expand("@PAUSEON@x", pass).p1, "x");
    EXPECT_EQ(kit().session().PauseOn, 1);
    EXPECT_EQ(kit().session().LineCount, 0);
    kit().session().LineCount = 9;
    EXPECT_EQ(expand("@pauseoff@x", pass).p1, "x");
    EXPECT_EQ(kit().session().PauseOn, 0);
    EXPECT_EQ(kit().session().LineCount, 0);
  }
}

TEST_F(ExpandCodesTest, TheQuietPassHasNoSideEffectsAndKeepsTheInteractiveCodes) {
  const std::int64_t before_ms = f.clock().now_ms();
  f.push_key('k');  // would be taken by a prompt
  // clang-format off
  const Case cases[] = {
      {"@PAUSE@|",             "@PAUSE@|"},
      {"@HANGUP@|",            "@HANGUP@|"},
      {"@DELAY@|",             "|"},
      {"a\x01" "b",            "ab"},
      {"@GOTOXY:10,5@Hello",   "Hello"},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(expand(c.input, ExpandPass::kQuiet).p1, c.expected) << c.input;
  EXPECT_EQ(f.clock().now_ms(), before_ms) << "no delay";
  EXPECT_EQ(f.machine().keyboard().buffered(), 1u) << "no prompt";
  EXPECT_EQ(f.cursor_col(), 1);
  EXPECT_EQ(f.cursor_row(), 1);
}

TEST_F(ExpandCodesTest, TheLivePassDelaysAndDropsTheLine) {
  const std::int64_t before_ms = f.clock().now_ms();
  EXPECT_EQ(expand("@DELAY@|").p1, "|");
  EXPECT_EQ(f.clock().now_ms() - before_ms, 100);

  // The hang-up drops DTR and RTS for a second, then raises them again.
  make_uart_node();
  const std::vector<std::pair<bool, bool>> dropped = {{false, false}, {true, true}};
  EXPECT_EQ(expand("@HANGUP@|", ExpandPass::kQuiet).p1, "@HANGUP@|");
  EXPECT_TRUE(line.controls.empty()) << "the capture copy drops nothing";
  const Case cases[] = {
      {"@HANGUP@|", "|"},
      {"@HANGUPX.", "."},  // no closing "@": the next character goes with the code
  };
  for (const Case& c : cases) {
    line.controls.clear();
    const std::int64_t hangup_ms = f.clock().now_ms();
    EXPECT_EQ(expand(c.input).p1, c.expected);
    EXPECT_EQ(line.controls, dropped) << c.input;
    EXPECT_EQ(f.clock().now_ms() - hangup_ms, comm::kHangupDropMs) << c.input;
  }
}

TEST_F(ExpandCodesTest, PiecesMoveOnAtTheirLimits) {
  const std::string a250(250, 'a'), a253(253, 'a');
  const std::string colour = E + "[0;37;40m";  // 10 characters
  kit().drop.UserName = std::string(30, 'N');
  std::string many_names;
  for (int i = 0; i < 42; ++i) many_names += "@NAME@";
  struct PieceCase {
    const char* what;
    std::string input;
    Expanded expected;
  };
  // clang-format off
  const PieceCase cases[] = {
      {"255 characters",            std::string(255, 'x'),  {std::string(254, 'x'), "x", ""}},
      {"colour at 250",             a250 + "@X07",          {a250, colour, ""}},           // 250 + 10 >= 254
      {"colour at 243",             std::string(243, 'a') + "@X07",
                                                            {std::string(243, 'a') + colour, "", ""}},
      {"ordinary after 253",        a253 + "bc",            {a253 + "b", "c", ""}},
      {"a literal @ at 254",        std::string(254, 'a') + "@", {std::string(254, 'a'), "@", ""}},
      {"three pieces, rest lost",   many_names,             {std::string(240, 'N'), std::string(240, 'N'), std::string(255, 'N')}},
  };
  // clang-format on
  for (const PieceCase& c : cases) EXPECT_EQ(expand(c.input), c.expected) << c.what;
  // A text holds at most 255 characters, so 300 characters of output need
  // codes: 231 + 23 fill piece 1 to 254, two more names give piece 2 its 46.
  kit().drop.UserName = std::string(23, 'N');
  EXPECT_EQ(expand(std::string(231, 'x') + "@NAME@@NAME@@NAME@"),
            (Expanded{std::string(231, 'x') + std::string(23, 'N'), std::string(46, 'N'), ""}));
  const std::string a249(249, 'a');
  kit().drop.UserName = "Bobby";
  EXPECT_EQ(expand(a249 + "@NAME@"), (Expanded{a249 + "Bobby", "", ""})) << "254 < 255: stays";
  kit().drop.UserName = "Robert";
  EXPECT_EQ(expand(a249 + "@NAME@"), (Expanded{a249, "Robert", ""})) << "255: moves on";
}

// Ordinary characters go into the pieces a whole run at a time, by the rule
// for one character: a run is split where a piece reaches 254, and what
// piece 3 cannot hold is lost.
TEST_F(ExpandCodesTest, RunsOfOrdinaryCharactersFollowThePieceRules) {
  kit().drop.UserName = std::string(10, 'N');
  EXPECT_EQ(expand("@NAME@" + std::string(249, 'x')),
            (Expanded{std::string(10, 'N') + std::string(244, 'x'), std::string(5, 'x'), ""}))
      << "a run across the end of piece 1";
  kit().blocks.MciTexts.push_back(std::string(127, 'N'));
  EXPECT_EQ(expand("@MCI1@@MCI1@@MCI1@@MCI1@@MCI1@" + std::string(225, 'x')),
            (Expanded{std::string(254, 'N'), std::string(254, 'N'),
                      std::string(127, 'N') + std::string(128, 'x')}))
      << "a run into piece 3, cut at 255";
}

TEST_F(ExpandCodesTest, TextsWithoutCodesComeOutAsTheyStand) {
  const auto user = [](std::string_view own, std::string_view typed) {
    MarkedText t(own);
    return t.append_user(typed);
  };
  struct ItselfCase {
    const char* what;
    MarkedText text;
    bool itself;
  };
  // clang-format off
  const ItselfCase cases[] = {
      {"ANSI art",              MarkedText(E + "[1;33m\xB0\xB1\xDB" "AB " + E + "[0m"), true},
      {"255 characters",        MarkedText(std::string(255, 'x')),                   true},
      {"empty",                 MarkedText(""),                                      true},
      {"an @",                  MarkedText("a@b"),                                   false},
      {"a : of the door's",     MarkedText("a:b"),                                   false},
      {"the pause character",   MarkedText("a\x01"),                                false},
      {"a user's : and ESC",    user("x", "a:b"),                                    true},
      {"a user's @",            user("x", "a@b"),                                    false},
      {"a user's control",      user("x", "a\x1b"),                                 false},
  };
  // clang-format on
  for (const ItselfCase& c : cases) {
    EXPECT_EQ(doorkit::ExpandsToItself(c.text), c.itself) << c.what;
    if (!c.itself) continue;
    for (const ExpandPass pass : {ExpandPass::kLive, ExpandPass::kQuiet}) {
      const Expanded e = expand(c.text, pass);
      EXPECT_EQ(e.p1 + e.p2 + e.p3, c.text.text.str()) << c.what;
    }
  }
}

// Texts from the user base: only colour codes act.
TEST_F(ExpandCodesTest, UserTextShowsEveryOtherCodeAsItStands) {
  f.push_key('k');  // would be taken by a prompt
  const std::int64_t before_ms = f.clock().now_ms();
  kit().config.Baud = 38400;
  struct UserCase {
    const char* own_before;
    std::string user;
    const char* own_after;
    std::string expected;
  };
  // clang-format off
  const UserCase cases[] = {
      {"",     "@HANGUP@",         "",       "@HANGUP@"},
      {"",     "@CLS@",            "",       "@CLS@"},
      {"",     "@PAUSE@@DELAY@",   "",       "@PAUSE@@DELAY@"},
      {"",     "@PAUSEON@",        "",       "@PAUSEON@"},
      {"",     "@GOTOXY:1,1@",     "",       "@GOTOXY:1,1@"},
      {"",     "@NAME:A9@",        "",       "@NAME:A9@"},
      {"",     "a\x01" "b",        "",       "a?b"},
      {"",     "\x1b[2J\x7f",      "",       "?[2J?"},
      {"",     "@X1FBob",          "",       E + "[1;37;44mBob"},
      {"",     "ab@X1",            "",       "ab" + E + "[1;30;44m"},  // cut short at the end
      {"@",    "NAME@",            "",       "@NAME@"},    // the user cannot complete the door's code
      {"@NAME", ":A9@",            "",       "Bob:A9@"},
      {"",     "abc@X",            "@X03Z",  "abc@X" + E + "[0;36;40mZ"},  // nor swallow the door's
  };
  // clang-format on
  kit().session().LineCount = 5;
  for (const UserCase& c : cases) {
    MarkedText t(c.own_before);
    t.append_user(c.user).append(c.own_after);
    EXPECT_EQ(expand(t).p1, c.expected) << c.user;
  }
  EXPECT_EQ(f.machine().keyboard().buffered(), 1u) << "no prompt";
  EXPECT_EQ(f.clock().now_ms(), before_ms) << "no delay";
  EXPECT_EQ(kit().session().LineCount, 5);
  EXPECT_EQ(kit().session().PauseOn, 0);
  EXPECT_EQ(f.cursor_row(), 1) << "no cursor move";
}

}  // namespace
