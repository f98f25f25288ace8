// The board description parser: any text is a board or a DescriptionError
// naming a line of the text, never anything else; a board's record files,
// dumped as a description and parsed again, give the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "board/description.h"
#include "board/record_dump.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  board::Board b;
  try {
    b = board::parse_board(text);
  } catch (const board::DescriptionError& e) {
    std::size_t lines = 1;
    for (const char c : text) lines += c == '\n';
    FUZZ_CHECK(e.line() >= 0 && static_cast<std::size_t>(e.line()) <= lines + 1);
    return 0;
  }
  // Node and statistics records hold no password: their dumps come back whole.
  for (const board::BoardFile& f : b.files) {
    for (const auto kind : {board::DumpKind::Node, board::DumpKind::Stats}) {
      const board::Board again = board::parse_board(board::dump_records(kind, f.bytes, f.dos_path));
      const board::BoardFile* g = again.find(f.dos_path);
      FUZZ_CHECK(g != nullptr && g->bytes == f.bytes);
    }
  }
  return 0;
}
