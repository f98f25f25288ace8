// The codec chain of a line with its options: what the door sends, cut into
// sends anywhere, goes on the wire as if sent whole; with ",home" the wire is
// the one without it plus ESC [ H after every ESC [ 2 J; and what arrives
// never gives the door more bytes than came, and no DEL byte under ",delbs".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/host/line/line_codec.h"

namespace {

using platform::LineCodec;
using platform::LineCodecOptions;

std::span<const std::uint8_t> span_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string with_homes(std::string_view wire_without) {
  std::string out;
  for (std::size_t i = 0; i < wire_without.size(); ++i) {
    out += wire_without[i];
    if (wire_without.substr(0, i + 1).ends_with("\x1B[2J")) out += "\x1B[H";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t flags = input.byte();
  const LineCodecOptions options{.telnet = (flags & 1) != 0,
                                 .utf8 = (flags & 2) != 0,
                                 .delbs = (flags & 4) != 0,
                                 .home = (flags & 8) != 0};
  std::vector<std::size_t> cuts;
  for (int i = input.byte() % 8; i > 0; --i) cuts.push_back(input.byte());
  const std::string bytes(input.rest());

  LineCodec whole(options);
  std::string wire;
  whole.encode(span_of(bytes), wire);

  LineCodec pieces(options);
  std::string wire_in_pieces;
  std::size_t at = 0;
  for (const std::size_t cut : cuts) {
    const std::size_t n = std::min(cut, bytes.size() - at);
    pieces.encode(span_of(std::string_view(bytes).substr(at, n)), wire_in_pieces);
    at += n;
  }
  pieces.encode(span_of(std::string_view(bytes).substr(at)), wire_in_pieces);
  FUZZ_CHECK(wire_in_pieces == wire);

  LineCodecOptions without_home = options;
  without_home.home = false;
  LineCodec plain(without_home);
  std::string plain_wire;
  plain.encode(span_of(bytes), plain_wire);
  // Telnet doubles FFh and UTF-8 glyphs hold no ESC: the clears stay where they were.
  FUZZ_CHECK(wire == (options.home ? with_homes(plain_wire) : plain_wire));

  LineCodec receiver(options);
  std::string door;
  std::string reply;
  receiver.decode(span_of(bytes), door, reply);
  FUZZ_CHECK(door.size() <= bytes.size());
  // Under UTF-8 a 7Fh can still come as the glyph U+2302.
  if (options.delbs && !options.utf8) FUZZ_CHECK(door.find('\x7F') == std::string::npos);
  return 0;
}
