// The local ANSI terminal: output that reaches it in pieces (a character at
// a time, or cut anywhere, also inside an escape sequence) leaves the same
// screen, cursor, window and terminal state as the whole of it at once.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/kit_fixture.h"
#include "doorkit/local_ansi.h"
#include "fuzz_check.h"

namespace {

bool same_terminal(kit_test::KitFixture& a, kit_test::KitFixture& b) {
  const platform::TextScreen& sa = a.machine().screen();
  const platform::TextScreen& sb = b.machine().screen();
  if (sa.rows() != sb.rows() || sa.cursor_row() != sb.cursor_row() ||
      sa.cursor_col() != sb.cursor_col())
    return false;
  for (int r = 0; r < sa.rows(); ++r)
    for (int c = 0; c < platform::ScreenView::kColumns; ++c)
      if (!(sa.cell(r, c) == sb.cell(r, c))) return false;
  const auto& x = a.kit.ansi;
  const auto& y = b.kit.ansi;
  const auto wa = a.machine().console().window();
  const auto wb = b.machine().console().window();
  return x.EscapeBuffer == y.EscapeBuffer && x.SavedRow == y.SavedRow && x.SavedCol == y.SavedCol &&
         x.Foreground == y.Foreground && x.Background == y.Background &&
         x.AttrPending == y.AttrPending && x.Bold == y.Bold && x.Blink == y.Blink &&
         x.Reverse == y.Reverse && wa.x1 == wb.x1 && wa.y1 == wb.y1 && wa.x2 == wb.x2 &&
         wa.y2 == wb.y2 && a.machine().console().TextAttr() == b.machine().console().TextAttr();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t step_seed = in.byte();
  const std::string_view text = in.rest();

  kit_test::KitFixture whole;
  doorkit::LocalAnsiWrite(whole.kit, text);

  kit_test::KitFixture by_char;
  for (const char c : text) doorkit::LocalAnsiWrite(by_char.kit, c);
  FUZZ_CHECK(same_terminal(whole, by_char));

  kit_test::KitFixture pieces;
  const std::size_t step = 1 + step_seed % 13;
  for (std::size_t at = 0; at < text.size(); at += step)
    doorkit::LocalAnsiWrite(pieces.kit, text.substr(at, step));
  FUZZ_CHECK(same_terminal(whole, pieces));
  return 0;
}
