// A whole BBS as files on DOS paths, and how it lands on a host directory.
//
// A board is a list of files (DOS path + bytes + read-only flag) and empty
// directories, plus the ORVANE home. It is written under a root with one
// folder per drive letter: C:\ORVANE\DATA\USERS.DAT becomes
// ROOT/C/ORVANE/DATA/USERS.DAT. The platform's own DOS path mapping is more
// forgiving (case-insensitive lookups, host paths); this is only what a
// board needs to be found by it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace board {

// A DOS path in the form the board keeps: "C:\DIR\NAME.EXT", letters upper
// case, empty components collapsed. Throws std::invalid_argument for what is
// no absolute drive path, or has a "." or ".." component or a "/".
std::string normalize_dos_path(std::string_view dos_path);

// Where a DOS path lands under `root`: ROOT/<drive letter>/<components>.
std::filesystem::path host_path(const std::filesystem::path& root, std::string_view dos_path);

struct BoardFile {
  std::string dos_path;  // normalised
  std::vector<std::uint8_t> bytes;
  bool read_only = false;  // written without any write permission bit

  void append(std::span<const std::uint8_t> more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
};

// One "Field = value" (or "@OFF = hex") line of a record without a path,
// replayed by the drop-file bridge onto the record it builds.
struct TemplateSetting {
  int line = 0;
  std::string key;
  std::string value;
};

struct Board {
  // The ORVANE home as a DOS path, kept as given (a trailing "\" stays, as
  // the BBS may set it); empty: none given.
  std::string orvane;
  std::vector<BoardFile> files;   // in order of first mention
  std::vector<std::string> dirs;  // directories to create even when empty
  // [board] LineOptions: appended after a comma to the line the bridge prints.
  std::string line_options;
  // [config] and [drop] without a path, in the order written.
  std::vector<TemplateSetting> config_template;
  std::vector<TemplateSetting> drop_template;

  // The file at `dos_path`, added empty when new.
  BoardFile& file(std::string_view dos_path);
  // nullptr when the board has no such file.
  const BoardFile* find(std::string_view dos_path) const;
};

// Writes every directory and file under `root` (created as needed),
// replacing files that are there, read-only ones included. Throws
// std::filesystem::filesystem_error when the host refuses.
void write_board(const Board& board, const std::filesystem::path& root);

// The environment a door needs to find this board under `root`: one
// DOORKIT_DRIVE_<L> per drive letter the board uses (absolute host paths)
// and ORVANE when the board names its home.
std::vector<std::pair<std::string, std::string>> board_environment(
    const Board& board, const std::filesystem::path& root);

}  // namespace board
