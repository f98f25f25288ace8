// The text loaders: the text file layer reads lines exactly as the runtime
// does (CR LF, CR or LF ends a line, a Ctrl-Z ends the file, 255 characters
// kept), and the kit's loaders of text files (conference lists, the event
// schedule, the report's colour file) take any content without failing in
// any way but a raised I/O error, with results in their ranges.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/kit_fixture.h"
#include "doorkit/conference.h"
#include "doorkit/events.h"
#include "fuzz_check.h"
#include "platform/core/program_exit.h"
#include "platform/dos/errors.h"
#include "platform/dos/text_file.h"
#include "report/velorank.h"
#include "temp_drive.h"

namespace {

// The lines a reader gets, by the runtime's rules.
std::vector<std::string> reference_lines(std::string_view bytes) {
  const std::size_t end = bytes.find('\x1A');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::string line;
    while (at < bytes.size() && bytes[at] != '\r' && bytes[at] != '\n') {
      if (line.size() < 255) line += bytes[at];
      ++at;
    }
    if (at < bytes.size()) {
      if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') ++at;
      ++at;
    }
    lines.push_back(line);
  }
  return lines;
}

void check_lines(kit_test::KitFixture& k, std::string_view bytes) {
  fuzz::write_drive_file("TEXT.TXT", bytes);
  platform::TextFile file(k.machine().dos());
  FUZZ_CHECK(file.Reset("C:\\TEXT.TXT") == platform::dos::kOk);
  std::vector<std::string> lines;
  while (!file.Eof()) {
    support::ShortString line;
    FUZZ_CHECK(file.ReadLn(line) == platform::dos::kOk);
    lines.push_back(line.str());
  }
  FUZZ_CHECK(lines == reference_lines(bytes));
}

void run_loader(kit_test::KitFixture& k, std::uint8_t which, std::string_view bytes) {
  doorkit::Kit& kit = k.kit;
  kit.config.NfoPath = "C:\\";
  kit.config.SystemPath = "C:\\";
  kit.config.DataPath = "C:\\";
  kit.drop.ConfAccess = "ACC";
  kit.drop.NodeNumber = 1;
  kit.DoorNode = 1;
  const auto conf = static_cast<std::uint8_t>(which >> 3);
  switch (which % 5) {
    case 0:
      fuzz::write_drive_file("ACC.NFO", bytes);
      FUZZ_CHECK(doorkit::ConferenceOrdinal(kit, conf) >= -1);
      break;
    case 1:
      fuzz::write_drive_file("CONFCFG.1", bytes);
      (void)doorkit::ConferenceDir(kit, conf);
      FUZZ_CHECK(doorkit::ConferenceName(kit, conf).size() <= 20);
      break;
    case 2:
      fuzz::write_drive_file("CONFCFG.1", "CONFERENCE   " + std::to_string(conf) + "   Name     C:\\\n");
      fuzz::write_drive_file("CONFDATA.1", bytes);
      (void)doorkit::HighestFileArea(kit, conf);
      break;
    case 3:
      fuzz::write_drive_file("EVENTS.1", bytes);
      doorkit::LoadNextEvent(kit);
      break;
    case 4: {
      fuzz::write_drive_file("KVL-VELO.INI", bytes);
      report::Report r;
      report::ReadColourFile(k.machine().dos(), r, "C:\\KVL-VELO.INI");
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t which = in.byte();
  const std::string_view bytes = in.rest();
  kit_test::KitFixture k(kit_test::on_drive_c(fuzz::temp_drive()));
  check_lines(k, bytes);
  try {
    run_loader(k, which, bytes);
  } catch (const platform::RuntimeError&) {
    // A raised I/O error is a defined end.
  }
  return 0;
}
