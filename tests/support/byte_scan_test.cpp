#include "support/byte_scan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace bs = support::byte_scan;

namespace {

using Stops = bs::ByteClass<7, 13, '@', '\x1b'>;

std::size_t first_by_bytes(const std::string& text, std::size_t pos) {
  while (pos < text.size() && !Stops::has(static_cast<std::uint8_t>(text[pos]))) ++pos;
  return pos;
}

}  // namespace

TEST(ByteScan, ClassHoldsItsStopsAndItsRange) {
  for (int b = 0; b < 256; ++b) {
    const bool want = b == '@' || b == 0x1B || (b >= 7 && b <= 13);
    EXPECT_EQ(Stops::has(static_cast<std::uint8_t>(b)), want) << b;
    EXPECT_EQ((bs::AnyOf<'@', ':'>::has(static_cast<std::uint8_t>(b))), b == '@' || b == ':') << b;
  }
}

// Every text length up to three blocks, with one stop (each byte value in
// turn, in and out of the class) at every place and the search begun at
// every place: the first stop found is the one a byte-by-byte search finds.
// The fillers include bytes of 80h and above, which no signed compare may take
// for the range.
TEST(ByteScan, FindFirstAgreesWithAByteByByteSearch) {
  const std::string fillers = "aZ \xB0\xDB\x87\x8D\x06\x0E\x3F\x41";
  for (std::size_t n = 0; n <= 48; ++n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += fillers[i % fillers.size()];
    for (std::size_t at = 0; at <= n; ++at) {
      for (int b = 0; b < 256; b += (at == n ? 256 : 1)) {
        std::string t = text;
        if (at < n) t[at] = static_cast<char>(b);
        for (std::size_t pos = 0; pos <= n; ++pos) {
          ASSERT_EQ(bs::find_first<Stops>(t, pos), first_by_bytes(t, pos))
              << "length " << n << " byte " << b << " at " << at << " from " << pos;
        }
      }
    }
  }
}

TEST(ByteScan, FindFirstOfFindsTheFirstOfItsBytes) {
  struct Case {
    std::string text;
    std::size_t pos;
    std::size_t want;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"abc:", 0, 3},
      {"ab@cdefghijklmnopq:rs", 3, 18},  // a stop before the position is passed over
      {"abcdefghijklmnopqrstuvwxyz", 0, 26},
      {"\x01", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((bs::find_first_of<'@', ':', '\x01'>(c.text, c.pos)), c.want) << c.text;
  }
}
