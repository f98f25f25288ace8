// Code expansion, both passes: a text without codes comes out as itself; the
// quiet pass (the capture copy) never acts (no key read, nothing drawn, no
// end of the door); and a user's text (a name from the user base) never acts
// in the live pass either: only its colour codes count.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/kit_fixture.h"
#include "doorkit/expand_codes.h"
#include "fuzz_check.h"
#include "platform/core/program_exit.h"

namespace {

using doorkit::ExpandPass;
using doorkit::MarkedText;
using doorkit::Pieces;

constexpr int kKeys = 8;

struct Snapshot {
  std::vector<platform::Cell> cells;
  int row = 0, col = 0;
  std::size_t keys = 0;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(kit_test::KitFixture& k) {
  Snapshot s;
  const auto& screen = k.machine().screen();
  for (int r = 0; r < screen.rows(); ++r)
    for (int c = 0; c < platform::ScreenView::kColumns; ++c) s.cells.push_back(screen.cell(r, c));
  s.row = screen.cursor_row();
  s.col = screen.cursor_col();
  s.keys = k.machine().keyboard().buffered();
  return s;
}

std::string joined(const Pieces& p) { return p.p1.str() + p.p2.str() + p.p3.str(); }

// Expands `text` in `pass`; false when it ended the door, read past the keys
// there were, or raised an I/O error.
bool expand(kit_test::KitFixture& k, const MarkedText& text, ExpandPass pass, Pieces& out) {
  try {
    doorkit::ExpandCodes(k.kit, text, out, pass);
    return true;
  } catch (const platform::ProgramExit&) {
  } catch (const platform::RuntimeError&) {
  } catch (const std::logic_error&) {  // a key read with none left: the fake clock says so
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 255) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const MarkedText own(bytes);
  const MarkedText user = MarkedText().append_user(bytes);

  kit_test::KitFixture k;
  for (int i = 0; i < kKeys; ++i) k.machine().keyboard().push_key({'y', 0x15});
  const Snapshot before = snapshot(k);

  Pieces quiet;
  const bool quiet_done = expand(k, own, ExpandPass::kQuiet, quiet);
  FUZZ_CHECK(snapshot(k) == before);

  Pieces user_live;
  FUZZ_CHECK(expand(k, user, ExpandPass::kLive, user_live));
  FUZZ_CHECK(snapshot(k) == before);

  if (doorkit::ExpandsToItself(own)) {
    FUZZ_CHECK(quiet_done && joined(quiet) == bytes);
    Pieces live;
    FUZZ_CHECK(expand(k, own, ExpandPass::kLive, live));
    FUZZ_CHECK(joined(live) == bytes);
    FUZZ_CHECK(snapshot(k) == before);
  } else {
    Pieces live;
    (void)expand(k, own, ExpandPass::kLive, live);
  }
  return 0;
}
