// DOORKIT_KEYS lines: every line is keys, a sleep, blank or unknown, never a
// crash; a text: line gives one key per character (UTF-8 taken as code page
// 437 when the whole line is UTF-8); no key is a zero without a scan code,
// which would leave a reader of the scan code waiting for good.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "fuzz_check.h"
#include "platform/host/console/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (line.find('\n') != std::string_view::npos) return 0;  // one line at a time, as the script splits
  const platform::KeyLine parsed = platform::parse_key_line(line);
  if (const auto* keys = std::get_if<platform::KeyLineKeys>(&parsed)) {
    for (const platform::Keystroke& k : keys->keys) FUZZ_CHECK(k.ascii != 0 || k.scan != 0);
    std::string_view rest = line;
    if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
    if (rest.size() >= 5 && (rest.substr(0, 5) == "text:" || rest.substr(0, 5) == "TEXT:"))
      FUZZ_CHECK(keys->keys.size() <= rest.size() - 5);
  }
  if (const auto* sleep = std::get_if<platform::KeyLineSleep>(&parsed)) FUZZ_CHECK(sleep->ms >= 0);
  return 0;
}
