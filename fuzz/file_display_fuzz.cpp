// The file display: any screen file is shown without failing in any way but
// a defined end, and nothing after its first Ctrl-Z ever reaches the caller
// or the sysop's screen.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "doorkit/display_fixture.h"
#include "doorkit/file_display.h"
#include "fuzz_check.h"
#include "platform/core/program_exit.h"

namespace {

struct Shown {
  std::string sent;
  std::vector<platform::Cell> cells;
  int row = 0, col = 0;
  bool operator==(const Shown&) const = default;
};

Shown show(std::string_view file) {
  display_test::DisplayKit k;
  k.make_remote();
  for (int i = 0; i < 16; ++i) k.machine().keyboard().push_key({'\r', 0x1C});
  k.write_file("C:\\TEXT\\NEWS.ANS", file);
  try {
    doorkit::DisplayFile(k.kit, "C:\\TEXT\\NEWS");
  } catch (const platform::ProgramExit&) {   // a code that ends the door
  } catch (const platform::RuntimeError&) {  // a raised I/O error
  } catch (const std::logic_error&) {        // more key reads than keys: the fake clock says so
  }
  Shown s;
  s.sent = k.line.sent;
  const auto& screen = k.machine().screen();
  for (int r = 0; r < screen.rows(); ++r)
    for (int c = 0; c < platform::ScreenView::kColumns; ++c) s.cells.push_back(screen.cell(r, c));
  s.row = screen.cursor_row();
  s.col = screen.cursor_col();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t end = bytes.find('\x1A');
  if (end == std::string::npos) {
    (void)show(bytes);
    return 0;
  }
  FUZZ_CHECK(show(bytes) == show(bytes.substr(0, end + 1)));
  return 0;
}
