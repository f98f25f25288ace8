// The codec chain of a line's options (",telnet", ",utf8"): bytes in, bytes
// out, no I/O. The host line runs everything it reads and everything it sends
// through one; a fuzz target can call it the same way.
//
// Decoding (caller to door): telnet first (commands taken out, answers owed
// to the caller collected), then UTF-8 to code page 437. Encoding (door to
// caller): code page 437 bytes 80h-FFh to the UTF-8 of their glyphs, then
// telnet's doubling of FFh. Decoding never makes more bytes than it is given.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/host/line/telnet_codec.h"
#include "support/cp437.h"

namespace platform {

class LineCodec {
 public:
  LineCodec(bool telnet, bool utf8);

  // Sends and receives bytes as they are.
  bool transparent() const { return !telnet_ && !utf8_; }

  // What the line sends when it connects (the telnet offer), appended to `wire`.
  void greet(std::string& wire) const;
  // Bytes from the caller: what reaches the door is appended to `door`,
  // answers the door owes the caller to `reply`.
  void decode(std::span<const std::uint8_t> in, std::string& door, std::string& reply);
  // Bytes from the door, as they go on the wire, appended to `wire`.
  void encode(std::span<const std::uint8_t> in, std::string& wire) const;

 private:
  bool telnet_;
  bool utf8_;
  TelnetCodec telnet_codec_;
  support::cp437::Utf8Decoder utf8_decoder_;
  // The UTF-8 of bytes 80h-FFh: length, then up to three bytes.
  std::array<std::array<char, 4>, 128> glyphs_{};
};

}  // namespace platform
