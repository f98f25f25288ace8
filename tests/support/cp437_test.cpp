#include "support/cp437.h"

#include <gtest/gtest.h>

using namespace support::cp437;

TEST(Cp437, GlyphsOfTheScreenDump) {
  EXPECT_EQ(to_utf8("\x01"), "\u263A");
  EXPECT_EQ(to_utf8("\x1F"), "\u25BC");
  EXPECT_EQ(to_utf8("\x7F"), "\u2302");
  EXPECT_EQ(to_utf8("\xB0\xC4\xFE"), "\u2591\u2500\u25A0");
  EXPECT_EQ(to_utf8(std::string_view("\x00", 1)), " ");
  EXPECT_EQ(to_utf8("\xFF"), "\u00A0");
}

TEST(Cp437, EveryHighByteRoundTripsThroughUtf8) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(from_utf8(to_utf8(one)), one) << b;
  }
}

TEST(Cp437, DecoderDropsWhatCodePage437Lacks) {
  // "é" is 82h; the euro sign has no byte; a broken sequence is dropped and
  // the byte after it still counts.
  EXPECT_EQ(from_utf8("caf\xC3\xA9 \xE2\x82\xAC!"), "caf\x82 !");
  EXPECT_EQ(from_utf8("a\xC3" "b"), "ab");
  EXPECT_EQ(from_utf8("\xC0\xAF"), "");  // overlong "/"
  EXPECT_EQ(from_utf8("\x80x"), "x");
}
