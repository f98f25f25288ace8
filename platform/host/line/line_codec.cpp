#include "platform/host/line/line_codec.h"

#include <optional>
#include <string_view>

#include "support/ascii.h"

namespace platform {

namespace {

constexpr std::string_view kClearScreen = "\x1B[2J";
constexpr std::string_view kCursorHome = "\x1B[H";

}  // namespace

LineCodec::LineCodec(const LineCodecOptions& options) : options_(options) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string glyph;
    support::cp437::append_utf8(glyph, static_cast<std::uint8_t>(b));
    std::array<char, 4>& entry = glyphs_[b - 0x80];
    entry[0] = static_cast<char>(glyph.size());
    for (std::size_t i = 0; i < glyph.size() && i < 3; ++i) entry[i + 1] = glyph[i];
  }
}

void LineCodec::greet(std::string& wire) const {
  if (options_.telnet)
    wire.append(reinterpret_cast<const char*>(TelnetCodec::kOffer.data()), TelnetCodec::kOffer.size());
}

void LineCodec::decode(std::span<const std::uint8_t> in, std::string& door, std::string& reply) {
  for (const std::uint8_t raw : in) {
    std::optional<std::uint8_t> byte = raw;
    if (options_.telnet) byte = telnet_codec_.feed(raw, reply);
    // The byte the key sent, not the DEL glyph's UTF-8 (U+2302), which is a character.
    if (byte && options_.delbs && *byte == support::ascii::kDel) byte = support::ascii::kBs;
    if (byte && options_.utf8) byte = utf8_decoder_.feed(*byte);
    if (byte) door += static_cast<char>(*byte);
  }
}

void LineCodec::encode_byte(std::uint8_t byte, std::string& wire) const {
  if (options_.utf8 && byte >= 0x80) {
    // Glyph bytes are 80h-EFh lead and continuation bytes: never FFh.
    const std::array<char, 4>& glyph = glyphs_[byte - 0x80];
    wire.append(glyph.data() + 1, static_cast<std::size_t>(glyph[0]));
  } else if (options_.telnet) {
    TelnetCodec::encode(byte, wire);
  } else {
    wire += static_cast<char>(byte);
  }
}

void LineCodec::encode(std::span<const std::uint8_t> in, std::string& wire) {
  if (sends_as_is()) {
    wire.append(reinterpret_cast<const char*>(in.data()), in.size());
    return;
  }
  for (const std::uint8_t byte : in) {
    encode_byte(byte, wire);
    if (!options_.home) continue;
    if (byte == static_cast<std::uint8_t>(kClearScreen[clear_matched_])) {
      if (++clear_matched_ < kClearScreen.size()) continue;
      // The home is plain ASCII: no codec of the chain changes it.
      wire.append(kCursorHome);
      clear_matched_ = 0;
    } else {
      // A new ESC may start the sequence again (ESC ESC [ 2 J).
      clear_matched_ = byte == support::ascii::kEsc ? 1 : 0;
    }
  }
}

}  // namespace platform
