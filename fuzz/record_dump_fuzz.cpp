// Record dumps: any file of any record kind, dumped as a description and
// parsed again, gives its bytes back, except each password: a drop record's
// comes back as one "*" per character and nothing of the bytes behind it, a
// user record's (a field the dump does not name) as zeros.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "board/description.h"
#include "board/record_dump.h"
#include "doorkit/records.h"
#include "fuzz_check.h"

namespace {

constexpr std::size_t kPasswordAt = 124;  // length byte of the 15-character password
constexpr std::size_t kPasswordBytes = 16;

std::vector<std::uint8_t> with_password_masked(std::vector<std::uint8_t> bytes, std::size_t record_size,
                                               bool as_text) {
  for (std::size_t at = 0; at + kPasswordAt < bytes.size(); at += record_size) {
    const std::size_t base = at + kPasswordAt;
    const std::size_t len = as_text ? std::min<std::size_t>(bytes[base], kPasswordBytes - 1) : 0;
    bytes[base] = static_cast<std::uint8_t>(len);
    for (std::size_t i = 1; i < kPasswordBytes && base + i < bytes.size(); ++i)
      bytes[base + i] = i <= len ? '*' : 0;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using board::DumpKind;
  const DumpKind kinds[] = {DumpKind::Config, DumpKind::Drop,  DumpKind::Node,
                            DumpKind::Users,  DumpKind::Stats, DumpKind::Strings};
  const DumpKind kind = kinds[data[0] % 6];
  const std::vector<std::uint8_t> bytes(data + 1, data + size);
  const char* path = "C:\\BBS\\RECORDS.DAT";
  const board::Board b = board::parse_board(board::dump_records(kind, bytes, path));
  const board::BoardFile* f = b.find(path);
  FUZZ_CHECK(f != nullptr);
  std::vector<std::uint8_t> want = bytes;
  if (kind == DumpKind::Drop) want = with_password_masked(bytes, doorkit::kDropRecordSize, true);
  if (kind == DumpKind::Users) want = with_password_masked(bytes, doorkit::kUserRecordSize, false);
  FUZZ_CHECK(f->bytes == want);
  return 0;
}
