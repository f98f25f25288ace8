/*
 * Looks up conferences by scanning the BBS's text files line by line. Nothing is cached, so a
 * lookup opens and reads its file again. HighestFileArea first asks ConferenceDir where to look;
 * the other lookups stand alone. Failures to open or read are raised, except in ConferenceDir,
 * which answers them with an empty text.
 */
#include "doorkit/conference.h"

#include <string>

#include "doorkit/kit.h"
#include "platform/dos/io_error.h"
#include "platform/dos/text_file.h"
#include "support/text.h"

namespace doorkit {
namespace {

using support::ExtractWord;
using support::ShortString;
using support::TextToInt;
using support::UpperCaseStr;

bool is_comment(const ShortString& line) {
  return !line.empty() && line[0] == ';';
}

// The lookups that need their file end the program when it is missing.
void open_raised(platform::TextFile& file, const ShortString& name) {
  platform::raise_on_error(file.Reset(name), "opening ", name.view());
}
void read_raised(platform::TextFile& file, ShortString& line) {
  platform::raise_on_error(file.ReadLn(line), "reading ", file.name());
}

ShortString node_text(std::uint8_t node) {
  return support::IntToText(node, 0);
}

}  // namespace

// The position of `conf` among the listed conferences, from 1. With the numbers 0, 5 and 9 in the
// file, conference 9 gives 2. An unlisted one gives -1, and a number listed twice gives its later
// position. The first empty line ends the list.
std::int16_t ConferenceOrdinal(Kit& kit, std::uint8_t conf) {
  if (conf == 0) return 0;
  platform::TextFile file(kit.machine.dos());
  open_raised(file, kit.config.NfoPath + "\\" + kit.drop.ConfAccess + ".NFO");
  std::int16_t result = -1;
  std::int16_t count = 1;
  ShortString line;
  while (!file.Eof()) {
    read_raised(file, line);
    if (line.empty()) break;
    if (UpperCaseStr(ExtractWord(line, 1)) == "CONFERENCE") {
      const std::int16_t n = TextToInt(ExtractWord(line, 2));
      if (n == conf) result = count;
      if (n != 0) ++count;  // conference 0 is listed but not counted
    }
  }
  return result;
}

// The only lookup whose file may be missing: the result is then empty.
ShortString ConferenceDir(Kit& kit, std::int16_t conf) {
  platform::TextFile file(kit.machine.dos());
  if (file.Reset(kit.config.SystemPath + "CONFCFG." + node_text(kit.DoorNode)) != 0) return {};
  // Compared as text, so a number written with leading zeros in the file does not match.
  const ShortString wanted = support::IntToText(conf, 0);
  ShortString line;
  while (!file.Eof()) {
    if (file.ReadLn(line) != 0 || line.empty()) return {};
    if (is_comment(line)) continue;
    if (ExtractWord(line, 2) == wanted) return ExtractWord(line, 4);
  }
  return {};
}

// Fixed columns here: the number in 14-16, the name in 20-39.
ShortString ConferenceName(Kit& kit, std::uint8_t conf) {
  platform::TextFile file(kit.machine.dos());
  open_raised(file, kit.config.SystemPath + "CONFCFG." + node_text(kit.drop.NodeNumber));
  // No byte equals -1, so the loop also starts for conference 0.
  std::int16_t current = -1;
  ShortString result;
  ShortString line;
  while (!file.Eof() && current != conf) {
    do {
      read_raised(file, line);
    } while (is_comment(line) && !file.Eof());
    if (line.empty()) return {};
    if (line.substr(0, 10) == "CONFERENCE") {
      // substr counts from 0: offset 13 is column 14, and offset 19 below is column 20.
      current = TextToInt(line.substr(13, 3));
      if (current == conf) {
        result = line.substr(19, 20);
        // The name ends at its first blank, and underscores stand for the blanks inside it:
        // "Main_Board" becomes "Main Board".
        for (std::size_t i = 0; i < result.size(); ++i) {
          if (result[i] == ' ') {
            result.truncate(i);
            break;
          }
          if (result[i] == '_') result[i] = ' ';
        }
      }
    }
  }
  return result;
}

// The largest area number on the CONF_FILEPATH lines, or 0 without such a line. Unlike in the
// other scans, an empty line does not end this one.
std::uint8_t HighestFileArea(Kit& kit, std::uint8_t conf) {
  platform::TextFile file(kit.machine.dos());
  open_raised(file, ConferenceDir(kit, conf) + "\\CONFDATA." + node_text(kit.DoorNode));
  std::uint8_t result = 0;
  ShortString line;
  while (!file.Eof()) {
    read_raised(file, line);
    if (is_comment(line)) continue;
    if (UpperCaseStr(ExtractWord(line, 1)) == "CONF_FILEPATH") {
      const std::int16_t area = TextToInt(ExtractWord(line, 2));
      if (area > result) result = static_cast<std::uint8_t>(area);  // a byte, as the BBS keeps it
    }
  }
  return result;
}

}  // namespace doorkit
