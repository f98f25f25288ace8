// The sysop's terminal's key decoder: bytes fed in pieces give the same keys
// as fed whole (a read may end anywhere in a sequence), the Esc time-out
// included; no key is a zero with no scan code after it.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/host/console/tty_key_decoder.h"

namespace {

struct Keys final : platform::KeySink {
  void push_key(platform::Keystroke key) override { keys.push_back(key); }
  std::vector<platform::Keystroke> keys;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const auto flavour = (in.byte() & 1) ? platform::KeyFlavour::kShiftedF11 : platform::KeyFlavour::kXterm;
  const std::uint8_t cut_seed = in.byte();
  const std::string_view bytes = in.rest();

  platform::TtyKeyDecoder whole_decoder(flavour);
  Keys whole;
  whole_decoder.feed(bytes, whole);
  const bool whole_pending = whole_decoder.pending();
  whole_decoder.timeout(whole);

  platform::TtyKeyDecoder piece_decoder(flavour);
  Keys pieces;
  const std::size_t step = 1 + cut_seed % 7;
  for (std::size_t at = 0; at < bytes.size(); at += step)
    piece_decoder.feed(bytes.substr(at, step), pieces);
  FUZZ_CHECK(piece_decoder.pending() == whole_pending);
  piece_decoder.timeout(pieces);

  FUZZ_CHECK(pieces.keys == whole.keys);
  FUZZ_CHECK(!piece_decoder.pending());
  for (const platform::Keystroke& k : whole.keys) FUZZ_CHECK(k.ascii != 0 || k.scan != 0);
  return 0;
}
