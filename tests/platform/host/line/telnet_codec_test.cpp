/*
 * Checks the Telnet codec in both directions. Received wire bytes go one at a time through a codec
 * object that keeps its state between calls, handing back data bytes and appending negotiation
 * answers to a separate reply string. The sending side is a static function that appends to its
 * output and needs no codec object.
 */
#include "platform/host/line/telnet_codec.h"

#include <gtest/gtest.h>

namespace {

using platform::TelnetCodec;

// Builds a string from numeric byte values, so zero bytes stay in it; a string made from a C
// literal would end at the first zero.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (const int b : list) s += static_cast<char>(b);
  return s;
}

TEST(TelnetCodec, ReceivedBytes) {
  struct Case {
    const char* what;
    std::string wire;
    std::string data;
    std::string reply;
  };
  const std::string iac(1, '\xFF');
  // clang-format off
  const Case cases[] = {
      {"plain",             "abc",                          "abc",       ""},
      {"IAC IAC",           bytes({'a', 255, 255, 'b'}),   "a\xFF" "b", ""},
      {"CR NUL, CR LF",     bytes({13, 0, 'x', 13, 10, 'y'}), "\rx\ry",   ""},
      {"CR alone, CR CR",   bytes({13, 'x', 13, 13, 0}),    "\rx\r\r",   ""},
      {"answers consumed",  bytes({255, 253, 1, 255, 253, 3, 255, 251, 0, 255, 253, 0, 255, 254, 1, 255, 252, 0}),
                                                            "",          ""},
      {"others refused",    bytes({255, 253, 24, 255, 251, 31, 'k'}),
                                                            "k",         bytes({255, 252, 24, 255, 254, 31})},
      {"refusals agreed",   bytes({255, 252, 24, 255, 254, 31}), "",      ""},
      {"subnegotiation",    bytes({255, 250, 24, 0, 255, 255, 'v', 255, 240, 'z'}), "z", ""},
      {"bare commands",     bytes({255, 241, 255, 249, 255, 246, 'q'}), "q", ""},
      {"CR then IAC IAC",   bytes({13, 255, 255}),          "\r\xFF",    ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A fresh codec for each case, so a pending CR or an unfinished command cannot carry over into
    // the next row.
    TelnetCodec codec;
    std::string data;
    std::string reply;
    // A sequence may span many calls: in the "others refused" row, 255, 253, 24 yields no data,
    // but the reply gains 255, 252, 24.
    for (const char ch : c.wire) {
      if (auto b = codec.feed(static_cast<std::uint8_t>(ch), reply)) data += static_cast<char>(*b);
    }
    EXPECT_EQ(data, c.data) << c.what;
    EXPECT_EQ(reply, c.reply) << c.what;
  }
}

TEST(TelnetCodec, SentBytesDoubleIac) {
  std::string out;
  for (const int b : {0x41, 255, 0, 13}) TelnetCodec::encode(static_cast<std::uint8_t>(b), out);
  EXPECT_EQ(out, bytes({'A', 255, 255, 0, 13}));
  EXPECT_EQ(std::string(TelnetCodec::kOffer.begin(), TelnetCodec::kOffer.end()),
            bytes({255, 251, 1, 255, 251, 3, 255, 251, 0, 255, 253, 0}));
}

}  // namespace
