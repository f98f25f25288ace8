// Showing screen files: which variant a name opens, what the caller receives
// line by line, the more prompt's answers, FlagG and the paging left behind.
#include "doorkit/file_display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "doorkit/expand_codes.h"
#include "platform/core/program_exit.h"
#include "platform/dos/text_file.h"

namespace {

using display_test::DisplayKit;
using support::ShortString;

// What DoorWrite sends for `text` on its own: the live expansion's pieces.
std::string expanded(doorkit::Kit& kit, std::string_view text) {
  doorkit::Pieces p;
  doorkit::ExpandCodes(kit, doorkit::MarkedText(text), p, doorkit::ExpandPass::kLive);
  return p.p1.str() + p.p2.str() + p.p3.str();
}

std::string erase_back() {
  return "\x1b[78D" + std::string(78, ' ') + "\x1b[78D";
}

// Every file holds its own name, so the first screen row tells which one opened.
TEST(DisplayFile, NameChoosesTheVariant) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // in C:\TEXT
    const char* name;
    const char* emulation;
    const char* shown;      // by DisplayFile; "" when it opens nothing
    const char* shown_raw;  // by DisplayFileRaw
  };
  // clang-format off
  const Case cases[] = {
      {"ALL: the access variant first",    {"NEWSA01.ANS", "NEWSALL.ANS"}, "NEWSALL", "ANS", "NEWSA01.ANS", "NEWSALL.ANS"},
      {"ALL: no access variant",           {"NEWSALL.ANS"},                "NEWSALL", "ANS", "NEWSALL.ANS", "NEWSALL.ANS"},
      {"ALL: only the access variant",     {"NEWSA01.ANS"},                "NEWSALL", "ANS", "NEWSA01.ANS", "NEWSA01.ANS"},
      // Any variant of the access name decides, even one the caller does not get.
      {"ALL: another variant decides",     {"NEWSA01.ASC", "NEWSALL.ANS"}, "NEWSALL", "ANS", "",            "NEWSALL.ANS"},
      {"ALL: a PCB access variant",        {"NEWSA01.PCB", "NEWSALL.ANS"}, "NEWSALL", "ANS", "NEWSA01.PCB", "NEWSALL.ANS"},
      {"ALL in any case",                  {"NEWSA01.ANS"},                "Newsall", "ANS", "NEWSA01.ANS", "NEWSA01.ANS"},
      {"PCB before the emulation",         {"WELCOME.PCB", "WELCOME.ANS"}, "WELCOME", "ANS", "WELCOME.PCB", "WELCOME.PCB"},
      {"PCB for an ASCII caller too",      {"WELCOME.PCB", "WELCOME.ASC"}, "WELCOME", "ASC", "WELCOME.PCB", "WELCOME.PCB"},
      {"an ASCII caller",                  {"WELCOME.ANS", "WELCOME.ASC"}, "WELCOME", "ASC", "WELCOME.ASC", "WELCOME.ASC"},
      {"an ASCII caller, no ASC file",     {"WELCOME.ANS"},                "WELCOME", "ASC", "",            ""},
      {"an extension is used as given",    {"LOGO.TXT", "LOGO.PCB"},       "LOGO.TXT", "ANS", "LOGO.TXT",   "LOGO.TXT"},
      {"a given extension, missing",       {"LOGO.PCB"},                   "LOGO.TXT", "ANS", "",           ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (const bool raw : {false, true}) {
      DisplayKit k;
      k.kit.drop.ConfAccess = "A01";
      k.kit.drop.Emulation = c.emulation;
      for (const std::string& f : c.files) k.write_file("C:\\TEXT\\" + f, f);
      const ShortString name = ShortString("C:\\TEXT\\") + c.name;
      const bool opened =
          raw ? doorkit::DisplayFileRaw(k.kit, name) : doorkit::DisplayFile(k.kit, name);
      const std::string expected = raw ? c.shown_raw : c.shown;
      EXPECT_EQ(opened, !expected.empty()) << c.what << (raw ? " (raw)" : "");
      EXPECT_EQ(k.row_trimmed(1), expected) << c.what << (raw ? " (raw)" : "");
    }
  }
}

// The bytes a caller on a FOSSIL node (line end CR LF) receives for a file.
TEST(DisplayFile, WhatTheCallerReceives) {
  DisplayKit probe;
  const std::string no_digits_colour = expanded(probe.kit, "@X");
  ASSERT_EQ(no_digits_colour.substr(0, 2), "\x1b[")
      << "a colour code without digits still sets colours";
  const std::string long_run = std::string(200, 'a') + "\n" + std::string(54, 'b') + "@X0Fc\n";
  // Lines that run over the end of the file's read buffer.
  const std::string fill(platform::TextFile::kBufferBytes - 3, 'f');
  struct Case {
    const char* what;
    std::string file;
    std::string sent;
  };
  // clang-format off
  const Case cases[] = {
      {"line ends between lines, none after the last", "one\r\ntwo\r\nthree",      "one\r\ntwo\r\nthree"},
      {"a final line end adds nothing",                "one\r\ntwo\r\n",            "one\r\ntwo"},
      {"CR alone ends a line",                         "one\rtwo",                  "one\r\ntwo"},
      {"empty lines stay",                             "one\r\n\r\ntwo\r\n",        "one\r\n\r\ntwo"},
      {"LF-only lines are one run",                    "one\ntwo\nthree\n",         "onetwothree"},
      {"Ctrl-Z ends the file",                         "\x1b[1mHi\x1a\r\nhidden",  "\x1b[1mHi"},
      {"Ctrl-Z at the start of a line",                "one\r\n\x1atwo",            "one"},
      {"an empty file",                                "",                          ""},
      {"ANSI passes unchanged",                        "\x1b[0;31mRed\x1b[0m",      "\x1b[0;31mRed\x1b[0m"},
      {"codes are expanded",                           "@X0Fhi",                    expanded(probe.kit, "@X0F") + "hi"},
      // The run breaks into chunks of 255: the code is cut in two and stays text.
      {"255-character chunks across dropped LFs",      long_run,                    std::string(200, 'a') + std::string(54, 'b') + "@X0Fc"},
      // The ESC starts a chunk, so "@X" finds no digits instead of taking "\x1b[".
      {"an ESC starts a chunk",                        "ab@X\x1b[0m",               "ab" + no_digits_colour + "\x1b[0m"},
      {"a sequence across the read buffer's end",      fill + "\x1b[1mX\r\nY",    fill + "\x1b[1mX\r\nY"},
      {"LF and CR across the read buffer's end",       fill + "ab\ncd\r\nY",      fill + "abcd\r\nY"},
      {"Ctrl-Z past the read buffer's end",            fill + "abc\x1a\r\nY",     fill + "abc"},
  };
  // clang-format on
  for (const Case& c : cases) {
    DisplayKit k;
    k.make_remote();
    k.write_file("C:\\TEXT\\SCREEN.ANS", c.file);
    EXPECT_TRUE(doorkit::DisplayFile(k.kit, "C:\\TEXT\\SCREEN")) << c.what;
    EXPECT_EQ(k.line.sent, c.sent) << c.what;
  }
}

TEST(DisplayFileRaw, EveryLineWithItsLineEndAndNoExpansion) {
  struct Case {
    const char* what;
    std::string file;
    std::string sent;
  };
  const std::string long_line = std::string(300, 'x') + "\r\nnext";
  // clang-format off
  const Case cases[] = {
      {"the last line gets its line end too", "one\r\ntwo",           "one\r\ntwo\r\n"},
      {"a final line end adds nothing",       "one\r\ntwo\r\n",       "one\r\ntwo\r\n"},
      {"LF ends a line here",                 "one\ntwo\n",           "one\r\ntwo\r\n"},
      {"no expansion",                        "@X0Fhi @USERNAME@",    "@X0Fhi @USERNAME@\r\n"},
      {"Ctrl-Z ends the file",                "one\x1atwo\r\nthree",  "one\r\n"},
      {"a long line is cut at 255",           long_line,              std::string(255, 'x') + "\r\nnext\r\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    DisplayKit k;
    k.make_remote();
    // Paging is on and the page is short: the raw display never asks.
    k.kit.session().PauseOn = 1;
    k.kit.drop.ScreenLines = 1;
    k.write_file("C:\\TEXT\\SCREEN.ANS", c.file);
    EXPECT_TRUE(doorkit::DisplayFileRaw(k.kit, "C:\\TEXT\\SCREEN")) << c.what;
    EXPECT_EQ(k.line.sent, c.sent) << c.what;
  }
}

TEST(DisplayFile, TheScreenShowsTheFileThroughTheAnsiTerminal) {
  DisplayKit k;
  k.write_file("C:\\TEXT\\SCREEN.ANS", "\x1b[1;33mYellow\r\n\x1b[0mplain\n tail");
  ASSERT_TRUE(doorkit::DisplayFile(k.kit, "C:\\TEXT\\SCREEN"));
  EXPECT_EQ(k.row_trimmed(1), "Yellow");
  EXPECT_EQ(k.attr(1, 1), 0x0E);
  EXPECT_EQ(k.row_trimmed(2), "plain tail");
  EXPECT_EQ(k.attr(1, 2), 0x07);
  EXPECT_EQ(k.cursor_row(), 2) << "no line end after the last line";
}

// Six lines on a page of four: the prompt comes after the third line.
class MorePromptInAFile : public ::testing::Test {
 protected:
  MorePromptInAFile() {
    k.make_remote();
    k.set_string(72, "More?");
    k.kit.drop.ScreenLines = 4;
    k.kit.session().PauseOn = 1;
    k.write_file("C:\\TEXT\\SIX.ANS", "L1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6\r\n");
  }
  DisplayKit k;
};

TEST_F(MorePromptInAFile, NEndsTheDisplayAfterTheCurrentLine) {
  k.push_text("n\r");
  EXPECT_TRUE(doorkit::DisplayFile(k.kit, "C:\\TEXT\\SIX"));
  EXPECT_EQ(k.line.sent, "L1\r\nL2\r\nL3\r\nMore? n" + erase_back());
  EXPECT_EQ(k.kit.session().StopOutput, 0) << "the stop request is used up";
  EXPECT_EQ(k.machine().keyboard().buffered(), 0u);
}

TEST_F(MorePromptInAFile, NonStopLastsToTheEndOfTheFile) {
  k.push_text("ns\r");
  EXPECT_TRUE(doorkit::DisplayFile(k.kit, "C:\\TEXT\\SIX"));
  EXPECT_EQ(k.line.sent, "L1\r\nL2\r\nL3\r\nMore? ns" + erase_back() + "L4\r\nL5\r\nL6");
  EXPECT_EQ(k.kit.session().PauseOn, 1);
  EXPECT_EQ(k.kit.session().LineCount, 1);

  // The next file pauses again; an empty answer goes on.
  k.line.sent.clear();
  k.push_text("\r");
  EXPECT_TRUE(doorkit::DisplayFile(k.kit, "C:\\TEXT\\SIX"));
  EXPECT_EQ(k.line.sent, "L1\r\nL2\r\nL3\r\nMore? " + erase_back() + "L4\r\nL5\r\nL6");
  EXPECT_EQ(k.machine().keyboard().buffered(), 0u);
}

TEST(DisplayFile, FlagGShowsNothing) {
  for (const bool raw : {false, true}) {
    DisplayKit k;
    k.make_remote();
    k.kit.session().FlagG = 1;
    k.write_file("C:\\TEXT\\NEWS.ANS", "news\r\n");
    EXPECT_TRUE(raw ? doorkit::DisplayFileRaw(k.kit, "C:\\TEXT\\NEWS")
                    : doorkit::DisplayFile(k.kit, "C:\\TEXT\\NEWS"));
    EXPECT_EQ(k.line.sent, "");
    EXPECT_EQ(k.row_trimmed(1), "");
    EXPECT_EQ(k.kit.session().PauseOn, 1);
  }
}

TEST(DisplayFile, PagingAfterwardsEvenWhenNothingOpens) {
  struct Case {
    bool raw;
    std::uint8_t pause_on;
    std::uint8_t line_count_after;
  };
  // clang-format off
  const Case cases[] = {
      {false, 0, 1},   // paging was off: counting starts afresh
      {false, 1, 9},
      {true,  0, 9},   // the raw display leaves the count alone
      {true,  1, 9},
  };
  // clang-format on
  for (const Case& c : cases) {
    DisplayKit k;
    k.kit.session().PauseOn = c.pause_on;
    k.kit.session().LineCount = 9;
    const ShortString missing = "C:\\TEXT\\MISSING";
    EXPECT_FALSE(c.raw ? doorkit::DisplayFileRaw(k.kit, missing)
                       : doorkit::DisplayFile(k.kit, missing));
    EXPECT_EQ(k.kit.session().PauseOn, 1);
    EXPECT_EQ(k.kit.session().LineCount, c.line_count_after) << c.raw << int(c.pause_on);
  }
}

// A file that opens and then fails to read (the kernel refuses to read this
// one at offset 0) ends the program instead of looking like a short file.
TEST(DisplayFile, AReadErrorAfterTheOpenIsRaised) {
  for (const bool raw : {false, true}) {
    DisplayKit k;
    k.write_file("C:\\TEXT\\PLACE.TXT", "");
    std::filesystem::create_symlink("/proc/self/mem", k.host_path("C:\\TEXT\\BROKEN.ANS"));
    try {
      raw ? doorkit::DisplayFileRaw(k.kit, "C:\\TEXT\\BROKEN")
          : doorkit::DisplayFile(k.kit, "C:\\TEXT\\BROKEN");
      ADD_FAILURE() << "no error raised" << (raw ? " (raw)" : "");
    } catch (const platform::RuntimeError& e) {
      EXPECT_EQ(e.code, 100) << (raw ? " (raw)" : "");
      EXPECT_NE(e.where.find("BROKEN.ANS"), std::string::npos) << e.where;
    }
  }
}

}  // namespace
