// boardfile: writes a whole BBS from one text description, and shows the
// BBS's record files field by field.
//
//   boardfile write DESC ROOT
//   boardfile bridge DROPFILE DESC ROOT [--node N] [--line SETTING]
//   boardfile dump --kind config|drop|node|users|stats|strings FILE [--as DOSPATH]
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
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
#include "board/drop_bridge.h"
#include "board/record_dump.h"
#include "platform/core/program_options.h"

namespace {

// Runs one of three subcommands, chosen in main by the first argument. Each command reads its
// input files whole into memory before it parses or writes, and a file that cannot be read ends it
// with exit 1. write and bridge then parse, write the board and print the environment inside
// reporting_errors, which turns exceptions into exit codes. dump prints a description and leaves
// the disk alone. Results go to stdout, warnings and errors to stderr, so a caller can capture the
// NAME=value lines or the description by themselves.
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: boardfile write DESC ROOT\n"
    "       boardfile bridge DROPFILE DESC ROOT [--node N] [--line SETTING]\n"
    "       boardfile dump --kind config|drop|node|users|stats|strings FILE [--as DOSPATH]\n"
    "  write: the board of a description under ROOT, and the environment the door needs.\n"
    "  bridge: the node's CONFIG and ORVDOOR from a DOOR32.SYS or DOOR.SYS and a board\n"
    "    description, and the environment with the caller's line (DOORKIT_COM<n>).\n"
    "  dump: every record of a BBS file as a description.\n";

// Returns the exit code as well as printing, so that a command can leave with `return usage();`.
int usage() {
  std::cerr << kUsage;
  return kExitUsage;
}

void print_warnings(const std::string& file, const std::vector<board::DescriptionWarning>& ws) {
  for (const board::DescriptionWarning& w : ws)
    std::cerr << "boardfile: warning: " << file << ": line " << w.line << ": " << w.message << "\n";
}

void print_environment(const board::Board& b, const std::string& root) {
  for (const auto& [name, value] : board::board_environment(b, root))
    std::cout << name << "=" << value << "\n";
}

// Binary mode keeps every byte as it is on disk, which the record files need. nullopt means the
// file did not open, which callers must keep apart from an empty file.
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  // An empty file inserts nothing; that sets failbit on `s`, not on `in`, so the result is an
  // empty string and not nullopt.
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

// Runs `work`; an error of the description, the drop file or a file write
// becomes one line naming the file it is about, and the error exit.
template <class Work>
int reporting_errors(const std::string& desc_path, const std::string& drop_path, Work work) {
  // Handlers are tried in order, so the general std::exception one has to stay last, or it would
  // take errors meant for the two that add a path.
  try {
    work();
  } catch (const board::DropFileError& e) {
    std::cerr << "boardfile: " << drop_path << ": " << e.what() << "\n";
    return kExitError;
  } catch (const board::DescriptionError& e) {
    std::cerr << "boardfile: " << desc_path << ": " << e.what() << "\n";
    return kExitError;
  } catch (const std::exception& e) {
    std::cerr << "boardfile: " << e.what() << "\n";
    return kExitError;
  }
  return 0;
}

// The description is parsed in full before write_board runs, so an error in it leaves ROOT
// untouched. The environment is printed only once the write has succeeded. The drop file path is
// empty because this command reads none.
int write_command(const std::string& desc_path, const std::string& root) {
  const std::optional<std::string> text = read_file(desc_path);
  if (!text) {
    std::cerr << "boardfile: cannot read " << desc_path << "\n";
    return kExitError;
  }
  return reporting_errors(desc_path, "", [&] {
    const board::ParsedBoard parsed = board::parse_board(*text, board::ParseOptions{});
    print_warnings(desc_path, parsed.warnings);
    board::write_board(parsed.board, root);
    print_environment(parsed.board, root);
  });
}

// Options may stand before, between or after the three paths, and a repeated option keeps its last
// value. An option without its value, such as a final "--node", fails the `i + 1` test and ends in
// usage().
int bridge_command(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  board::BridgeOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--node" && i + 1 < args.size()) {
      const std::string& n = args[++i];
      int node = 0;
      const auto res = std::from_chars(n.data(), n.data() + n.size(), node);
      // The whole argument has to be the number: "12x" parses as 12 but stops at the x, and an
      // empty or overflowing value sets `ec`. The range is not checked here, so "-3" passes on as
      // -3.
      if (res.ec != std::errc() || res.ptr != n.data() + n.size()) {
        std::cerr << "boardfile: --node " << n << ": no node number\n";
        return kExitUsage;
      }
      options.node = node;
    } else if (args[i] == "--line" && i + 1 < args.size()) {
      options.line = args[++i];
    } else if (!args[i].starts_with("--")) {
      files.push_back(args[i]);
    } else {
      return usage();
    }
  }
  if (files.size() != 3) return usage();
  const std::string& drop_path = files[0];
  const std::string& desc_path = files[1];
  const std::string& root = files[2];
  const std::optional<std::string> drop_text = read_file(drop_path);
  if (!drop_text) {
    std::cerr << "boardfile: cannot read " << drop_path << ": " << std::strerror(errno) << "\n";
    return kExitError;
  }
  const std::optional<std::string> desc_text = read_file(desc_path);
  if (!desc_text) {
    std::cerr << "boardfile: cannot read " << desc_path << ": " << std::strerror(errno) << "\n";
    return kExitError;
  }
  return reporting_errors(desc_path, drop_path, [&] {
    // Filled by both parse_drop_file and bridge_drop_file, then printed together under the drop
    // file's path. If either throws, they are not printed, only the error.
    std::vector<std::string> warnings;
    const board::DropFile drop = board::parse_drop_file(*drop_text, warnings);
    // Not const, because its board is moved out below; from then on only bridged.board may be
    // used.
    board::ParsedBoard parsed = board::parse_board(
        *desc_text, board::ParseOptions{.node_templates = true, .unknown_keys_warn = true});
    print_warnings(desc_path, parsed.warnings);
    const board::BridgedBoard bridged =
        board::bridge_drop_file(std::move(parsed.board), drop, options, warnings);
    for (const std::string& w : warnings)
      std::cerr << "boardfile: warning: " << drop_path << ": " << w << "\n";
    board::write_board(bridged.board, root);
    print_environment(bridged.board, root);
    if (bridged.line_setting)
      std::cout << bridged.line_setting->first << "=" << bridged.line_setting->second << "\n";
  });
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
      // An empty value counts as no --as at all, since the default below tests for an empty
      // string.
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
  // Without --as the file is placed in the root of C:, so /tmp/bbs/USERS.DAT becomes C:\USERS.DAT.
  if (dos_path.empty()) dos_path = "C:\\" + std::filesystem::path(file).filename().string();
  try {
    dos_path = board::normalize_dos_path(dos_path);
  } catch (const std::invalid_argument& e) {
    std::cerr << "boardfile: --as " << e.what() << "\n";
    return kExitError;
  }
  // A view of the string's own bytes without a copy, so `bytes` has to live until dump_records
  // returns.
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  std::cout << board::dump_records(*kind, std::span(data, bytes->size()), dos_path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the dispatch: when the call yields a value, that is the exit code and no command
  // runs.
  if (const auto answered = platform::answer_program_option(argc, argv, "boardfile",
        kUsage, std::cout))
    return *answered;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The operand count of write is checked here, while bridge and dump check their own; a write
  // with too few or too many falls through to usage().
  if (args.size() == 3 && args[0] == "write") return write_command(args[1], args[2]);
  if (!args.empty() && args[0] == "bridge")
    return bridge_command(std::vector<std::string>(args.begin() + 1, args.end()));
  if (!args.empty() && args[0] == "dump")
    return dump_command(std::vector<std::string>(args.begin() + 1, args.end()));
  return usage();
}
