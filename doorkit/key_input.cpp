#include "doorkit/key_input.h"

#include <cstdint>
#include <limits>

#include "comm/comm_port.h"
#include "doorkit/kit.h"
#include "doorkit/line_chat.h"
#include "doorkit/output.h"
#include "doorkit/screen_save.h"
#include "doorkit/shutdown.h"
#include "doorkit/split_chat.h"
#include "doorkit/startup.h"
#include "doorkit/status_bar.h"
#include "doorkit/watchdog.h"
#include "platform/core/program_exit.h"
#include "platform/dos/errors.h"
#include "platform/dos/io_error.h"
#include "platform/pc/pc_keys.h"
#include "platform/pc/screen_view.h"
#include "support/ascii.h"
#include "support/text.h"

namespace doorkit {
namespace {

using support::ShortString;
using support::ascii::kBel;
using support::ascii::kBs;
using support::ascii::kCr;
using support::ascii::kEsc;

// clang-format off
constexpr std::int32_t  kTimeStepSeconds  = 300;  // PgUp, PgDn
constexpr std::int32_t  kMostSeconds      = std::numeric_limits<std::int32_t>::max();
constexpr std::uint8_t  kFirstCyclePage   = 17;
constexpr std::uint8_t  kLastPageCycle    = 5;
constexpr char          kSysopHangup[]    = "Sysop hangup.";
constexpr char          kSysopExit[]      = "Sysop exit.";
// clang-format on

// What a sysop key does.
enum class SysopAction : std::uint8_t {
  kNone,
  kLineChat,     // F1, F2
  kSplitChat,    // F3
  kEndChat,      // F1 inside a chat
  kStatusBar,    // F10: the bar off or on
  kEmulation,    // Alt-A: ANS <-> ASC
  kPageCycle,    // Alt-I
  kScreenLines,  // Alt-M: 25 <-> 50 lines
  kFlagC,        // Alt-C, F7
  kFlagF2,       // Alt-F
  kFlagG,        // Alt-G: file display off or on
  kFlagS,        // Alt-S (chat only)
  kCapture,      // Alt-Q
  kStatusPage,   // Alt-1..Alt-0
  kFileView,     // Alt-V
  kAddTime,      // PgUp
  kTakeTime,     // PgDn
  kMacro,        // Shift-F1..F10, Ctrl-F1..F10
  kHangUp,       // Alt-H
  kExit,         // Alt-X
};

// What SysopGetKey does after a sysop key.
enum class AfterSysopKey : std::uint8_t {
  kReturnZero,  // the code that asked simply asks again
  kReturnCr,    // a chat ran: the code that asked goes on as after Enter
  kNextKey,     // the key reader waits for the next key itself
};

struct SysopKey {
  std::uint8_t first_scan;
  std::uint8_t last_scan;
  SysopAction general;  // in SysopGetKey
  AfterSysopKey after;  // in SysopGetKey
  SysopAction chat;     // in ChatGetKey, which never waits for a further key
};

namespace scan = platform::scan;
using A = SysopAction;
using After = AfterSysopKey;

// An Alt-letter key comes as the letter key's scan code.
constexpr std::uint8_t alt(char upper) {
  return scan::letter(upper);
}

// clang-format off
constexpr SysopKey kSysopKeys[] = {
    // scan codes                      SysopGetKey      then                ChatGetKey
    {scan::kF1,      scan::kF1,      A::kLineChat,    After::kReturnCr,   A::kEndChat},
    {scan::kF2,      scan::kF2,      A::kLineChat,    After::kReturnCr,   A::kNone},
    {scan::kF3,      scan::kF3,      A::kSplitChat,   After::kReturnCr,   A::kNone},
    {scan::kF10,     scan::kF10,     A::kStatusBar,   After::kNextKey,    A::kStatusBar},
    {alt('A'),       alt('A'),       A::kEmulation,   After::kNextKey,    A::kEmulation},
    {alt('I'),       alt('I'),       A::kPageCycle,   After::kNextKey,    A::kNone},
    {alt('M'),       alt('M'),       A::kScreenLines, After::kNextKey,    A::kNone},
    {alt('C'),       alt('C'),       A::kFlagC,       After::kNextKey,    A::kFlagC},
    {scan::kF7,      scan::kF7,      A::kFlagC,       After::kNextKey,    A::kNone},
    {alt('F'),       alt('F'),       A::kFlagF2,      After::kNextKey,    A::kFlagF2},
    {alt('G'),       alt('G'),       A::kFlagG,       After::kNextKey,    A::kNone},
    {alt('S'),       alt('S'),       A::kNone,        After::kReturnZero, A::kFlagS},
    {alt('Q'),       alt('Q'),       A::kCapture,     After::kNextKey,    A::kCapture},
    {scan::kAlt1,    scan::kAlt0,    A::kStatusPage,  After::kNextKey,    A::kStatusPage},
    {alt('V'),       alt('V'),       A::kFileView,    After::kReturnZero, A::kFileView},
    {scan::kPgUp,    scan::kPgUp,    A::kAddTime,     After::kReturnZero, A::kAddTime},
    {scan::kPgDn,    scan::kPgDn,    A::kTakeTime,    After::kReturnZero, A::kTakeTime},
    {scan::kShiftF1, scan::kCtrlF10, A::kMacro,       After::kReturnZero, A::kMacro},
    {alt('H'),       alt('H'),       A::kHangUp,      After::kReturnZero, A::kHangUp},
    {alt('X'),       alt('X'),       A::kExit,        After::kReturnZero, A::kExit},
};
// clang-format on

// The two ranges above hold their keys without a gap: Alt-1..Alt-9, Alt-0
// are status pages 1 to 10, Shift-F1..F10, Ctrl-F1..F10 macros 1 to 20.
static_assert(scan::kAlt0 == scan::kAlt1 + 9);
static_assert(scan::kCtrlF1 == scan::kShiftF10 + 1 && scan::kCtrlF10 == scan::kShiftF1 + 19);

const SysopKey* find_sysop_key(std::uint8_t scan_code) {
  for (const SysopKey& k : kSysopKeys) {
    if (scan_code >= k.first_scan && scan_code <= k.last_scan) return &k;
  }
  return nullptr;
}

std::uint8_t inverted(std::uint8_t flag) {
  return flag != 0 ? 0 : 1;
}

// F10: the bar's two rows go to the text or come back, and the cursor keeps
// its place on the screen wherever the new window allows it.
void SwitchStatusBar(Kit& kit) {
  platform::CrtConsole& con = kit.machine.console();
  SessionState& s = kit.session();
  const int x = con.WhereX();
  const int y = con.WhereY();
  // Rows to ScreenRows + 1 reach below the screen, so the console ignores the
  // request and the window that ClearStatusLines or DrawStatusBar leaves stays.
  if (kit.drop.StatusBarOn != 0) {
    kit.drop.StatusBarOn = 0;
    s.LineCount = 0;
    ClearStatusLines(kit);
    con.Window(1, 1, platform::ScreenView::kColumns, s.ScreenRows + 1);
    con.GotoXY(x, y + 2);
  } else {
    kit.drop.StatusBarOn = 1;
    s.LineCount = 2;
    con.Window(1, 3, platform::ScreenView::kColumns, s.ScreenRows + 1);
    DrawStatusBar(kit);
    con.GotoXY(x, y - 2);
  }
}

void SwitchEmulation(Kit& kit) {
  kit.drop.Emulation = support::UpperCaseStr(kit.drop.Emulation) == "ANS" ? "ASC" : "ANS";
}

// Alt-I: the six default pages 17 to 22 in turn, then page 1.
void NextCyclePage(Kit& kit) {
  SessionState& s = kit.session();
  if (s.PageCycle > kLastPageCycle) {
    s.PageCycle = 0;
    s.StatusPage = 1;
  } else {
    s.StatusPage = static_cast<std::uint8_t>(kFirstCyclePage + s.PageCycle);
  }
  DrawStatusBar(kit);
  ++s.PageCycle;
}

// The allowance moves in 32-bit steps without signed overflow: PgUp stops at
// the largest value; PgDn has no lower bound (below zero CheckTimeLeft ends
// the session) and past the smallest value wraps as the registers did.
void AddTime(Kit& kit) {
  std::int32_t& left = kit.session().SecondsLeft;
  left = left > kMostSeconds - kTimeStepSeconds ? kMostSeconds : left + kTimeStepSeconds;
}
void TakeTime(Kit& kit) {
  std::int32_t& left = kit.session().SecondsLeft;
  left = static_cast<std::int32_t>(static_cast<std::uint32_t>(left) -
                                   static_cast<std::uint32_t>(kTimeStepSeconds));
}
// The new allowance counts at once, and the bar shows it.
void TimeChanged(Kit& kit) {
  CheckTimeLeft(kit);
  DrawStatusBar(kit);
}

void Act(Kit& kit, SysopAction action, std::uint8_t scan_code) {
  SessionState& s = kit.session();
  DropRecord& d = kit.drop;
  switch (action) {
    case A::kNone:
    case A::kEndChat:
      break;
    case A::kLineChat:
      LineChat(kit, scan_code == scan::kF1 ? kChatStarScreen : kChatSta1Screen);
      break;
    case A::kSplitChat:
      SplitChat(kit);
      break;
    case A::kScreenLines:
      ToggleScreenLines(kit);
      break;
    case A::kFileView:
      LocalFileView(kit);
      break;
    case A::kStatusBar:
      SwitchStatusBar(kit);
      break;
    case A::kEmulation:
      SwitchEmulation(kit);
      break;
    case A::kPageCycle:
      NextCyclePage(kit);
      break;
    // No record is ever named to follow FlagC (ChatFlagTarget stays empty).
    case A::kFlagC:
      d.FlagC = inverted(d.FlagC);
      break;
    case A::kFlagF2:
      d.FlagF2 = inverted(d.FlagF2);
      break;
    case A::kFlagS:
      d.FlagS = inverted(d.FlagS);
      break;
    case A::kFlagG:
      s.FlagG = inverted(s.FlagG);
      DrawStatusBar(kit);
      break;
    case A::kCapture:
      SwitchCapture(kit);
      break;
    case A::kStatusPage:
      s.StatusPage = static_cast<std::uint8_t>(scan_code - scan::kAlt1 + 1);
      break;
    case A::kAddTime:
      AddTime(kit);
      TimeChanged(kit);
      break;
    case A::kTakeTime:
      TakeTime(kit);
      TimeChanged(kit);
      break;
    case A::kMacro:
      DoorWrite(kit, ShortString(kit.config.SysopMacros[scan_code - scan::kShiftF1]));
      break;
    case A::kHangUp:
      DoorShutdown(kit, 0, kSysopHangup, true);
    case A::kExit:
      kit.sysop_exiting = true;
      DoorShutdown(kit, kSysopExitCode, kSysopExit, false);
  }
}

KeySource last_source(const Kit& kit) {
  return static_cast<KeySource>(kit.session().KeySource);
}

// A key that is thrown away; a local extended key goes with its scan code,
// which would otherwise come back as a key of its own.
char swallow_key(Kit& kit) {
  const char ch = GetKey(kit);
  if (ch == 0 && last_source(kit) == KeySource::kLocal) kit.machine.keyboard().ReadKey();
  return ch;
}

// Which side GetKey's loop looks at first when both have a key.
enum class KeyFirst : std::uint8_t { kCaller, kLocal };

char TakeLocalKey(Kit& kit) {
  kit.session().KeySource = static_cast<std::uint8_t>(KeySource::kLocal);
  return static_cast<char>(kit.machine.keyboard().ReadKey());
}

char TakeKey(Kit& kit, KeyFirst first) {
  // The caller already had the door waiting that long, on a send it held back.
  if (kit.held_send_idle) DoorShutdown(kit, 0, kUserTimeout, true);
  // Counted afresh in every call: the caller gets five clock-minute changes.
  std::uint32_t minute_ticks = 0;
  int last_minute = 0;
  for (;;) {
    const int minute = kit.machine.clock().now().minute;
    if (minute != last_minute) {
      ++minute_ticks;
      last_minute = minute;
      if (minute_ticks > kIdleMinutes) DoorShutdown(kit, 0, kUserTimeout, true);
    }
    CheckTimeLeft(kit);
    if (first == KeyFirst::kLocal && WatchSession(kit)) return TakeLocalKey(kit);
    if (comm::ComCharReady(kit.comm) && comm::ComCarrier(kit.comm)) {
      kit.session().KeySource = static_cast<std::uint8_t>(KeySource::kCaller);
      return static_cast<char>(comm::ComReadChar(kit.comm));
    }
    if (first == KeyFirst::kCaller && WatchSession(kit)) return TakeLocalKey(kit);
    // Nothing yet: block on the keyboard and the caller's line until input
    // arrives or the moment the checks above can next come out differently.
    kit.machine.waiter().wait(MsToNextWatch(kit));
  }
}

}  // namespace

void SwitchCapture(Kit& kit) {
  kit.drop.CaptureOn = inverted(kit.drop.CaptureOn);
  if (kit.drop.CaptureOn != 0) {
    OpenCaptureFile(kit);
    return;
  }
  if (!kit.CaptureFile)
    throw platform::RuntimeError{platform::dos::kFileNotOpen, "closing the capture file"};
  const std::string name = kit.CaptureFile->name();
  platform::raise_on_error(kit.CaptureFile->Close(), "closing ", name);
}

char GetKey(Kit& kit) {
  return TakeKey(kit, KeyFirst::kCaller);
}

char SysopGetKey(Kit& kit) {
  kit.session().LineCount = 1;
  for (;;) {
    bool final_pass = true;
    char ch = GetKey(kit);
    if (ch == kEsc && last_source(kit) == KeySource::kCaller) {
      // The caller's cursor keys arrive as ESC "[" letter: all of it goes.
      if (swallow_key(kit) == '[') swallow_key(kit);
      ch = 0;
    } else if (ch == 0 && last_source(kit) == KeySource::kLocal) {
      const std::uint8_t scan_code = kit.machine.keyboard().ReadKey();
      const SysopKey* key = find_sysop_key(scan_code);
      const AfterSysopKey after = key ? key->after : AfterSysopKey::kReturnZero;
      if (key) Act(kit, key->general, scan_code);
      DrawStatusBar(kit);
      ch = after == AfterSysopKey::kReturnCr ? kCr : 0;
      final_pass = after != AfterSysopKey::kNextKey;
    }
    if (ch == kEsc || ch == kBel) ch = 0;
    if (final_pass) return ch;
  }
}

char ChatGetKey(Kit& kit) {
  kit.session().LineCount = 1;
  // The chat calls it when the watchdog has reported a local key: that key is
  // the sysop's, even with a caller's byte waiting too (GetKey would take the
  // byte, and it would act as the sysop's ESC or be coloured as the sysop's).
  const char ch = TakeKey(kit, KeyFirst::kLocal);
  if (ch != 0 || last_source(kit) != KeySource::kLocal) return ch;
  const std::uint8_t scan_code = kit.machine.keyboard().ReadKey();
  const SysopKey* key = find_sysop_key(scan_code);
  const SysopAction action = key ? key->chat : SysopAction::kNone;
  Act(kit, action, scan_code);
  DrawStatusBar(kit);
  return action == SysopAction::kEndChat ? kEsc : 0;
}

ShortString InputLine(Kit& kit, int max_len) {
  ShortString text;
  int p = 1;
  for (char ch = SysopGetKey(kit); ch != kCr; ch = SysopGetKey(kit)) {
    if (ch == 0) continue;
    if (ch == kBs) {
      if (--p < 1) {
        p = 1;
        continue;
      }
      RawWrite(kit, ShortString("\b"));
      RawWrite(kit, ShortString(" "));
      RawWrite(kit, ShortString("\b"));
      text.erase(static_cast<std::size_t>(p - 1), 1);
      continue;
    }
    if (p > max_len) {
      p = max_len + 1;
      continue;
    }
    text.push_back(ch);
    RawWrite(kit, ShortString(1, ch));
    ++p;
  }
  return text;
}

}  // namespace doorkit
