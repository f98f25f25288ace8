// A scratch directory for the file tests: made fresh, removed afterwards,
// with helpers to lay out and read back host files byte for byte.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dos_test {

// Gives a test its own directory under the system's temporary path and deletes the whole tree when
// the object is destroyed. Helpers take names relative to that directory and resolve them through
// at(). Copying is disabled because two owners would both remove the same tree.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dosfiles-XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs the string's own writable buffer, and pattern
    // then holds the final name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

  const std::string& path() const { return path_; }
  std::string at(std::string_view relative) const { return path_ + "/" + std::string(relative); }

  void make_dir(std::string_view relative) const { std::filesystem::create_directories(at(relative)); }
  void write(std::string_view relative, std::string_view bytes) const {
    // The parent directory must exist already, for example from make_dir().
    std::ofstream out(at(relative), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string read(std::string_view relative) const {
    // A file that cannot be opened reads as an empty string; use exists() to tell the two apart.
    std::ifstream in(at(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool exists(std::string_view relative) const { return std::filesystem::exists(at(relative)); }

 private:
  std::string path_;
};

}  // namespace dos_test
