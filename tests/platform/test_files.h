// Small file helpers for the platform tests.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_files {

// Gives a test a scratch directory that is removed with its contents when the TempDir ends, and
// reads files whole as raw bytes. A file that cannot be opened reads as an empty string.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/platform_test.XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace test_files
