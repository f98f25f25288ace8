/*
 * Checks the byte translation between door and caller on a LineCodec alone, with no descriptor
 * involved. encode() turns the door's bytes into wire bytes, and decode() turns wire bytes into
 * what the door gets, with replies to the caller kept in a string of their own. A codec remembers
 * unfinished sequences between calls, so table cases each get a new one, while the split-send test
 * keeps one codec across calls on purpose.
 */
#include "platform/host/line/line_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using platform::LineCodec;
using platform::LineCodecOptions;

std::span<const std::uint8_t> span_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string encode(LineCodec& codec, std::string_view door) {
  std::string wire;
  codec.encode(span_of(door), wire);
  return wire;
}

// The reply is dropped, as the tests here look only at the door's bytes.
std::string decode(LineCodec& codec, std::string_view wire) {
  std::string door;
  std::string reply;
  codec.decode(span_of(wire), door, reply);
  return door;
}

constexpr LineCodecOptions kHome{.home = true};

TEST(LineCodec, WithoutOptionsBytesPassAsTheyAre) {
  LineCodec codec({});
  EXPECT_TRUE(codec.sends_as_is());
  const std::string all = [] {
    std::string s;
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
  }();
  EXPECT_EQ(encode(codec, "\x1B[2J" + all), "\x1B[2J" + all);
  EXPECT_EQ(decode(codec, all), all);
}

TEST(LineCodec, HomeFollowsEveryClearScreen) {
  // The home is added only after exactly ESC [ 2 J. ESC [ 12 J also ends in "2J" but gets none,
  // and an ESC in the middle starts the match again.
  struct Case {
    const char* what;
    std::string door;
    std::string wire;
  };
  // clang-format off
  const Case cases[] = {
      {"one clear",          "\x1B[2Jtext",            "\x1B[2J\x1B[Htext"},
      {"two in a row",       "\x1B[2J\x1B[2J",         "\x1B[2J\x1B[H\x1B[2J\x1B[H"},
      {"ESC ESC [ 2 J",      "\x1B\x1B[2J",            "\x1B\x1B[2J\x1B[H"},
      {"restarted by ESC",   "\x1B[\x1B[2J",           "\x1B[\x1B[2J\x1B[H"},
      {"other parameters",   "\x1B[12J\x1B[J\x1B[0J",  "\x1B[12J\x1B[J\x1B[0J"},
      {"other final byte",   "\x1B[2K\x1B[2j",         "\x1B[2K\x1B[2j"},
      {"broken sequence",    "\x1B[2xJ[2J",            "\x1B[2xJ[2J"},
  };
  // clang-format on
  for (const Case& c : cases) {
    LineCodec codec(kHome);
    EXPECT_FALSE(codec.sends_as_is());
    EXPECT_EQ(encode(codec, c.door), c.wire) << c.what;
  }
}

TEST(LineCodec, ClearScreenSplitAcrossSendsStillGetsItsHome) {
  const std::string door = "a\x1B[2Jb";
  // The text has six bytes, so the cut runs from 0 to 6. Both ends make one send empty, which must
  // not disturb the match.
  for (std::size_t cut = 0; cut <= door.size(); ++cut) {
    LineCodec codec(kHome);
    std::string wire = encode(codec, door.substr(0, cut));
    wire += encode(codec, door.substr(cut));
    EXPECT_EQ(wire, "a\x1B[2J\x1B[Hb") << "cut at " << cut;
  }
  // One byte per send.
  LineCodec codec(kHome);
  std::string wire;
  for (const char c : door) wire += encode(codec, std::string(1, c));
  EXPECT_EQ(wire, "a\x1B[2J\x1B[Hb");
}

TEST(LineCodec, HomeWorksWithTheOtherEncoders) {
  LineCodec both({.telnet = true, .utf8 = true, .home = true});
  // DBh is the full block, three bytes in UTF-8; the added home is plain ASCII and needs no
  // encoding.
  EXPECT_EQ(encode(both, "\x1B[2J\xDB"), "\x1B[2J\x1B[H\xE2\x96\x88");
  LineCodec telnet({.telnet = true, .home = true});
  EXPECT_EQ(encode(telnet, "\xFF\x1B[2J"), "\xFF\xFF\x1B[2J\x1B[H");
}

TEST(LineCodec, DelArrivesAsBackspace) {
  // DEL becomes 08h alongside the other decoding: in the telnet case FFh FFh still shrinks to one
  // FFh and CR LF to CR.
  struct Case {
    const char* what;
    LineCodecOptions options;
    std::string wire;
    std::string door;
  };
  // clang-format off
  const Case cases[] = {
      {"off",               {},                                  "a\x7F" "b",       "a\x7F" "b"},
      {"on",                {.delbs = true},                     "a\x7F\x7F\x08",   "a\x08\x08\x08"},
      {"telnet",            {.telnet = true, .delbs = true},     "\xFF\xFF\x7F\r\n", "\xFF\x08\r"},
      {"UTF-8",             {.utf8 = true, .delbs = true},       "\xE2\x96\x88\x7F", "\xDB\x08"},
  };
  // clang-format on
  for (const Case& c : cases) {
    LineCodec codec(c.options);
    EXPECT_EQ(decode(codec, c.wire), c.door) << c.what;
  }
  // Only what the caller sends changes: the door's own DEL goes out as DEL.
  LineCodec codec({.delbs = true});
  // delbs works on input only, so it does not cost the line its unchanged sending path.
  EXPECT_TRUE(codec.sends_as_is());
  EXPECT_EQ(encode(codec, "\x7F"), "\x7F");
}

}  // namespace
