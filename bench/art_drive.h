// A temporary drive C: for the file benchmarks, holding 1 MB of ANSI art at
// one path inside it; removed at the end.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/machine.h"
#include "tools/ansi_art.h"

namespace bench {

class ArtDrive {
 public:
  // `file` is the art's path below the drive's root, e.g. "ART/BIG.ANS".
  explicit ArtDrive(const std::filesystem::path& file) {
    std::string pattern = (std::filesystem::temp_directory_path() / "art-drive.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    std::filesystem::create_directories((root_ / file).parent_path());
    const std::string art = tools::ansi_art_stream(1 << 20);
    std::ofstream(root_ / file, std::ios::binary) << art;
    bytes_ = art.size();
  }
  ~ArtDrive() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  ArtDrive(const ArtDrive&) = delete;
  ArtDrive& operator=(const ArtDrive&) = delete;

  // A machine whose drive C: is this one.
  platform::Machine::TestSetup setup() const {
    platform::Machine::TestSetup s;
    s.variables["DOORKIT_DRIVE_C"] = root_.string();
    return s;
  }
  std::size_t bytes() const { return bytes_; }

 private:
  std::filesystem::path root_;
  std::size_t bytes_ = 0;
};

}  // namespace bench
