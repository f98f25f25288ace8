#include "platform/host/line/line_codec.h"

#include <optional>

namespace platform {

LineCodec::LineCodec(bool telnet, bool utf8) : telnet_(telnet), utf8_(utf8) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string glyph;
    support::cp437::append_utf8(glyph, static_cast<std::uint8_t>(b));
    std::array<char, 4>& entry = glyphs_[b - 0x80];
    entry[0] = static_cast<char>(glyph.size());
    for (std::size_t i = 0; i < glyph.size() && i < 3; ++i) entry[i + 1] = glyph[i];
  }
}

void LineCodec::greet(std::string& wire) const {
  if (telnet_)
    wire.append(reinterpret_cast<const char*>(TelnetCodec::kOffer.data()), TelnetCodec::kOffer.size());
}

void LineCodec::decode(std::span<const std::uint8_t> in, std::string& door, std::string& reply) {
  for (const std::uint8_t raw : in) {
    std::optional<std::uint8_t> byte = raw;
    if (telnet_) byte = telnet_codec_.feed(raw, reply);
    if (byte && utf8_) byte = utf8_decoder_.feed(*byte);
    if (byte) door += static_cast<char>(*byte);
  }
}

void LineCodec::encode(std::span<const std::uint8_t> in, std::string& wire) const {
  if (transparent()) {
    wire.append(reinterpret_cast<const char*>(in.data()), in.size());
    return;
  }
  for (const std::uint8_t byte : in) {
    if (utf8_ && byte >= 0x80) {
      // Glyph bytes are 80h-EFh lead and continuation bytes: never FFh.
      const std::array<char, 4>& glyph = glyphs_[byte - 0x80];
      wire.append(glyph.data() + 1, static_cast<std::size_t>(glyph[0]));
    } else if (telnet_) {
      TelnetCodec::encode(byte, wire);
    } else {
      wire += static_cast<char>(byte);
    }
  }
}

}  // namespace platform
