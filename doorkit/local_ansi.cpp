#include "doorkit/local_ansi.h"

#include <array>
#include <utility>

#include "doorkit/kit.h"
#include "doorkit/status_bar.h"
#include "platform/pc/pc_colours.h"
#include "platform/pc/screen_view.h"
#include "support/ascii.h"

namespace doorkit {
namespace {

using support::ShortString;
using support::ascii::kEsc;

constexpr std::size_t kEscapeLimit = 50;
constexpr int kColumns = platform::ScreenView::kColumns;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// BEL to CR: each does something of its own.
bool is_acting_control(std::uint8_t b) {
  return b >= support::ascii::kBel && b <= support::ascii::kCr;
}

// Shown as a glyph with the current colours and nothing else: not ESC and not
// one of BEL..CR, which act.
bool is_plain(char c) {
  return c != kEsc && !is_acting_control(static_cast<std::uint8_t>(c));
}

bool is_final(char c) {
  switch (c) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'J': case 'K':
    case 'f': case 'm': case 's': case 'u':
      return true;
    default:
      return false;
  }
}

// Shows `text` literally and empties the buffer first, so nothing shown can
// find the old sequence still pending.
void flush_and_reset(Kit& kit, const ShortString& text) {
  kit.ansi.EscapeBuffer.clear();
  FlushEscapeBuffer(kit, text);
}

// The buffer and `extra`, or the whole buffer, shown literally: rare, so kept
// out of LocalAnsiWrite, which runs for every character of the output.
[[gnu::noinline]] void FlushWith(Kit& kit, char extra) {
  flush_and_reset(kit, kit.ansi.EscapeBuffer + extra);
}

[[gnu::noinline]] void FlushWhole(Kit& kit) {
  flush_and_reset(kit, ShortString(kit.ansi.EscapeBuffer));
}

// The parameters of the sequence in the buffer, taken one at a time from the
// front as if each taken one were deleted from the buffer: `pos_` marks where
// the unread rest begins (after ESC "[").
class AnsiParams {
 public:
  AnsiParams(Kit& kit, char final_char) : kit_(kit), final_char_(final_char) {}

  // -1 when none is left (or when an over-long one was shown literally), 0
  // for an empty one, else 0..99.
  int TakeAnsiParam() {
    const ShortString& buf = kit_.ansi.EscapeBuffer;
    const std::size_t size = buf.size();
    bool any_digit = false;
    for (std::size_t i = pos_; i < size && !any_digit; ++i) any_digit = is_digit(buf[i]);
    if (!any_digit) return -1;
    if (buf[pos_] == ';') {
      ++pos_;
      return 0;
    }
    std::size_t n = 0;
    int value = 0;
    while (n < 3 && pos_ + n < size && (n == 0 || is_digit(buf[pos_ + n]))) {
      value = value * 10 + (buf[pos_ + n] - '0');
      ++n;
    }
    if (n == 3) {
      // What the buffer holds now: ESC "[" and the unread rest.
      ShortString shown(buf.view().substr(0, kParamsStart));
      shown += buf.view().substr(pos_);
      shown += final_char_;
      pos_ = kParamsStart;
      flush_and_reset(kit_, shown);
      return -1;
    }
    pos_ += n;
    if (pos_ < size && buf[pos_] == ';') ++pos_;
    return value;
  }

  int take_or_one() {
    const int n = TakeAnsiParam();
    return n == -1 ? 1 : n;
  }

 private:
  static constexpr std::size_t kParamsStart = 2;  // after ESC "["
  Kit& kit_;
  char final_char_;
  std::size_t pos_ = kParamsStart;
};

void reset_rendition(LocalAnsiState& st) {
  st.Foreground = 7;
  st.Background = 0;
  st.Bold = st.Blink = st.Reverse = false;
}

platform::CrtConsole& con(Kit& kit) { return kit.machine.console(); }

// CUU - Cursor Up
void CUU(Kit& kit, AnsiParams& params) {
  auto& c = con(kit);
  const int n = params.take_or_one();
  const int x = c.WhereX(), y = c.WhereY();
  c.GotoXY(x, y - n < 1 ? 1 : y - n);
}

// CUD - Cursor Down (measured against the local row count)
void CUD(Kit& kit, AnsiParams& params) {
  auto& c = con(kit);
  const int n = params.take_or_one();
  const int x = c.WhereX(), y = c.WhereY();
  const int rows = kit.session().ScreenRows;
  c.GotoXY(x, y + n > rows ? rows : y + n);
}

// CUF - Cursor Forward
void CUF(Kit& kit, AnsiParams& params) {
  auto& c = con(kit);
  const int n = params.take_or_one();
  const int x = c.WhereX(), y = c.WhereY();
  c.GotoXY(x + n > kColumns ? kColumns : x + n, y);
}

// CUB - Cursor Backward
void CUB(Kit& kit, AnsiParams& params) {
  auto& c = con(kit);
  const int n = params.take_or_one();
  const int x = c.WhereX(), y = c.WhereY();
  c.GotoXY(x - n < 1 ? 1 : x - n, y);
}

// CUP / HVP - Cursor Position (rows measured against the caller's screen)
void CUP(Kit& kit, AnsiParams& params) {
  int row = params.TakeAnsiParam();
  int col = params.TakeAnsiParam();
  if (row < 1) row = 1;
  if (col < 1) col = 1;
  if (col <= kColumns && row <= kit.drop.ScreenLines) con(kit).GotoXY(col, row);
}

// ED - Erase in Display. Every form clears the whole screen, because the
// clear resets the video mode; forms 0 and 1 keep the cursor where it was.
void ED(Kit& kit, AnsiParams& params) {
  auto& c = con(kit);
  const int n = params.TakeAnsiParam();
  const int lines = kit.drop.ScreenLines;
  if (n == 2) {
    c.TextBackground(0);
    ClearLocalScreen(kit);
  } else if (n == 0 || n == 1) {
    const int x = c.WhereX(), y = c.WhereY();
    if (n == 0) {
      c.Window(1, y, kColumns, lines);
    } else {
      c.Window(1, 1, kColumns, y);
    }
    c.TextBackground(0);
    ClearLocalScreen(kit);
    c.Window(1, 1, kColumns, lines);
    c.GotoXY(x, y);
  }
}

// EL - Erase in Line
void EL(Kit& kit) {
  auto& c = con(kit);
  c.TextBackground(0);
  c.ClrEol();
}

// SGR - Select Graphic Rendition
void SGR(Kit& kit, AnsiParams& params) {
  LocalAnsiState& st = kit.ansi;
  if (st.EscapeBuffer.size() == 2) reset_rendition(st);
  for (int n = params.TakeAnsiParam(); n != -1; n = params.TakeAnsiParam()) {
    if (n == 0) {
      reset_rendition(st);
    } else if (n == 1) {
      st.Bold = true;
    } else if (n == 5) {
      st.Blink = true;
    } else if (n == 7) {
      st.Reverse = true;
    } else if (n >= 30 && n <= 37) {
      st.Foreground = platform::colour::kPcOfAnsi[static_cast<std::size_t>(n - 30)];
    } else if (n >= 40 && n <= 47) {
      st.Background = platform::colour::kPcOfAnsi[static_cast<std::size_t>(n - 40)];
    }
    if ((n >= 30 && n <= 47) || n == 1 || n == 5 || n == 7) st.AttrPending = true;
  }
}

// SCOSC - Save Cursor Position
void SCOSC(Kit& kit) {
  kit.ansi.SavedRow = static_cast<std::int16_t>(con(kit).WhereY());
  kit.ansi.SavedCol = static_cast<std::int16_t>(con(kit).WhereX());
}

// SCORC - Restore Cursor Position, once
void SCORC(Kit& kit) {
  LocalAnsiState& st = kit.ansi;
  if (st.SavedRow > -1) con(kit).GotoXY(st.SavedCol, st.SavedRow);
  st.SavedRow = st.SavedCol = -1;
}

// Carries out the command of a final letter, then empties the buffer.
void execute(Kit& kit, char final_char) {
  AnsiParams params(kit, final_char);
  switch (final_char) {
    case 'A': CUU(kit, params); break;
    case 'B': CUD(kit, params); break;
    case 'C': CUF(kit, params); break;
    case 'D': CUB(kit, params); break;
    case 'H': case 'f': CUP(kit, params); break;
    case 'J': ED(kit, params); break;
    case 'K': EL(kit); break;
    case 'm': SGR(kit, params); break;
    case 's': SCOSC(kit); break;
    case 'u': SCORC(kit); break;
    default: break;
  }
  kit.ansi.EscapeBuffer.clear();
}

void LocalBackspace(Kit& kit) {
  auto& c = con(kit);
  const int x = c.WhereX(), y = c.WhereY();
  if (x > 1) {
    c.Write('\b');
    c.Write(' ');
    c.Write('\b');
  } else if (y > 1) {
    c.GotoXY(kColumns, y - 1);
    c.Write(' ');  // wraps back to the start of the row it came from
    c.GotoXY(kColumns, y - 1);
  }
}

// Tab stops at columns 8, 16, ..., up to the last column; a tab always moves
// at least one column, and one that reaches the last column continues on the
// next row.
void LocalTab(Kit& kit) {
  auto& c = con(kit);
  int col = c.WhereX();
  if (col < kColumns) {
    do {
      ++col;
    } while (col % 8 != 0);
  }
  if (col == kColumns) col = 1;
  c.GotoXY(col, c.WhereY());
  if (col == 1) c.WriteLn();
}

}  // namespace

void FlushEscapeBuffer(Kit& kit, const ShortString& text) {
  for (std::size_t i = 0; i < text.size(); ++i) PutLocalChar(kit, text[i]);
}

namespace {

// Bold, blink and reverse merged into the stored colours, so the merge accumulates.
[[gnu::noinline]] void MergePendingAttr(LocalAnsiState& st) {
  if (st.Bold) st.Foreground |= 8;
  if (st.Blink) st.Foreground |= 16;
  if (st.Reverse) std::swap(st.Foreground, st.Background);
  st.AttrPending = false;
}

// BEL to CR: each does something of its own.
[[gnu::noinline]] void LocalControl(Kit& kit, char ch) {
  namespace ascii = support::ascii;
  auto& c = con(kit);
  switch (ch) {
    case ascii::kBel:  // no sound on the local screen
      break;
    case ascii::kBs:
      LocalBackspace(kit);
      break;
    case ascii::kTab:
      LocalTab(kit);
      break;
    case ascii::kLf:  // a scrolled-in line comes out black
      c.TextBackground(0);
      c.Write(ascii::kLf);
      break;
    case ascii::kVt:
      c.GotoXY(1, 1);
      break;
    case ascii::kFf:
      c.TextBackground(0);
      ClearLocalScreen(kit);
      break;
    case ascii::kCr:
      c.TextBackground(0);
      c.Write(ascii::kCr);
      break;
    default:
      break;
  }
}

}  // namespace

// Runs for nearly every character of the output: the glyph path is kept short.
void PutLocalChar(Kit& kit, char ch) {
  LocalAnsiState& st = kit.ansi;
  auto& c = con(kit);
  if (st.AttrPending) MergePendingAttr(st);
  c.TextColor(st.Foreground);
  c.TextBackground(st.Background);
  if (is_acting_control(static_cast<std::uint8_t>(ch))) {
    LocalControl(kit, ch);
    return;
  }
  c.Write(ch);  // any other byte is a glyph (ESC too, when flushed)
}

// The steps in the order of their tests; the classes of characters they test
// for do not overlap, so the common ones come first.
void LocalAnsiWrite(Kit& kit, char ch) {
  ShortString& buf = kit.ansi.EscapeBuffer;
  const std::size_t size = buf.size();
  if (size == 0) {
    if (ch == kEsc) {
      buf.push_back(kEsc);
    } else {
      PutLocalChar(kit, ch);
    }
    return;
  }
  if (ch == kEsc) {
    FlushWith(kit, kEsc);  // the new ESC does not start a sequence
    return;
  }
  if (size == 1) {
    if (ch == '[') {
      buf.push_back('[');
    } else {
      FlushWith(kit, ch);
    }
    return;
  }
  if (is_final(ch)) {
    execute(kit, ch);
    return;
  }
  if (is_digit(ch) || ch == ';') {
    buf.push_back(ch);
    if (buf.size() > kEscapeLimit) FlushWhole(kit);
    return;
  }
  FlushWith(kit, ch);  // a second "[" or any other character
}

void LocalAnsiWrite(Kit& kit, std::string_view text) {
  LocalAnsiState& st = kit.ansi;
  std::size_t i = 0;
  while (i < text.size()) {
    // Outside a sequence, characters other than ESC and BEL..CR only take the
    // current colours (the first merges a pending rendition): the console
    // gets them whole.
    ShortString& buf = st.EscapeBuffer;
    std::size_t n = 0;
    if (buf.empty()) {
      while (i + n < text.size() && is_plain(text[i + n])) ++n;
    } else if (buf.size() >= 2) {
      // Parameter characters after ESC "[" only grow the buffer while it
      // stays within its limit.
      while (i < text.size() && buf.size() < kEscapeLimit && (is_digit(text[i]) || text[i] == ';'))
        buf.push_back(text[i++]);
    }
    if (n == 0) {
      if (i < text.size()) LocalAnsiWrite(kit, text[i++]);
      continue;
    }
    if (st.AttrPending) MergePendingAttr(st);
    auto& c = con(kit);
    c.TextColor(st.Foreground);
    c.TextBackground(st.Background);
    c.Write(text.substr(i, n));
    i += n;
  }
}

void ResetTextMode(Kit& kit) {
  const auto mode = kit.config.MonoDisplay != 0 ? platform::VideoMode::kMono : platform::VideoMode::kCO80;
  auto& c = con(kit);
  // clang-format off
  const std::pair<std::uint8_t, bool> kLineModes[] = {
      {kit.config.Lines25, false}, {kit.config.Lines30, false}, {kit.config.Lines34, false},
      {kit.config.Lines43, false}, {kit.config.Lines50, true},  {kit.config.Lines60, false},
  };
  // clang-format on
  for (const auto& [flag, font_8x8] : kLineModes)
    if (flag != 0) c.TextMode(mode, font_8x8);
}

void ClearLocalScreen(Kit& kit) {
  auto& c = con(kit);
  const int rows = kit.session().ScreenRows;
  if (kit.drop.StatusBarOn != 0) {
    ResetTextMode(kit);
    c.Window(1, 3, kColumns, rows);
    DrawStatusBar(kit);
  } else {
    c.Window(1, 1, kColumns, rows);
    ResetTextMode(kit);
  }
}

}  // namespace doorkit
