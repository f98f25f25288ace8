#include "report/report_utils.h"

#include <algorithm>
#include <string>

#include "platform/dos/crt_console.h"
#include "platform/dos/file_system.h"
#include "platform/dos/text_file.h"

namespace report {

using support::ShortString;

bool CanOpenFile(platform::DosFileSystem& fs, const ShortString& name) {
  platform::TextFile file(fs);
  const bool opened = file.Reset(name.view()) == 0;
  file.Close();
  return opened;
}

ShortString NumToStr(std::int32_t n) {
  return ShortString(std::to_string(n));
}

std::int16_t StrToNum(const ShortString& text) {
  const std::string_view s = text.view();
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == s.size()) return 0;
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t value = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return 0;
    }
    value = value * base + digit;
    if (value > limit) return 0;
  }
  if (negative) value = -value;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

namespace {
// Widths outside 0..255 would ask for more than a text holds.
std::size_t width_of(int width) {
  return static_cast<std::size_t>(std::clamp(width, 0, 255));
}
}  // namespace

ShortString PadRight(const ShortString& text, int width) {
  const std::size_t w = width_of(width);
  if (text.size() >= w) return text.substr(0, w);
  return text + ShortString(w - text.size(), ' ');
}

ShortString PadLeft(const ShortString& text, int width) {
  const std::size_t w = width_of(width);
  if (text.size() >= w) return text.substr(text.size() - w);
  return ShortString(w - text.size(), ' ') + text;
}

void ShowFileNotFound(platform::CrtConsole& console, const ShortString& path) {
  console.ClrScr();
  console.WriteLn("ORVANE UART doorkit Version 1.0Beta");
  console.WriteLn(ShortString(76, '\xC4').view());
  console.WriteLn(("\xFE File not found [" + path + "]").view());
}

}  // namespace report
