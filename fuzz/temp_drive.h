// A scratch directory for the targets that need drive C:, made once per run.
#pragma once

#include <stdlib.h>

#include <fstream>
#include <string>
#include <string_view>

namespace fuzz {

inline const std::string& temp_drive() {
  static const std::string root = [] {
    char pattern[] = "/tmp/doorkit-fuzz-XXXXXX";
    return std::string(::mkdtemp(pattern) ? pattern : "/tmp");
  }();
  return root;
}

inline void write_drive_file(std::string_view name, std::string_view bytes) {
  std::ofstream out(temp_drive() + "/" + std::string(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fuzz
