/*
 * Composes the two rows above the door's window as 80-column texts and paints them through the
 * video BIOS. DrawStatusBar drives the work: line1 and line2 build the rows from the drop record,
 * the configuration and the session, and WriteAttrText puts them out character by character. The
 * second row follows the session's StatusPage, which the watchdog's ring alert sets to 16. Drawing
 * borrows the console's window and cursor, so the position is saved before the first move and put
 * back last.
 */
#include "doorkit/status_bar.h"

#include "doorkit/events.h"
#include "doorkit/kit.h"
#include "platform/pc/screen_view.h"
#include "support/text.h"

namespace doorkit {
namespace {

using support::FitWidth;
using support::IntToText;
using support::LongToText;
using support::ShortString;

constexpr int kColumns = platform::ScreenView::kColumns;

ShortString location_field(const Kit& kit) {
  // The label takes 10 of the 40 columns, which leaves 30 for the location.
  return FitWidth(" Location:" + kit.drop.Location, 40, true);
}

ShortString memory_field(const Kit& kit) {
  return FitWidth(LongToText(FreeHeapKilobytes(kit), 0) + "k", 10, true);
}

ShortString transfer_field(double bytes, std::int32_t files) {
  return FitWidth(support::DoubleToText(bytes, 0) + "(" + LongToText(files, 0) + ")", 16, true);
}

// The sysop sees that a password is set and how long it is, never the password.
ShortString masked(const ShortString& password) { return ShortString(password.size(), '*'); }

ShortString line1(const Kit& kit) {
  const DropRecord& d = kit.drop;
  // A capital letter means on, a small one off: ANS emulation and capture alone give "[AscQf-] ".
  // FlagF1 and FlagF2 share the F.
  ShortString flags("[");
  flags += d.Emulation == "ANS" ? 'A' : 'a';
  flags += d.FlagS != 0 ? 'S' : 's';
  flags += d.FlagC != 0 ? 'C' : 'c';
  flags += d.CaptureOn != 0 ? 'Q' : 'q';
  flags += (d.FlagF1 != 0 || d.FlagF2 != 0) ? 'F' : 'f';
  flags += "-] ";
  // The widths add up to the row, 6 + 30 + 10 + 10 + 15 + 9 = 80, so a longer label needs a
  // shorter field elsewhere. TimeLeft is in seconds and shown in whole minutes: 179 reads 2.
  return " User:" + FitWidth(d.UserName, 30, true) + "     Time:" + LongToText(d.TimeLeft / 60, 10) +
         "        Flags: " + flags;
}

ShortString line2(const Kit& kit, int page) {
  const DropRecord& d = kit.drop;
  ShortString s;
  // Pages 2, 3 and 4 fill the row exactly; page 2 is 40 + 4 + 16 + 4 + 16 = 80. A number without a
  // case gets the default layout.
  switch (page) {
    case 1:
      s = location_field(kit) + " Heap memory: " + memory_field(kit);
      break;
    case 2:
      s = location_field(kit) + " UL:" + transfer_field(d.UploadBytes, d.UploadFiles) + " DL:" +
          transfer_field(d.DownloadBytes, d.DownloadFiles);
      break;
    case 3:
      s = location_field(kit) + " Next event:" + FitWidth(EventStatusText(kit), 28, true);
      break;
    case 4:
      s = location_field(kit) + " ConfAxx: [" + FitWidth(d.ConfAccess, 3, true) +
          "] Securitylevel: [" + IntToText(d.SecurityLevel, 3) + "]    ";
      break;
    case 9:
      s = ShortString(" Hidden: ") + (d.Hidden != 0 ? "Yes" : "No ") + " Lines:" +
          IntToText(d.ScreenLines, 3);
      break;
    case 10:
      s = " Password:" + FitWidth(masked(support::UpperCaseStr(d.UserPassword)), 30, true) +
          " Heap memory: " + memory_field(kit);
      break;
    case 16:
      // The 40 blanks keep the place where DrawStatusBar then writes the incoming call text.
      s = ShortString(40, ' ') + " Heap memory: " + memory_field(kit);
      break;
    default:
      s = location_field(kit) + ShortString(23, ' ') + memory_field(kit);
      break;
  }
  return FitWidth(s, kColumns, true);
}

std::uint8_t normal_attr(const BbsConfig& c) {
  // Foreground in the low four bits, background above it: 15 on 1 gives 31 (1Fh).
  return static_cast<std::uint8_t>(c.StatusFg + 16 * c.StatusBg);
}
std::uint8_t highlight_attr(const BbsConfig& c) {
  // Adding 8 to a background of 0 to 7 sets bit 7, the blink bit: 14 on 1 gives 14 + 16 * 9 = 158
  // (9Eh). It blinks only while EnableBlink's mode is selected; otherwise the bit means a bright
  // background.
  return static_cast<std::uint8_t>(c.StatusHiFg + 16 * (c.StatusBg + 8));
}

}  // namespace

void HideCursor(Kit& kit) { kit.machine.video_bios().set_cursor_shape(platform::VideoBios::kCursorHidden); }
void ShowCursor(Kit& kit) { kit.machine.video_bios().set_cursor_shape(platform::VideoBios::kCursorNormal); }
void EnableBlink(Kit& kit) { kit.machine.video_bios().select_blink(true); }

void WriteAttrText(Kit& kit, std::uint8_t attr, const ShortString& text) {
  auto& c = kit.machine.console();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The BIOS call leaves the cursor where it is, so the move after it is what keeps the
    // characters from landing on one another.
    kit.machine.video_bios().write_char_attr(text.byte(i), attr, 1);
    c.GotoXY(c.WhereX() + 1, c.WhereY());
  }
}

std::int32_t FreeHeapKilobytes(const Kit& kit) {
  return static_cast<std::int32_t>(kit.heap.free_bytes() / 1024);
}

void DrawStatusBar(Kit& kit) {
  HideCursor(kit);
  if (kit.drop.StatusBarOn == 0) {
    ShowCursor(kit);
    return;
  }
  auto& c = kit.machine.console();
  const std::uint8_t attr = c.TextAttr();
  // Relative to the door's window, so they must be read before the window changes.
  const int x = c.WhereX(), y = c.WhereY();
  const int rows = kit.session().ScreenRows;
  const std::uint8_t normal = normal_attr(kit.config);
  const std::uint8_t highlight = highlight_attr(kit.config);
  const int page = kit.session().StatusPage;

  // The door's window starts at row 3; rows 1 and 2 can be reached only through a window over the
  // whole screen.
  c.Window(1, 1, kColumns, rows);
  EnableBlink(kit);
  c.GotoXY(1, 1);
  WriteAttrText(kit, normal, line1(kit));
  c.GotoXY(1, 2);
  WriteAttrText(kit, normal, line2(kit, page));
  if (page == 16) {
    c.GotoXY(1, 2);
    WriteAttrText(kit, highlight, " INCOMMING CALL!");
    EnableBlink(kit);
  }
  // Column 7 is where line1 puts the name, after the six characters of its label. The same 30
  // columns are written again, now blinking.
  c.GotoXY(7, 1);
  if (kit.drop.ChatRequested != 0) {
    WriteAttrText(kit, highlight, FitWidth(kit.drop.UserName, 30, true));
    EnableBlink(kit);
  }
  c.Window(1, 3, kColumns, rows);
  ShowCursor(kit);
  // Only right once the window starts at row 3 again: a saved row 1 is screen row 3, but would be
  // the bar's first row in the full window.
  c.GotoXY(x, y);
  c.SetTextAttr(attr);
}

ShortString EventStatusText(const Kit& kit) {
  const EventRecord& e = kit.session().NextEvent;
  ShortString text;
  switch (e.Flags & event_flags::kKindMask) {
    case 0: text = e.Time + " No Event "; break;
    case 1: text = e.Time + " BBS Reset "; break;
    case 2: text = e.Time + " Exit BBS "; break;
    case 3: text = e.Time + " Online Door " + e.Arg + " "; break;
    case 4: text = e.Time + " Cd Start Track:" + e.Arg + " "; break;
    case 5: text = e.Time + " Cd Stop"; break;
    case 6: text = e.Time + " Type " + e.Arg + " "; break;
    case 7: text = e.Time + " Offline Door " + e.Arg + " "; break;
    case 8: text = e.Time + " Beep " + e.Arg + " "; break;
    case 9: text = e.Time + " Forced Logoff "; break;
    default: break;  // kinds 10 to 15 have no text, not even the time
  }
  // The fixed width keeps the next two fields in place whatever the kind: 36 + 7 + 1 + 6 = 50
  // characters. With both flags of a pair set, the one tested first wins.
  text = FitWidth(text, 36, true);
  if (e.Flags & event_flags::kOffHook) {
    text += "Offhook";
  } else if (e.Flags & event_flags::kHangUp) {
    text += "Onhook ";
  } else {
    text += "  -    ";
  }
  text += ' ';
  if (e.Flags & event_flags::kYes) {
    text += " Yes  ";
  } else if (e.Flags & event_flags::kNo) {
    text += " No   ";
  } else {
    text += " Both ";
  }
  return text;
}

}  // namespace doorkit
