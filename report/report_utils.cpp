/*
 * Small conversions and fixed-width padding for the report's columns, a test whether a file opens,
 * and the notice shown when one does not.
 */
#include "report/report_utils.h"

#include <algorithm>
#include <string>

#include "platform/dos/crt_console.h"
#include "platform/dos/file_system.h"
#include "platform/dos/text_file.h"
#include "support/whole_number.h"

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
  return support::whole_number_to_int16(text.view());
}

namespace {
// Widths outside 0..255 would ask for more than a text holds.
std::size_t width_of(int width) {
  // A negative width becomes 0, so the padding below gives an empty text.
  return static_cast<std::size_t>(std::clamp(width, 0, 255));
}
}  // namespace

ShortString PadRight(const ShortString& text, int width) {
  const std::size_t w = width_of(width);
  // Returning here also keeps the unsigned w - text.size() from wrapping.
  if (text.size() >= w) return text.substr(0, w);
  return text + ShortString(w - text.size(), ' ');
}

ShortString PadLeft(const ShortString& text, int width) {
  const std::size_t w = width_of(width);
  // Cuts from the left: "1234567" at width 6 gives "234567".
  if (text.size() >= w) return text.substr(text.size() - w);
  return ShortString(w - text.size(), ' ') + text;
}

void ShowFileNotFound(platform::CrtConsole& console, const ShortString& path) {
  console.ClrScr();
  console.WriteLn("ORVANE UART doorkit Version 1.0Beta");
  console.WriteLn(ShortString(76, '\xC4').view());
  // The blank after \xFE also ends the escape; an F right behind it would be read as another hex
  // digit.
  console.WriteLn(("\xFE File not found [" + path + "]").view());
}

}  // namespace report
