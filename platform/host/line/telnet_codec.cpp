/*
 * Takes telnet commands out of the received bytes and doubles each FFh in the sent ones. feed() is
 * a state machine that gets one byte at a time, so a command may be split between reads at any
 * point. An option byte goes to answer() with the verb kept before it, and a refusal is appended
 * to `reply` for the caller to send.
 */
#include "platform/host/line/telnet_codec.h"

#include "support/ascii.h"

namespace platform {

using namespace telnet;
using support::ascii::kCr;
using support::ascii::kLf;
using support::ascii::kNul;

std::optional<std::uint8_t> TelnetCodec::feed(std::uint8_t byte, std::string& reply) {
  switch (state_) {
    case State::AfterCr:
      state_ = State::Data;
      if (byte == kNul || byte == kLf) return std::nullopt;
      // The CR itself went out at once; any other byte is handled afresh as data, so an IAC right
      // after a CR still starts a command.
      return feed(byte, reply);
    case State::Data:
      if (byte == kIac) {
        state_ = State::Command;
        return std::nullopt;
      }
      if (byte == kCr) state_ = State::AfterCr;
      return byte;
    case State::Command:
      if (byte == kIac) {
        state_ = State::Data;
        return kIac;
      }
      if (byte >= kWill && byte <= kDont) {
        verb_ = byte;
        state_ = State::Option;
      } else if (byte == kSb) {
        state_ = State::Sub;
      } else {
        state_ = State::Data;  // NOP, GA, AYT and the like: nothing for the door
      }
      return std::nullopt;
    case State::Option:
      answer(byte, reply);
      state_ = State::Data;
      return std::nullopt;
    case State::Sub:
      if (byte == kIac) state_ = State::SubIac;
      return std::nullopt;
    case State::SubIac:
      // Only IAC SE ends a subnegotiation; after IAC IAC the skipping goes on.
      state_ = byte == kSe ? State::Data : State::Sub;
      return std::nullopt;
  }
  return std::nullopt;
}

void TelnetCodec::answer(std::uint8_t option, std::string& reply) const {
  const bool ours = option == kEcho || option == kSuppressGoAhead || option == kBinary;
  // DO/DONT for an option we offered and WILL/WONT BINARY answer our offer:
  // taken as they come. WONT and DONT agree with a refusal: nothing to say.
  if (verb_ == kDo && !ours) {
    reply += static_cast<char>(kIac);
    reply += static_cast<char>(kWont);
    reply += static_cast<char>(option);
  } else if (verb_ == kWill && option != kBinary) {
    // ECHO is refused here too, as it was offered for the door's side only: WILL ECHO (255 251 1)
    // gets 255 254 1.
    reply += static_cast<char>(kIac);
    reply += static_cast<char>(kDont);
    reply += static_cast<char>(option);
  }
}

void TelnetCodec::encode(std::uint8_t byte, std::string& out) {
  out += static_cast<char>(byte);
  if (byte == kIac) out += static_cast<char>(kIac);
}

}  // namespace platform
