// Scratch directories for the tests, and host files read back byte for byte.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace test_common {

// The whole file; empty when it is missing.
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

// The lines of `text` without their LF; a last line without one counts too.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A fresh directory under the system's temporary directory ("PREFIX-XXXXXX"),
// removed at the end with everything in it, read-only files and directories
// too.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "doorkit") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a directory like " + pattern);
    path_ = pattern;
  }
  ~TempDir() { remove(); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A host path below it, as text.
  std::string at(std::string_view relative) const { return (path_ / relative).string(); }

  void make_dir(std::string_view relative) const {
    std::filesystem::create_directories(at(relative));
  }
  void write(std::string_view relative, std::string_view bytes) const {
    std::ofstream out(at(relative), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string read(std::string_view relative) const { return read_file(at(relative)); }
  bool exists(std::string_view relative) const { return std::filesystem::exists(at(relative)); }

  // Removes the directory with everything in it; true when it is gone.
  bool remove() const {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A read-only directory keeps its entries: the owner's permissions come
    // back first (never through a link to something outside).
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code link_ec;
      if (!it->is_symlink(link_ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, link_ec);
    }
    fs::remove_all(path_, ec);
    return !fs::exists(path_, ec);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace test_common
