// Code page 437 and UTF-8 both ways: every byte's glyph comes back as the byte
// (00h, shown as a blank, comes back as a blank); any UTF-8 taken in is
// stable once turned into code page 437; the byte-at-a-time decoder agrees
// with the whole-text one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "support/cp437.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cp = support::cp437;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  std::string expected = bytes;
  for (char& c : expected)
    if (c == '\0') c = ' ';
  FUZZ_CHECK(cp::from_utf8(cp::to_utf8(bytes)) == expected);

  const std::string once = cp::from_utf8(bytes);
  FUZZ_CHECK(cp::from_utf8(cp::to_utf8(once)) == [&] {
    std::string s = once;
    for (char& c : s)
      if (c == '\0') c = ' ';
    return s;
  }());
  FUZZ_CHECK(once.size() <= bytes.size());

  cp::Utf8Decoder decoder;
  std::string fed;
  for (const char c : bytes)
    if (const auto b = decoder.feed(static_cast<std::uint8_t>(c))) fed += static_cast<char>(*b);
  FUZZ_CHECK(fed == once);
  return 0;
}
