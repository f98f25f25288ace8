/*
 * Pins down what ShortString and the smaller Text sizes do at their limits: building, appending,
 * joining and inserting keep the leading characters and drop the rest, while erase and substr
 * accept positions past the end.
 */
#include "support/short_string.h"

#include <gtest/gtest.h>

#include <string>

using support::ShortString;
using support::Text;

TEST(ShortString, CutsAtCapacityLikeThePascalRuntime) {
  ShortString s(std::string(300, 'x'));
  EXPECT_EQ(s.size(), 255u);
  s += "more";
  EXPECT_EQ(s.size(), 255u);

  Text<4> slot("@X0Exyz");
  EXPECT_EQ(slot.view(), "@X0E");
  Text<30> name(ShortString(std::string(40, 'n')));
  EXPECT_EQ(name.size(), 30u);
}

TEST(ShortString, ConcatenationYieldsA255CharacterText) {
  Text<3> a("abc");
  ShortString joined = a + "def" + 'g';
  EXPECT_EQ(joined.view(), "abcdefg");
  // Only 5 of the 10 b's fit after 250 a's, so index 254, the last one, holds a b.
  ShortString big = ShortString(std::string(250, 'a')) + std::string(10, 'b');
  EXPECT_EQ(big.size(), 255u);
  EXPECT_EQ(big[254], 'b');
}

TEST(ShortString, EraseInsertAndSubstrClampLikeDelete) {
  ShortString s("hello world");
  s.erase(5, 100);
  EXPECT_EQ(s.view(), "hello");
  s.erase(10, 1);  // past the end: unchanged
  EXPECT_EQ(s.view(), "hello");
  s.insert(0, ">");
  EXPECT_EQ(s.view(), ">hello");
  EXPECT_EQ(s.substr(1, 3).view(), "hel");
  EXPECT_TRUE(s.substr(20).empty());

  ShortString full(std::string(255, 'z'));
  full.insert(0, "ab");  // what no longer fits falls off the end
  EXPECT_EQ(full.size(), 255u);
  EXPECT_EQ(full[0], 'a');
  EXPECT_EQ(full[254], 'z');
}

TEST(ShortString, BytesAreCodePage437NotSignedChars) {
  // Where plain char is signed, this character compares as -2; byte() must give 254.
  ShortString s("\xFE ");
  EXPECT_EQ(s.byte(0), 0xFE);
}
