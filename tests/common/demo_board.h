// The demo board (demo/board.txt) as the end-to-end tests put a door on it:
// read, changed where a test needs, and the settings that make a door find
// it once it is written under a directory of the test's.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "board/description.h"
#include "common/temp_files.h"
#include "doorkit/records.h"

namespace test_common {

inline std::string demo_board_text() {
  return read_file(std::filesystem::path(DOORKIT_SOURCE_DIR) / "demo" / "board.txt");
}

// The demo board with `extra` sections after it.
inline board::Board demo_board(const std::string& extra = "") {
  const std::string demo = demo_board_text();
  return board::parse_board(extra.empty() ? demo : demo + "\n" + extra);
}

// Changes the record in the file at `dos_path` (a drop record, a
// configuration) in place.
template <class Record>
void edit_record(board::Board& b, std::string_view dos_path,
                 const std::function<void(Record&)>& edit) {
  auto& bytes = b.file(dos_path).bytes;
  auto record = doorkit::decode<Record>(bytes);
  edit(record);
  const auto encoded = doorkit::encode(record);
  bytes.assign(encoded.begin(), encoded.end());
}

// "NAME=value" for each setting a door needs to find `b` under `root`.
inline std::vector<std::string> board_settings(const board::Board& b,
                                               const std::filesystem::path& root) {
  std::vector<std::string> settings;
  for (const auto& [name, value] : board::board_environment(b, root))
    settings.push_back(name + "=" + value);
  return settings;
}

}  // namespace test_common
