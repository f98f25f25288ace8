/*
 * Feeds terminal byte strings to the key decoder and compares the keystrokes it logs with PC pairs
 * of character and scan code. One table drives two tests: the first hands over each byte string
 * whole, the second cuts it at every position and then into single bytes. Both go through a helper
 * that starts a new decoder per call and expects nothing to be left pending. The remaining tests
 * cover the flavour that reads two codes as shifted function keys, and unfinished input that
 * timeout() has to settle.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/console/tty_key_decoder.h"
#include "tests/platform/host/console/fake_screen.h"

using platform::KeyFlavour;
using platform::Keystroke;
using platform::TtyKeyDecoder;
using terminal_test::KeyLog;

namespace {

// The keys must match in number and order, so an empty list asserts that the bytes are swallowed
// without a keystroke, as for F11. A pair starting with 0 has no character and is told apart by
// its scan code alone.
struct Case {
  const char* what;
  // A std::string keeps its length, which the Ctrl-@ case needs: its input is one NUL byte, and a
  // C string would end before it.
  std::string bytes;
  std::vector<Keystroke> keys;
};

// clang-format off
const std::vector<Case> kCases = {
    // Function keys: xterm and tmux (SS3 F1-F4), rxvt (CSI 11-14), the Linux console (CSI [ A-E).
    {"F1 xterm",           "\x1bOP",        {{0, 0x3B}}},
    {"F4 xterm",           "\x1bOS",        {{0, 0x3E}}},
    {"F5",                 "\x1b[15~",      {{0, 0x3F}}},
    {"F6",                 "\x1b[17~",      {{0, 0x40}}},
    {"F10",                "\x1b[21~",      {{0, 0x44}}},
    {"F1 rxvt",            "\x1b[11~",      {{0, 0x3B}}},
    {"F1 Linux",           "\x1b[[A",       {{0, 0x3B}}},
    {"F5 Linux",           "\x1b[[E",       {{0, 0x3F}}},
    {"Shift-F1 tmux",      "\x1b[1;2P",     {{0, 0x54}}},
    {"Shift-F3 tmux",      "\x1b[1;2R",     {{0, 0x56}}},
    {"Shift-F10 tmux",     "\x1b[21;2~",    {{0, 0x5D}}},
    {"Ctrl-F1 tmux",       "\x1b[1;5P",     {{0, 0x5E}}},
    {"Ctrl-F10 tmux",      "\x1b[21;5~",    {{0, 0x67}}},
    {"Alt-F1",             "\x1b[1;3P",     {{0, 0x68}}},
    {"Ctrl-Shift-F2",      "\x1b[1;6Q",     {{0, 0x5F}}},
    {"Shift-F3 rxvt",      "\x1b[25~",      {{0, 0x56}}},
    {"Shift-F10 rxvt",     "\x1b[34~",      {{0, 0x5D}}},
    {"Shift-F5 rxvt $",    "\x1b[15$",      {{0, 0x58}}},
    {"Ctrl-F1 rxvt ^",     "\x1b[11^",      {{0, 0x5E}}},
    {"Ctrl-F1 old xterm",  "\x1bO5P",       {{0, 0x5E}}},
    {"F11 has no PC code", "\x1b[23~",      {}},
    // Alt keys arrive as ESC and the key.
    {"Alt-x",              "\x1bx",         {{0, 0x2D}}},
    {"Alt-X",              "\x1bX",         {{0, 0x2D}}},
    {"Alt-h",              "\x1bh",         {{0, 0x23}}},
    {"Alt-1",              "\x1b" "1",      {{0, 0x78}}},
    {"Alt-9",              "\x1b" "9",      {{0, 0x80}}},
    {"Alt-0",              "\x1b" "0",      {{0, 0x81}}},
    // Editing and cursor keys in their several spellings.
    {"PgUp",               "\x1b[5~",       {{0, 0x49}}},
    {"PgDn",               "\x1b[6~",       {{0, 0x51}}},
    {"Home tmux",          "\x1b[1~",       {{0, 0x47}}},
    {"Home xterm",         "\x1b[H",        {{0, 0x47}}},
    {"Home application",   "\x1bOH",        {{0, 0x47}}},
    {"Home rxvt",          "\x1b[7~",       {{0, 0x47}}},
    {"End tmux",           "\x1b[4~",       {{0, 0x4F}}},
    {"End xterm",          "\x1b[F",        {{0, 0x4F}}},
    {"End rxvt",           "\x1b[8~",       {{0, 0x4F}}},
    {"Ins",                "\x1b[2~",       {{0, 0x52}}},
    {"Del",                "\x1b[3~",       {{0, 0x53}}},
    {"Up",                 "\x1b[A",        {{0, 0x48}}},
    {"Down",               "\x1b[B",        {{0, 0x50}}},
    {"Right",              "\x1b[C",        {{0, 0x4D}}},
    {"Left",               "\x1b[D",        {{0, 0x4B}}},
    {"Up application",     "\x1bOA",        {{0, 0x48}}},
    {"Shift-Up is Up",     "\x1b[1;2A",     {{0, 0x48}}},
    {"Ctrl-Left",          "\x1b[1;5D",     {{0, 0x73}}},
    {"Ctrl-Right rxvt",    "\x1bOc",        {{0, 0x74}}},
    {"Ctrl-Home",          "\x1b[1;5H",     {{0, 0x77}}},
    {"Ctrl-PgUp",          "\x1b[5;5~",     {{0, 0x84}}},
    {"Ctrl-Up has no code","\x1b[1;5A",     {{0, 0x48}}},
    {"Shift-Tab",          "\x1b[Z",        {{0, 0x0F}}},
    // Control keys and characters.
    {"Enter",              "\r",            {{0x0D, 0x1C}}},
    {"Backspace as DEL",   "\x7f",          {{0x08, 0x0E}}},
    {"Backspace as BS",    "\x08",          {{0x08, 0x0E}}},
    {"Tab",                "\t",            {{0x09, 0x0F}}},
    {"Ctrl-C",             "\x03",          {{0x03, 0x2E}}},
    {"Ctrl-A",             "\x01",          {{0x01, 0x1E}}},
    {"Ctrl-Z",             "\x1a",          {{0x1A, 0x2C}}},
    {"Ctrl-@",             std::string(1, '\0'), {{0x00, 0x03}}},
    {"letters",            "aZ",            {{'a', 0x1E}, {'Z', 0x2C}}},
    {"digit, space, sign", "1 ?",           {{'1', 0x02}, {' ', 0x39}, {'?', 0x35}}},
    {"UTF-8 e acute",      "\xc3\xa9",      {{0x82, 0}}},
    {"UTF-8 light shade",  "\xe2\x96\x91",  {{0xB0, 0}}},
    {"UTF-8 euro: no byte","\xe2\x82\xac" "a", {{'a', 0x1E}}},
    {"UTF-8 broken off",   "\xc3" "a",      {{'a', 0x1E}}},
    // Mixed and malformed input.
    {"ESC ESC x",          "\x1b\x1bx",     {{0x1B, 0x01}, {0, 0x2D}}},
    {"ESC then Enter",     "\x1b\r",        {{0x1B, 0x01}, {0x0D, 0x1C}}},
    {"unknown CSI",        "\x1b[99~x",     {{'x', 0x2D}}},
    {"private CSI report", "\x1b[?1;2cq",   {{'q', 0x10}}},
    {"cursor report",      "\x1b[12;40Rq", {{'q', 0x10}}},
    {"CSI with intermediate", "\x1b[2 qq",  {{'q', 0x10}}},
    {"sequence cut by ESC","\x1b[1;\x1b[A", {{0, 0x48}}},
    {"overlong sequence",  "\x1b[" + std::string(100, '1') + "~a", {{'a', 0x1E}}},
    {"keys back to back",  "\x1bOP\x1b[21;2~\x1bxq", {{0, 0x3B}, {0, 0x5D}, {0, 0x2D}, {'q', 0x10}}},
};
// clang-format on

std::vector<Keystroke> decode(const std::vector<std::string>& reads,
                              KeyFlavour flavour = KeyFlavour::kXterm) {
  TtyKeyDecoder d(flavour);
  KeyLog log;
  // One decoder takes all the reads in turn, so a sequence begun in one read has to be remembered
  // until a later one completes it.
  for (const auto& r : reads) d.feed(r, log);
  // The helper does not call timeout(), so a table entry must be complete in itself. Bytes ending
  // in a lone ESC would fail here; such input belongs in the test of held bytes below.
  EXPECT_FALSE(d.pending());
  return log.keys;
}

TEST(TtyKeyDecoder, DecodesTheSequencesOfTheCommonTerminals) {
  for (const auto& c : kCases) EXPECT_EQ(decode({c.bytes}), c.keys) << c.what;
}

TEST(TtyKeyDecoder, GivesTheSameKeysWhereverAReadSplitsTheBytes) {
  for (const auto& c : kCases) {
    // Both halves are kept non-empty: the five bytes of F5 are cut at 1 to 4, and a one-byte case
    // has no cut. The cut at 1 delivers ESC alone first, which must be held back rather than
    // reported as the Esc key. The two-byte e acute is cut inside its UTF-8 character.
    for (std::size_t at = 1; at < c.bytes.size(); ++at)
      EXPECT_EQ(decode({c.bytes.substr(0, at), c.bytes.substr(at)}), c.keys)
          << c.what << " split at " << at;
    std::vector<std::string> single;
    for (char ch : c.bytes) single.emplace_back(1, ch);
    EXPECT_EQ(decode(single), c.keys) << c.what << " byte by byte";
  }
}

TEST(TtyKeyDecoder, LinuxConsoleAndRxvtShiftF1AndF2) {
  // The default flavour gives no key for 23~, as the F11 case in the table shows. Here the same
  // code means Shift-F1 (0x54), and 24~ means Shift-F2 (0x55).
  EXPECT_EQ(decode({"\x1b[23~\x1b[24~"}, KeyFlavour::kShiftedF11),
            (std::vector<Keystroke>{{0, 0x54}, {0, 0x55}}));
  // The flavour follows from the terminal's name, because the bytes alone cannot tell F11 from
  // Shift-F1.
  EXPECT_EQ(platform::key_flavour_for_term("linux"), KeyFlavour::kShiftedF11);
  EXPECT_EQ(platform::key_flavour_for_term("rxvt-unicode-256color"), KeyFlavour::kShiftedF11);
  EXPECT_EQ(platform::key_flavour_for_term("tmux-256color"), KeyFlavour::kXterm);
  EXPECT_EQ(platform::key_flavour_for_term("xterm-256color"), KeyFlavour::kXterm);
}

TEST(TtyKeyDecoder, WhatIsHeldWhenTheWaitEndsIsEscAloneOrDropped) {
  struct Held {
    const char* bytes;
    std::vector<Keystroke> keys;
  };
  // clang-format off
  const Held cases[] = {
      {"\x1b",    {{0x1B, 0x01}}},               // the Esc key
      {"\x1b[",   {{0x1B, 0x01}, {'[', 0x1A}}},  // Esc, then '['
      {"\x1bO",   {{0, 0x18}}},                  // Alt-O
      {"\x1b[1;", {}},                           // a sequence cut short
      {"\x1b[[",  {}},
  };
  // clang-format on
  for (const auto& h : cases) {
    TtyKeyDecoder d;
    KeyLog log;
    d.feed(h.bytes, log);
    // Adding 1 skips the leading ESC, so that a failure message does not send a raw escape to the
    // terminal showing it.
    EXPECT_TRUE(log.keys.empty()) << h.bytes + 1;
    EXPECT_TRUE(d.pending()) << h.bytes + 1;
    // The timeout decides by how far the sequence got. ESC with '[' or 'O' could still have been
    // typed by hand and becomes keys, while a sequence that already has a parameter or a second
    // '[' yields nothing.
    d.timeout(log);
    EXPECT_FALSE(d.pending());
    EXPECT_EQ(log.keys, h.keys) << h.bytes + 1;
    // After the wait the decoder reads plainly again.
    log.keys.clear();
    // A plain letter exposes leftover state: after a lone ESC it would come out as Alt-a, and
    // after an unfinished CSI it would be taken as part of the sequence.
    d.feed("a", log);
    EXPECT_EQ(log.keys, (std::vector<Keystroke>{{'a', 0x1E}}));
  }
}

}  // namespace
