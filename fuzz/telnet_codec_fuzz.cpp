// The telnet codec: what the door sends, encoded and read back by a codec,
// is the data again (CR NUL and CR LF arrive as CR) with nothing to answer;
// and any bytes from the wire give at most as many data bytes, with answers
// that are only refusals of three bytes each.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/host/line/telnet_codec.h"

namespace {

using platform::TelnetCodec;
namespace telnet = platform::telnet;

std::string decode(const std::string& wire, std::string& reply) {
  TelnetCodec codec;
  std::string data;
  for (const char c : wire)
    if (const auto b = codec.feed(static_cast<std::uint8_t>(c), reply)) data += static_cast<char>(*b);
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  std::string wire;
  for (const char c : bytes) TelnetCodec::encode(static_cast<std::uint8_t>(c), wire);
  std::string expected;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    expected += bytes[i];
    if (bytes[i] == '\r' && i + 1 < bytes.size() && (bytes[i + 1] == '\n' || bytes[i + 1] == '\0'))
      ++i;
  }
  std::string reply;
  FUZZ_CHECK(decode(wire, reply) == expected);
  FUZZ_CHECK(reply.empty());

  reply.clear();
  const std::string got = decode(bytes, reply);
  FUZZ_CHECK(got.size() <= bytes.size());
  FUZZ_CHECK(reply.size() % 3 == 0);
  for (std::size_t i = 0; i < reply.size(); i += 3) {
    const auto verb = static_cast<std::uint8_t>(reply[i + 1]);
    FUZZ_CHECK(static_cast<std::uint8_t>(reply[i]) == telnet::kIac);
    FUZZ_CHECK(verb == telnet::kDont || verb == telnet::kWont);
  }
  return 0;
}
