#include "doorkit/output.h"

#include <string>
#include <string_view>

#include "comm/comm_port.h"
#include "doorkit/expand_codes.h"
#include "doorkit/key_input.h"
#include "doorkit/kit.h"
#include "doorkit/local_ansi.h"
#include "doorkit/string_table.h"
#include "platform/dos/errors.h"
#include "platform/dos/io_error.h"
#include "platform/core/program_exit.h"
#include "platform/pc/screen_view.h"
#include "support/ascii.h"
#include "support/text.h"

namespace doorkit {
namespace {

using support::ShortString;
using support::ascii::kEsc;

constexpr int kColumns = platform::ScreenView::kColumns;
constexpr std::size_t kCaptureLineLimit = 79;
constexpr std::uint8_t kEraseColumns = 78;
constexpr std::int16_t kPressAnyKeyString = 71;
constexpr std::int16_t kMorePromptString = 72;

platform::TextFile& capture_file(Kit& kit) {
  // Capture on without an open file is the runtime's "file not open".
  if (!kit.CaptureFile || !kit.CaptureFile->is_open())
    throw platform::RuntimeError{platform::dos::kFileNotOpen, "writing the capture file"};
  return *kit.CaptureFile;
}

constexpr std::string_view kWriting = "writing ";

// The live pass of a text that holds a code: its pieces. (A text without
// one expands to itself and takes DoorWriteAsItself's way instead.)
class LiveOutput {
 public:
  LiveOutput(Kit& kit, const MarkedText& text) { ExpandCodes(kit, text, pieces_, ExpandPass::kLive); }

  void show(Kit& kit) const {
    LocalWrite(kit, pieces_.p1);
    LocalWrite(kit, pieces_.p2);
    LocalWrite(kit, pieces_.p3);
  }

  void send(Kit& kit) const {
    comm::ComSendString(kit.comm, pieces_.p1.view());
    if (!pieces_.p2.empty()) comm::ComSendString(kit.comm, pieces_.p2.view());
    if (!pieces_.p3.empty()) comm::ComSendString(kit.comm, pieces_.p3.view());
  }

 private:
  Pieces pieces_;
};

// The local terminal's carriage return, then the console's own line end.
void local_line_end(Kit& kit) {
  LocalAnsiWrite(kit, '\r');
  kit.machine.console().WriteLn();
}

void write_capture(Kit& kit, std::string_view text, bool line_end) {
  platform::TextFile& file = capture_file(kit);
  platform::raise_on_error(line_end ? file.WriteLn(text) : file.Write(text), kWriting, file.name());
}

// The capture copy of a text that holds a code: stripped, then expanded
// without side effects, each piece written (with `line_end`, each one not
// empty but the first gets a line end of its own).
void capture_copy(Kit& kit, const MarkedText& text, bool line_end) {
  Pieces quiet;
  ExpandCodes(kit, StripColourCodes(text), quiet, ExpandPass::kQuiet);
  write_capture(kit, quiet.p1.view(), line_end);
  for (const ShortString* piece : {&quiet.p2, &quiet.p3}) {
    if (!line_end || !piece->empty()) write_capture(kit, piece->view(), line_end);
  }
}

// "@X" or "@x": a colour code, as the expansion sees it (a user's "@X" only
// with digits of the user's own; the door's never completed by a user's "X").
bool colour_code_at(const MarkedText& t, std::size_t i) {
  if (t.text[i] != '@' || i + 1 >= t.text.size() || (t.text[i + 1] | 0x20) != 'x') return false;
  return t.user_at(i) ? t.user_colour_code_at(i) : !t.user_at(i + 1);
}

// A colour digit of LocalCodeWrite: upper-case hexadecimal only.
int code_digit(char c, int otherwise) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return otherwise;
}

}  // namespace

void LocalWrite(Kit& kit, const ShortString& text) {
  LocalAnsiWrite(kit, text.view());
}

void LocalWriteLn(Kit& kit, const ShortString& text) {
  LocalWrite(kit, text);
  kit.machine.console().WriteLn();
}

void CaptureWrite(Kit& kit, const ShortString& text) {
  write_capture(kit, text.view(), false);
}

void CaptureWriteLn(Kit& kit, const ShortString& text) {
  write_capture(kit, text.view(), true);
}

// A text without codes has no colour code to strip and expands to itself in
// one piece: it is shown and sent as it is, and its capture copy is its start.
void DoorWriteAsItself(Kit& kit, std::string_view text) {
  LocalAnsiWrite(kit, text);
  if (kit.drop.CaptureOn != 0) write_capture(kit, text.substr(0, kCaptureLineLimit), false);
  if (kit.drop.LocalOnly == 0) comm::ComSendString(kit.comm, text);
}

void DoorWrite(Kit& kit, const MarkedText& text) {
  if (ExpandsToItself(text)) {
    DoorWriteAsItself(kit, text.text.view());
    return;
  }
  const LiveOutput live(kit, text);
  live.show(kit);
  if (kit.drop.CaptureOn != 0) capture_copy(kit, text, false);
  if (kit.drop.LocalOnly == 0) live.send(kit);
}

namespace {

// A line shown: counted, and with paging on a full page asks for more.
void count_line(Kit& kit) {
  SessionState& s = kit.session();
  ++s.LineCount;
  if (s.LineCount >= kit.drop.ScreenLines && s.PauseOn != 0) {
    s.LineCount = 1;
    MorePrompt(kit);
  }
}

}  // namespace

void DoorWriteLnAsItself(Kit& kit, std::string_view text) {
  LocalAnsiWrite(kit, text);
  local_line_end(kit);
  if (kit.drop.CaptureOn != 0) write_capture(kit, text.substr(0, kCaptureLineLimit), true);
  if (kit.drop.LocalOnly == 0) {
    comm::ComSendString(kit.comm, text);
    comm::ComSendLine(kit.comm, {});
  }
  count_line(kit);
}

void DoorWriteLn(Kit& kit, const MarkedText& text) {
  if (ExpandsToItself(text)) {
    DoorWriteLnAsItself(kit, text.text.view());
    return;
  }
  const LiveOutput live(kit, text);
  live.show(kit);
  local_line_end(kit);
  if (kit.drop.CaptureOn != 0) capture_copy(kit, text, true);
  if (kit.drop.LocalOnly == 0) {
    live.send(kit);
    comm::ComSendLine(kit.comm, {});
  }
  count_line(kit);
}

void RawWrite(Kit& kit, const ShortString& text) {
  if (kit.drop.CaptureOn != 0) CaptureWrite(kit, text);
  kit.machine.console().Write(text.view());
  if (kit.drop.LocalOnly == 0) comm::ComSendString(kit.comm, text.view());
}

void RawWriteLn(Kit& kit, const ShortString& text) {
  if (kit.drop.CaptureOn != 0) CaptureWriteLn(kit, text);
  kit.machine.console().WriteLn(text.view());
  ++kit.session().LineCount;
  if (kit.drop.LocalOnly == 0) comm::ComSendLine(kit.comm, text.view());
}

MarkedText StripColourCodes(const MarkedText& text) {
  MarkedText out;
  std::size_t i = 0;
  while (i < text.text.size() && out.text.size() < kCaptureLineLimit) {
    if (colour_code_at(text, i)) {
      i += 4;
      continue;
    }
    out.append_from(text, i);
    ++i;
  }
  return out;
}

void LocalCodeWrite(Kit& kit, const ShortString& text) {
  platform::CrtConsole& con = kit.machine.console();
  // Before the first colour code (its callers always start with one): the
  // console's colours as they are.
  int foreground = con.TextAttr() & 0x0F;
  int background = (con.TextAttr() >> 4) & 0x07;
  constexpr std::size_t kHandled = 254;
  std::size_t p = 0;
  while (p < text.size() && p < kHandled) {
    const char c = text[p];
    if (c == '@' && text.substr(p + 1, 4) == "CLS@") {
      ClearLocalScreen(kit);
      p += 5;
    } else if (c == '@' && p + 1 < text.size() && text[p + 1] == 'X') {
      background = p + 2 < text.size() ? code_digit(text[p + 2], 7) : 7;
      foreground = p + 3 < text.size() ? code_digit(text[p + 3], 3) : 3;
      p += 4;
    } else {
      con.TextColor(foreground);
      con.TextBackground(background);
      con.Write(c);
      ++p;
    }
  }
}

void CursorLeft(Kit& kit, std::uint8_t n) {
  DoorWrite(kit, kEsc + ShortString("[") + support::LongToText(n, 0) + "D");
}

void CursorGoto(Kit& kit, int x, int y) {
  DoorWrite(kit, kEsc + ShortString("[") + support::LongToText(y, 0) + ";" +
                     support::LongToText(x, 0) + "H");
}

void EraseBack(Kit& kit, std::uint8_t n) {
  CursorLeft(kit, n);
  RawWrite(kit, ShortString(n, ' '));
  CursorLeft(kit, n);
}

void PressAnyKey(Kit& kit) {
  DoorWrite(kit, GetStr(kit, kPressAnyKeyString) + " ");
  SysopGetKey(kit);
  EraseBack(kit, kEraseColumns);
}

void MorePrompt(Kit& kit) {
  DoorWrite(kit, GetStr(kit, kMorePromptString) + " ");
  const ShortString answer = InputLine(kit, 2).substr(0, 2);
  EraseBack(kit, kEraseColumns);
  const ShortString upper = support::UpperCaseStr(answer);
  if (upper == "NS") {
    kit.session().PauseOn = 0;
  } else if (upper == "N") {
    kit.session().StopOutput = 1;
  }
}

void ClearStatusLines(Kit& kit) {
  platform::CrtConsole& con = kit.machine.console();
  const std::uint8_t attr = con.TextAttr();
  const int rows = kit.session().ScreenRows;
  con.Window(1, 1, kColumns, rows);
  const ShortString blank_row = "@X00" + ShortString(kColumns, ' ');
  LocalCodeWrite(kit, blank_row);
  LocalCodeWrite(kit, blank_row);
  if (kit.drop.StatusBarOn != 0) con.Window(1, 3, kColumns, rows);
  con.SetTextAttr(attr);
}

}  // namespace doorkit
