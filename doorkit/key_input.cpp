#include "doorkit/key_input.h"

#include "comm/comm_port.h"
#include "doorkit/kit.h"
#include "doorkit/output.h"
#include "doorkit/status_bar.h"

namespace doorkit {
namespace {

using support::ShortString;

// clang-format off
constexpr char kBel = 7;
constexpr char kBs  = 8;
constexpr char kCr  = 13;
constexpr char kEsc = 27;
// clang-format on

// What the key reader does after a sysop key.
enum class AfterSysopKey : std::uint8_t {
  kReturnZero,  // the code that asked simply asks again
  kReturnCr,    // a chat ran: the code that asked goes on as after Enter
  kNextKey,     // the key reader waits for the next key itself
};

// The one place where the sysop's extended keys act, by scan code.
AfterSysopKey ActOnSysopKey(Kit& kit, std::uint8_t scan) {
  (void)kit;
  switch (scan) {
    default:  // no sysop key has an action yet
      return AfterSysopKey::kReturnZero;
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

}  // namespace

char GetKey(Kit& kit) {
  platform::Keyboard& keyboard = kit.machine.keyboard();
  for (;;) {
    // The watchdog's checks (inactivity, time left, carrier, events) join here.
    if (comm::ComCharReady(kit.comm) && comm::ComCarrier(kit.comm)) {
      kit.session().KeySource = static_cast<std::uint8_t>(KeySource::kCaller);
      return static_cast<char>(comm::ComReadChar(kit.comm));
    }
    if (keyboard.KeyPressed()) {
      kit.session().KeySource = static_cast<std::uint8_t>(KeySource::kLocal);
      return static_cast<char>(keyboard.ReadKey());
    }
    // Nothing yet: block until input or the clock's next second, never spin.
    kit.machine.waiter().wait_for_next_second();
  }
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
      const AfterSysopKey after = ActOnSysopKey(kit, kit.machine.keyboard().ReadKey());
      DrawStatusBar(kit);
      ch = after == AfterSysopKey::kReturnCr ? kCr : 0;
      final_pass = after != AfterSysopKey::kNextKey;
    }
    if (ch == kEsc || ch == kBel) ch = 0;
    if (final_pass) return ch;
  }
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
