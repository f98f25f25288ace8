// The drop-file bridge: any text is a drop file or a DropFileError, never
// anything else; a drop file bridged onto an empty description gives a node
// in 1-225 whose CONFIG and ORVDOOR decode to what was written, a Baud the
// UART can take, and a line setting exactly when the call is remote.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/drop_bridge.h"
#include "doorkit/records.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> warnings;
  board::DropFile drop;
  try {
    drop = board::parse_drop_file(text, warnings);
  } catch (const board::DropFileError&) {
    return 0;
  }
  board::BridgeOptions options;
  options.line = "stdio";
  board::BridgedBoard b;
  try {
    b = board::bridge_drop_file(board::Board{}, drop, options, warnings);
  } catch (const board::DropFileError&) {
    FUZZ_CHECK(drop.node < 1 || drop.node > 225 || drop.com_port > 8);
    return 0;
  }
  FUZZ_CHECK(b.node >= 1 && b.node <= 225);
  const board::BoardFile* c = b.board.find("C:\\ORVANE\\CONFIG." + std::to_string(b.node));
  const board::BoardFile* d = b.board.find("C:\\ORVANE\\DATA\\ORVDOOR." + std::to_string(b.node));
  FUZZ_CHECK(c != nullptr && d != nullptr);
  FUZZ_CHECK(c->bytes.size() == doorkit::kBbsConfigSize && d->bytes.size() == doorkit::kDropRecordSize);
  const auto config = doorkit::decode<doorkit::BbsConfig>(c->bytes);
  const auto record = doorkit::decode<doorkit::DropRecord>(d->bytes);
  FUZZ_CHECK(config.Baud >= 0 && config.Baud <= 115200);
  FUZZ_CHECK((config.Baud == 0) == drop.local);
  FUZZ_CHECK(b.line_setting.has_value() == !drop.local);
  FUZZ_CHECK(record.NodeNumber == b.node);
  return 0;
}
