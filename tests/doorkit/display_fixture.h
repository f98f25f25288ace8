// A kit with drive C: on a temporary directory for screen and schedule
// files, and optionally a caller on a FOSSIL node whose bytes are recorded.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/kit_fixture.h"
#include "common/temp_files.h"
#include "platform/pc/fossil_functions.h"
#include "platform/pc/int14_fossil.h"

namespace display_test {

// A FOSSIL driver of the test's own: everything sent is kept, nothing ever
// arrives, the carrier stays up until DTR drops (the modem hangs up); each
// DTR change is noted in the byte stream as "<DTR0>" or "<DTR1>" so it shows
// where it came among the bytes.
struct CallerLine {
  void operator()(platform::FossilRegs& regs) {
    namespace f = platform::fossil;
    switch (regs.ah()) {
      case f::kInit:
        regs.ax = f::kSignature;
        break;
      case f::kSendByte:
        sent += static_cast<char>(regs.al());
        break;
      case f::kStatus:
        regs.ax = static_cast<std::uint16_t>((f::kOutputRoom | f::kOutputEmpty) << 8 |
                                             f::kAlwaysSet | (carrier ? f::kCarrier : 0));
        break;
      case f::kPeek:
        regs.ax = f::kNothingWaiting;
        break;
      case f::kSetDtr:
        sent += regs.al() != 0 ? "<DTR1>" : "<DTR0>";
        if (regs.al() == 0) carrier = false;
        break;
      default:
        break;
    }
  }
  std::string sent;
  bool carrier = true;
};

// The directory comes first: the machine maps drive C: to it.
struct DriveRoot {
  test_common::TempDir root_;
};

class DisplayKit : private DriveRoot, public kit_test::KitFixture {
 public:
  DisplayKit() : KitFixture(kit_test::on_drive_c(root_.path())) {
    kit.config.DataPath = "C:\\DATA";
  }

  // Writes `bytes` as the DOS file `dos_name` ("C:\TEXT\NEWS.PCB").
  void write_file(std::string_view dos_name, std::string_view bytes) {
    const std::filesystem::path p = host_path(dos_name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::filesystem::path host_path(std::string_view dos_name) const {
    std::string rel(dos_name.substr(3));  // past "C:\"
    for (char& c : rel)
      if (c == '\\') c = '/';
    return root_.path() / rel;
  }

  // The session goes remote: a FOSSIL node on COM1 with `line` as the driver.
  void make_remote() {
    kit.drop.LocalOnly = 0;
    kit.comm.configure({.CommDriver = 1, .ComPort = 1, .Baud = 19200});
    kit.comm.fossil.int14 = std::ref(line);
  }

  // Text for string-table entry `index` (1..200).
  void set_string(int index, std::string_view text) {
    for (std::size_t b = kStringBlocks; b-- > 0;) {
      if (index >= doorkit::kStringBlockFirst[b]) {
        kit.blocks.StringBlocks[b]->at(
            static_cast<std::size_t>(index - doorkit::kStringBlockFirst[b])) = text;
        return;
      }
    }
  }

  void push_text(std::string_view keys) {
    for (char c : keys) push_key(static_cast<std::uint8_t>(c));
  }

  CallerLine line;

 private:
  static constexpr std::size_t kStringBlocks = doorkit::kStringBlockFirst.size();
};

}  // namespace display_test
