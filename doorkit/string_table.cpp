/*
 * Reads the language texts in order from one file into the string blocks and hands them out by
 * number. Loading and GetStr both find a string's place through entry, so they agree on the
 * numbering. The configuration, the drop record and the blocks must be there before the load,
 * since the first two give the file's name and a text without a block is dropped.
 */
#include "doorkit/string_table.h"

#include <array>

#include "doorkit/kit.h"
#include "platform/dos/io_error.h"
#include "platform/dos/record_file.h"
#include "support/text.h"

namespace doorkit {
namespace {

constexpr int kRaisedStrings = 150;  // a table must hold at least these
constexpr int kLastString = 200;

// Block and entry of string `index` (1..200): the first range that holds it.
support::ShortString* entry(const Kit& kit, int index) {
  for (std::size_t b = 0; b < kStringBlockFirst.size(); ++b) {
    const int last = kStringBlockFirst[b] + static_cast<int>(kStringBlockEntries[b]) - 1;
    if (index <= last) {
      StringBlock* block = kit.blocks.StringBlocks[b].get();
      if (block == nullptr) return nullptr;
      // Counts from the block's first number, so the index must not lie below the first block's;
      // GetStr's range check and the load loop's start at 1 see to that.
      return &(*block)[static_cast<std::size_t>(index - kStringBlockFirst[b])];
    }
  }
  return nullptr;
}

}  // namespace

std::uint8_t LoadStringTable(Kit& kit) {
  // With SystemPath C:\ORVANE, language 2 and node 5 this is C:\ORVANE\STRS2.5.
  const support::ShortString name = kit.config.SystemPath + "\\STRS" +
                                    support::IntToText(kit.drop.Language, 0) + "." +
                                    support::IntToText(kit.DoorNode, 0);
  platform::RecordFile file(kit.machine.dos());
  const std::uint16_t open_error = file.Reset(name, kStringRecordSize);
  if (open_error != 0) return static_cast<std::uint8_t>(open_error);

  std::array<std::uint8_t, kStringRecordSize> record{};
  std::uint8_t result = 0;
  for (int k = 1; k <= kLastString; ++k) {
    const std::uint16_t error = file.Read(record);
    if (error != 0) {
      // A file of 160 records fails at k = 161, keeps its 160 strings and gives 1; one of 149
      // fails at k = 150 and raises.
      if (k <= kRaisedStrings) platform::raise_on_error(error, "reading ", name.view());
      result = 1;
      break;
    }
    if (support::ShortString* slot = entry(kit, k)) *slot = decode_string_record(record);
  }
  file.Close();
  return result;
}

support::ShortString GetStr(const Kit& kit, std::int16_t index) {
  if (index < 1 || index > kLastString) return kStringIndexError;
  const support::ShortString* text = entry(kit, index);
  return text == nullptr ? support::ShortString() : *text;
}

}  // namespace doorkit
