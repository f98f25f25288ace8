#include "doorkit/local_ansi.h"

#include <algorithm>
#include <array>
#include <utility>

#include "doorkit/kit.h"
#include "doorkit/status_bar.h"
#include "platform/pc/pc_colours.h"
#include "platform/pc/screen_view.h"
#include "support/ascii.h"
#include "support/byte_scan.h"

namespace doorkit {
namespace {

using support::ShortString;
using support::ascii::kEsc;

constexpr std::size_t kEscapeLimit = 50;
constexpr int kColumns = platform::ScreenView::kColumns;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// BEL to CR: each does something of its own.
constexpr bool is_acting_control(std::uint8_t b) {
  return b >= support::ascii::kBel && b <= support::ascii::kCr;
}

// Shown as a glyph with the current colours and nothing else: not ESC and not
// one of BEL..CR, which act. A table: the test runs for every character shown.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = b != kEsc && !is_acting_control(static_cast<std::uint8_t>(b));
  return t;
}();

// The end of the run of plain characters of `text` that starts at `pos`.
std::size_t plain_run_end(std::string_view text, std::size_t pos) {
  // Most runs end at once, at the ESC that starts a chunk of ANSI art.
  if (pos < text.size() && !kPlain[static_cast<std::uint8_t>(text[pos])]) return pos;
  using NotPlain = support::byte_scan::ByteClass<support::ascii::kBel, support::ascii::kCr, kEsc>;
  return support::byte_scan::find_first<NotPlain>(text, pos);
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

// The parameter characters of a sequence (what follows ESC "[", digits and
// ";"), split in one pass into the parameters TakeAnsiParam takes: an empty
// one counts as 0, none is left after the last digit, and one of three digits
// or more is too long.
struct ParamScan {
  static constexpr std::size_t kMaxChars = kEscapeLimit - 2;  // after ESC "["
  static constexpr std::size_t kNone = kMaxChars + 1;

  // 0..99 unless too long; each one is set when the scan reaches it.
  std::array<std::uint8_t, kMaxChars + 2> value;
  std::size_t count = 0;            // parameters up to the last one with a digit
  std::size_t too_long = kNone;     // the first one of three digits or more
  std::size_t too_long_from = 0;    // where its characters start
  std::size_t length = 0;           // parameter characters scanned

  // Scans the leading parameter characters of `chars`, at most kMaxChars.
  explicit ParamScan(std::string_view chars) {
    const std::size_t limit = std::min(chars.size(), kMaxChars);
    std::size_t k = 0, digits = 0, from = 0;
    unsigned acc = 0;
    std::size_t j = 0;
    value[0] = 0;
    for (; j < limit; ++j) {
      const auto c = static_cast<unsigned char>(chars[j]);
      const unsigned d = c - unsigned{'0'};
      if (d < 10) {
        acc = (acc * 10 + d) & 0xFFFF;
        value[k] = static_cast<std::uint8_t>(acc);
        count = k + 1;
        if (++digits == 3 && too_long == kNone) {
          too_long = k;
          too_long_from = from;
        }
      } else if (c == ';') {
        ++k;
        from = j + 1;
        digits = 0;
        acc = 0;
        value[k] = 0;
      } else {
        break;
      }
    }
    length = j;
  }
};

// The parameters of one sequence, taken one at a time from the front as if
// each taken one were deleted from the escape buffer.
class AnsiParams {
 public:
  AnsiParams(Kit& kit, std::string_view chars, const ParamScan& scan, char final_char)
      : kit_(kit), chars_(chars), scan_(scan), count_(scan.count), final_char_(final_char) {}

  // The buffer held ESC "[" alone.
  bool none() const { return chars_.empty(); }

  // -1 when none is left (or when an over-long one was shown literally), 0
  // for an empty one, else 0..99.
  int TakeAnsiParam() {
    if (next_ >= count_) return -1;  // no digit from here on
    if (next_ == scan_.too_long) [[unlikely]] {
      ShowTooLong();
      return -1;
    }
    return scan_.value[next_++];
  }

  int take_or_one() {
    const int n = TakeAnsiParam();
    return n == -1 ? 1 : n;
  }

 private:
  // What the buffer holds now (ESC "[" and the unread rest, from the
  // over-long parameter on) and the final letter, shown literally; the buffer
  // is empty afterwards, so no parameter is left.
  [[gnu::noinline]] void ShowTooLong() {
    ShortString shown;
    shown += kEsc;
    shown += '[';
    shown += chars_.substr(scan_.too_long_from);
    shown += final_char_;
    count_ = 0;
    flush_and_reset(kit_, shown);
  }

  Kit& kit_;
  std::string_view chars_;
  const ParamScan& scan_;
  std::size_t count_;
  std::size_t next_ = 0;
  char final_char_;
};

// What one SGR parameter (0..99) does, as masks and values, so that applying
// it takes no branch on the parameter: 0 resets the colours and modes; 1, 5
// and 7 set bold, blink and reverse; 30-37 and 40-47 set the colours through
// the colour map; each of these but the reset leaves a rendition pending;
// any other value changes nothing.
struct SgrEffect {
  std::uint16_t keep_fg = 0xFFFF;
  std::uint16_t fg = 0;
  std::uint16_t keep_bg = 0xFFFF;
  std::uint16_t bg = 0;
  bool keep_modes = true;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool pending = false;
};

constexpr std::array<SgrEffect, 100> kSgrEffects = [] {
  std::array<SgrEffect, 100> t{};
  t[0] = SgrEffect{.keep_fg = 0, .fg = 7, .keep_bg = 0, .bg = 0, .keep_modes = false};
  t[1] = SgrEffect{.bold = true, .pending = true};
  t[5] = SgrEffect{.blink = true, .pending = true};
  t[7] = SgrEffect{.reverse = true, .pending = true};
  for (std::size_t i = 0; i < platform::colour::kPcOfAnsi.size(); ++i) {
    t[30 + i] = SgrEffect{.keep_fg = 0, .fg = platform::colour::kPcOfAnsi[i], .pending = true};
    t[40 + i] = SgrEffect{.keep_bg = 0, .bg = platform::colour::kPcOfAnsi[i], .pending = true};
  }
  return t;
}();

// kSgrEffects with the colours in one word (background high) and the modes
// in another (bold, blink, reverse, pending from the low byte up), so one
// parameter is two masks and two merges.
struct PackedSgrEffect {
  std::uint32_t keep_colours, colours, keep_modes, modes;
};

constexpr std::uint32_t kModeBytes = 0x00FFFFFF;  // bold, blink, reverse: pending only grows

constexpr std::array<PackedSgrEffect, 100> kPackedSgrEffects = [] {
  std::array<PackedSgrEffect, 100> t{};
  for (std::size_t i = 0; i < t.size(); ++i) {
    const SgrEffect& e = kSgrEffects[i];
    t[i] = {.keep_colours = e.keep_fg | std::uint32_t{e.keep_bg} << 16,
            .colours = e.fg | std::uint32_t{e.bg} << 16,
            .keep_modes = (e.keep_modes ? kModeBytes : 0) | ~kModeBytes,
            .modes = std::uint32_t{e.bold} | std::uint32_t{e.blink} << 8 |
                     std::uint32_t{e.reverse} << 16 | std::uint32_t{e.pending} << 24};
  }
  return t;
}();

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
  if (params.none()) reset_rendition(st);
  for (int n = params.TakeAnsiParam(); n != -1; n = params.TakeAnsiParam()) {
    const SgrEffect& e = kSgrEffects[static_cast<std::size_t>(n)];
    st.Foreground = static_cast<std::uint16_t>((st.Foreground & e.keep_fg) | e.fg);
    st.Background = static_cast<std::uint16_t>((st.Background & e.keep_bg) | e.bg);
    // Bitwise, not logical: no branch on the modes.
    st.Bold = (st.Bold & e.keep_modes) | e.bold;
    st.Blink = (st.Blink & e.keep_modes) | e.blink;
    st.Reverse = (st.Reverse & e.keep_modes) | e.reverse;
    st.AttrPending = st.AttrPending | e.pending;
  }
}

// SGR of a whole sequence with no over-long parameter, the most common
// sequence of ANSI art: the same steps on the scanned values, which nothing
// shown in between can change, so the rendition is written back once.
void SgrScanned(LocalAnsiState& st, const ParamScan& scan) {
  if (scan.length == 0) reset_rendition(st);
  std::uint32_t colours = st.Foreground | std::uint32_t{st.Background} << 16;
  std::uint32_t modes = std::uint32_t{st.Bold} | std::uint32_t{st.Blink} << 8 |
                        std::uint32_t{st.Reverse} << 16 | std::uint32_t{st.AttrPending} << 24;
  for (std::size_t k = 0; k < scan.count; ++k) {
    const PackedSgrEffect& e = kPackedSgrEffects[scan.value[k]];
    colours = (colours & e.keep_colours) | e.colours;
    modes = (modes & e.keep_modes) | e.modes;
  }
  st.Foreground = static_cast<std::uint16_t>(colours);
  st.Background = static_cast<std::uint16_t>(colours >> 16);
  st.Bold = (modes & 1) != 0;
  st.Blink = (modes >> 8 & 1) != 0;
  st.Reverse = (modes >> 16 & 1) != 0;
  st.AttrPending = (modes >> 24 & 1) != 0;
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

// Carries out the command of a final letter on the sequence's parameter
// characters (scanned), then empties the buffer.
void execute(Kit& kit, std::string_view chars, const ParamScan& scan, char final_char) {
  AnsiParams params(kit, chars, scan, final_char);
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
// Without branches on the modes, which change from one sequence to the next.
void MergePendingAttr(LocalAnsiState& st) {
  const auto fg = static_cast<std::uint16_t>(st.Foreground | (st.Bold ? 8 : 0) | (st.Blink ? 16 : 0));
  const std::uint16_t bg = st.Background;
  st.Foreground = st.Reverse ? bg : fg;
  st.Background = st.Reverse ? fg : bg;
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
    // A copy: the command may show text literally, which empties the buffer.
    const ShortString sequence = buf;
    const std::string_view chars = sequence.view().substr(2);
    execute(kit, chars, ParamScan(chars), ch);
    return;
  }
  if (is_digit(ch) || ch == ';') {
    buf.push_back(ch);
    if (buf.size() > kEscapeLimit) FlushWhole(kit);
    return;
  }
  FlushWith(kit, ch);  // a second "[" or any other character
}

namespace {

// A run of plain characters, outside a sequence: they only take the current
// colours (the first merges a pending rendition), so the console gets them whole.
void PutPlainRun(Kit& kit, std::string_view run) {
  LocalAnsiState& st = kit.ansi;
  if (st.AttrPending) MergePendingAttr(st);
  auto& c = con(kit);
  c.TextColor(st.Foreground);
  c.TextBackground(st.Background);
  c.write_glyphs(run);
}

}  // namespace

void LocalAnsiWrite(Kit& kit, std::string_view text) {
  ShortString& buf = kit.ansi.EscapeBuffer;
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    if (buf.empty()) {
      const std::size_t end = plain_run_end(text, i);
      if (end != i) {
        PutPlainRun(kit, text.substr(i, end - i));
        i = end;
        continue;
      }
      // A whole sequence that stays within the buffer's limit needs no
      // buffer: its command runs on the parameters where they stand.
      if (text[i] == kEsc && i + 2 < size && text[i + 1] == '[') {
        const std::string_view rest = text.substr(i + 2);
        const ParamScan scan(rest);
        if (scan.length < rest.size() && is_final(rest[scan.length])) {
          if (rest[scan.length] == 'm' && scan.too_long == ParamScan::kNone) {
            SgrScanned(kit.ansi, scan);
          } else {
            execute(kit, rest.substr(0, scan.length), scan, rest[scan.length]);
          }
          i += 2 + scan.length + 1;
          continue;
        }
      }
    } else if (buf.size() >= 2) {
      // Parameter characters after ESC "[" only grow the buffer while it
      // stays within its limit.
      while (i < size && buf.size() < kEscapeLimit && (is_digit(text[i]) || text[i] == ';'))
        buf.push_back(text[i++]);
      if (i == size) break;
    }
    LocalAnsiWrite(kit, text[i++]);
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
