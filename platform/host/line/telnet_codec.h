// The telnet side of a ",telnet" line (RFC 854, 855; options of RFC 856, 857,
// 858). The door offers to echo, to suppress go-ahead and binary both ways;
// it accepts the caller's answers without a word and refuses everything else.
// Commands never reach the door; IAC IAC is one FFh; CR NUL and CR LF are CR.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

namespace telnet {
// clang-format off
inline constexpr std::uint8_t kSe     = 240;  // end of subnegotiation
inline constexpr std::uint8_t kSb     = 250;  // subnegotiation
inline constexpr std::uint8_t kWill   = 251;
inline constexpr std::uint8_t kWont   = 252;
inline constexpr std::uint8_t kDo     = 253;
inline constexpr std::uint8_t kDont   = 254;
inline constexpr std::uint8_t kIac    = 255;
inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kEcho   = 1;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
// clang-format on
}  // namespace telnet

class TelnetCodec {
 public:
  // Sent when the line connects.
  static constexpr std::array<std::uint8_t, 12> kOffer = {
      telnet::kIac, telnet::kWill, telnet::kEcho,   telnet::kIac, telnet::kWill, telnet::kSuppressGoAhead,
      telnet::kIac, telnet::kWill, telnet::kBinary, telnet::kIac, telnet::kDo,   telnet::kBinary};

  // One received byte: the data byte it completes, if any. Refusals the door
  // owes the caller are appended to `reply`.
  std::optional<std::uint8_t> feed(std::uint8_t byte, std::string& reply);

  // A byte the door sends, as it goes on the wire (IAC doubled).
  static void encode(std::uint8_t byte, std::string& out);

 private:
  enum class State { Data, AfterCr, Command, Option, Sub, SubIac };
  void answer(std::uint8_t option, std::string& reply) const;

  State state_ = State::Data;
  std::uint8_t verb_ = 0;  // WILL, WONT, DO or DONT awaiting its option
};

}  // namespace platform
