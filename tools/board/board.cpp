/*
 * Keeps a board's files under one normal spelling of their DOS paths and lays them out on a host
 * directory. Lookups, additions and host paths go through normalize_dos_path, so two spellings of
 * a path meet in one entry. A board is filled through Board::file, then write_board puts it under
 * a root, and board_environment names the drive folders under that same root. Both must get the
 * same root, or the variables point at folders that were not written.
 */
#include "board/board.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <system_error>

namespace board {
namespace {

namespace fs = std::filesystem;

// ASCII letters alone change; code page 437 bytes above 7Fh pass through, whatever the locale.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Needs the output of normalize_dos_path: it skips three characters unchecked and expects single
// backslashes. A drive root such as "C:\" has size 3, so the loop does not run and the list is
// empty.
std::vector<std::string> components(std::string_view normalized) {
  std::vector<std::string> parts;
  std::size_t start = 3;  // after "C:\"
  while (start < normalized.size()) {
    const std::size_t end = std::min(normalized.find('\\', start), normalized.size());
    parts.emplace_back(normalized.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string normalize_dos_path(std::string_view dos_path) {
  const std::string given(dos_path);
  if (dos_path.size() < 3 || !std::isalpha(static_cast<unsigned char>(dos_path[0])) ||
      dos_path[1] != ':' || dos_path[2] != '\\') {
    throw std::invalid_argument("\"" + given + "\" is no DOS path of the form C:\\DIR\\NAME");
  }
  std::string out = {upper(dos_path[0]), ':'};
  // At the top of each round `start` sits on a backslash. For "c:\dir\\x" the parts are "dir"
  // (start 2, end 6), an empty one (6, 7) and "x" (7, 9), giving "C:\DIR\X". A trailing backslash
  // yields one last empty part, which is skipped.
  std::size_t start = 2;
  while (start < dos_path.size()) {
    std::size_t end = dos_path.find('\\', start + 1);
    if (end == std::string_view::npos) end = dos_path.size();
    const std::string_view part = dos_path.substr(start + 1, end - start - 1);
    start = end;
    if (part.empty()) continue;
    // host_path appends these parts to the root as they are, so a ".." or a "/" would change which
    // host folder the path leads to.
    if (part == "." || part == ".." || part.find('/') != std::string_view::npos ||
        part.find('\0') != std::string_view::npos) {
      throw std::invalid_argument("\"" + given + "\": \"" + std::string(part) +
                                  "\" is no DOS name");
    }
    out += '\\';
    for (char c : part) out += upper(c);
  }
  if (out.size() == 2) out += '\\';  // the drive's root
  return out;
}

fs::path host_path(const fs::path& root, std::string_view dos_path) {
  const std::string normalized = normalize_dos_path(dos_path);
  fs::path p = root / std::string(1, normalized[0]);
  for (const std::string& part : components(normalized)) p /= part;
  return p;
}

// The reference points into the `files` vector: a later call that adds a file may move the
// elements and leave it dangling.
BoardFile& Board::file(std::string_view dos_path) {
  const std::string normalized = normalize_dos_path(dos_path);
  for (BoardFile& f : files) {
    if (f.dos_path == normalized) return f;
  }
  files.push_back(BoardFile{normalized, {}, false});
  return files.back();
}

// A malformed path throws here as well; nullptr is the answer just for a well-formed path that is
// absent. The pointer lasts until `files` changes.
const BoardFile* Board::find(std::string_view dos_path) const {
  const std::string normalized = normalize_dos_path(dos_path);
  for (const BoardFile& f : files) {
    if (f.dos_path == normalized) return &f;
  }
  return nullptr;
}

// Stops at the first failure and leaves what was written before it in place.
void write_board(const Board& board, const fs::path& root) {
  for (const std::string& dir : board.dirs) fs::create_directories(host_path(root, dir));
  for (const BoardFile& f : board.files) {
    const fs::path path = host_path(root, f.dos_path);
    fs::create_directories(path.parent_path());
    // A read-only file of an earlier run cannot be opened for writing.
    fs::remove(path);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(f.bytes.data()),
                static_cast<std::streamsize>(f.bytes.size()));
      // Closing first flushes the buffer, so a write that fails late still shows in the stream
      // state tested next. The permission change below also needs the finished file.
      out.close();
      if (!out) {
        throw fs::filesystem_error("cannot write the board file", path,
                                   std::make_error_code(std::errc::io_error));
      }
    }
    if (f.read_only) {
      fs::permissions(path,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    }
  }
}

std::vector<std::pair<std::string, std::string>> board_environment(const Board& board,
                                                                   const fs::path& root) {
  // The set gives one entry per letter, in sorted order. Paths in `dirs` and `files` must be
  // normalised already, since their first character is taken as the drive; the home is kept as
  // given and so is normalised here.
  std::set<char> drives;
  for (const std::string& dir : board.dirs) drives.insert(dir[0]);
  for (const BoardFile& f : board.files) drives.insert(f.dos_path[0]);
  if (!board.orvane.empty()) drives.insert(normalize_dos_path(board.orvane)[0]);
  const fs::path absolute = fs::absolute(root).lexically_normal();
  std::vector<std::pair<std::string, std::string>> env;
  for (char d : drives) {
    std::string dir = (absolute / std::string(1, d)).string();
    env.emplace_back(std::string("DOORKIT_DRIVE_") + d, dir);
  }
  if (!board.orvane.empty()) env.emplace_back("ORVANE", board.orvane);
  return env;
}

}  // namespace board
