// The codec chain of a line's options (",telnet", ",utf8", ",delbs",
// ",home"): bytes in, bytes out, no I/O. The host line runs everything it
// reads and everything it sends through one; a fuzz target can call it the
// same way.
//
// Decoding (caller to door): telnet first (commands taken out, answers owed
// to the caller collected), then DEL to BS, then UTF-8 to code page 437.
// Encoding (door to caller): a cursor home after each clear screen, code page
// 437 bytes 80h-FFh to the UTF-8 of their glyphs, then telnet's doubling of
// FFh. Both keep their state between calls, so a sequence split across sends
// or reads is treated as if it came whole. Decoding never makes more bytes
// than it is given.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/host/line/telnet_codec.h"
#include "support/cp437.h"

namespace platform {

struct LineCodecOptions {
  bool telnet = false;
  bool utf8 = false;
  bool delbs = false;  // DEL from the caller arrives as BS
  bool home = false;   // ESC [ 2 J to the caller is followed by ESC [ H
};

class LineCodec {
 public:
  explicit LineCodec(const LineCodecOptions& options);

  // Sends bytes as they are.
  bool sends_as_is() const { return !options_.telnet && !options_.utf8 && !options_.home; }

  // What the line sends when it connects (the telnet offer), appended to `wire`.
  void greet(std::string& wire) const;
  // Bytes from the caller: what reaches the door is appended to `door`,
  // answers the door owes the caller to `reply`.
  void decode(std::span<const std::uint8_t> in, std::string& door, std::string& reply);
  // Bytes from the door, as they go on the wire, appended to `wire`.
  void encode(std::span<const std::uint8_t> in, std::string& wire);

 private:
  // One byte the door sends, without the home that may follow it.
  void encode_byte(std::uint8_t byte, std::string& wire) const;

  LineCodecOptions options_;
  TelnetCodec telnet_codec_;
  support::cp437::Utf8Decoder utf8_decoder_;
  // How much of ESC [ 2 J the door has sent last (0-3).
  std::size_t clear_matched_ = 0;
  // The UTF-8 of bytes 80h-FFh: length, then up to three bytes.
  std::array<std::array<char, 4>, 128> glyphs_{};
};

}  // namespace platform
