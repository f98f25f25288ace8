// boardfile: writes a whole BBS from one text description, and shows the
// BBS's record files field by field.
//
//   boardfile write DESC ROOT
//   boardfile dump --kind config|drop|node|users|stats|strings FILE [--as DOSPATH]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/description.h"
#include "board/record_dump.h"

namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

int usage() {
  std::cerr
      << "usage: boardfile write DESC ROOT\n"
         "       boardfile dump --kind config|drop|node|users|stats|strings FILE [--as DOSPATH]\n";
  return kExitUsage;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

int write_command(const std::string& desc_path, const std::string& root) {
  const std::optional<std::string> text = read_file(desc_path);
  if (!text) {
    std::cerr << "boardfile: cannot read " << desc_path << "\n";
    return kExitError;
  }
  try {
    const board::Board b = board::parse_board(*text);
    board::write_board(b, root);
    for (const auto& [name, value] : board::board_environment(b, root))
      std::cout << name << "=" << value << "\n";
  } catch (const board::DescriptionError& e) {
    std::cerr << "boardfile: " << desc_path << ": " << e.what() << "\n";
    return kExitError;
  } catch (const std::exception& e) {
    std::cerr << "boardfile: " << e.what() << "\n";
    return kExitError;
  }
  return 0;
}

int dump_command(const std::vector<std::string>& args) {
  std::optional<board::DumpKind> kind;
  std::string file;
  std::string dos_path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--kind" && i + 1 < args.size()) {
      kind = board::dump_kind_from_name(args[++i]);
      if (!kind) return usage();
    } else if (args[i] == "--as" && i + 1 < args.size()) {
      dos_path = args[++i];
    } else if (file.empty() && !args[i].starts_with("--")) {
      file = args[i];
    } else {
      return usage();
    }
  }
  if (!kind || file.empty()) return usage();
  const std::optional<std::string> bytes = read_file(file);
  if (!bytes) {
    std::cerr << "boardfile: cannot read " << file << "\n";
    return kExitError;
  }
  if (dos_path.empty()) dos_path = "C:\\" + std::filesystem::path(file).filename().string();
  try {
    dos_path = board::normalize_dos_path(dos_path);
  } catch (const std::invalid_argument& e) {
    std::cerr << "boardfile: --as " << e.what() << "\n";
    return kExitError;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  std::cout << board::dump_records(*kind, std::span(data, bytes->size()), dos_path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "write") return write_command(args[1], args[2]);
  if (!args.empty() && args[0] == "dump")
    return dump_command(std::vector<std::string>(args.begin() + 1, args.end()));
  return usage();
}
