#include "doorkit/watchdog.h"

#include <cstdint>

#include "comm/comm_port.h"
#include "doorkit/console_services.h"
#include "doorkit/events.h"
#include "doorkit/file_display.h"
#include "doorkit/kit.h"
#include "doorkit/output.h"
#include "doorkit/shutdown.h"
#include "doorkit/status_bar.h"
#include "doorkit/string_table.h"
#include "support/text.h"

namespace doorkit {
namespace {

using support::ShortString;

// clang-format off
constexpr std::int32_t  kWarnBelowSeconds  = 180;
constexpr std::int16_t  kTimeWarningString = 200;
constexpr std::uint8_t  kIncomingCallPage  = 16;
constexpr int           kRingFlashSteps    = 10;
constexpr std::uint8_t  kRingBorderColour  = 0xFF;
constexpr std::uint16_t kRingToneHz        = 100;
// clang-format on

using LockSwitch = void (*)(Kit&, bool);
struct RingLights {
  LockSwitch on;
  LockSwitch off;
};
// The lights of a flash step, by the step's number mod 3: one comes on, the
// one before it goes off, so the light runs round.
// clang-format off
constexpr RingLights kRingLights[3] = {
    {SetNumLock,    SetScrollLock},
    {SetCapsLock,   SetNumLock},
    {SetScrollLock, SetCapsLock},
};
// clang-format on

ShortString ClockNow(Kit& kit) {
  return support::ClockHHMMSS(kit.machine.clock());
}

// SessionState.SecondsLeft less the time counted since
// DropRecord.TimeCountedFrom. Wraps as the 32-bit registers did; computed
// unsigned, so never undefined.
std::int32_t TimeLeftNow(const Kit& kit) {
  const auto used = static_cast<std::uint32_t>(
      support::SecondsUntil(kit.drop.TimeCountedFrom, support::ClockHHMMSS(kit.machine.clock())));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(kit.session().SecondsLeft) - used);
}

// The steps run back to back: the alert repeats on every pass while the line
// rings, and a key cuts the flashing short.
void RingAlert(Kit& kit) {
  kit.session().StatusPage = kIncomingCallPage;
  DrawStatusBar(kit);
  if (kit.config.RingFlash != 0) {
    platform::Speaker& speaker = kit.machine.speaker();
    for (int i = 1; i <= kRingFlashSteps; ++i) {
      SetBorder(kit, i % 2 == 0 ? kRingBorderColour : 0);
      if (kit.config.RingSound != 0) speaker.Sound(kRingToneHz);
      const RingLights& lights = kRingLights[i % 3];
      lights.on(kit, true);
      lights.off(kit, false);
      const bool last = kit.machine.keyboard().KeyPressed();
      speaker.NoSound();
      if (last) break;
    }
  }
  SetBorder(kit, 0);
  SetCapsLock(kit, false);
  SetScrollLock(kit, false);
  SetNumLock(kit, false);
}

// Events are checked once per clock minute, and only while the door waits.
void WatchEvents(Kit& kit, std::uint16_t minute) {
  SessionState& s = kit.session();
  if (minute == s.WatchMinute) return;
  if (s.NextEvent.Time.view() == support::ClockHHMM(kit.machine.clock()).view() &&
      s.LastEvent.Time.view() != s.NextEvent.Time.view()) {
    RunEvent(kit, true);
    LoadNextEvent(kit);
    DrawStatusBar(kit);
    if (s.ForcedLogoff != 0) {
      DisplayFile(kit, LanguageDir(kit) + "\\LOGOFF");
      DoorShutdown(kit, 0, kForcedLogoff, true);
    }
  }
  s.WatchMinute = minute;
}

}  // namespace

bool WatchSession(Kit& kit) {
  const bool key_waiting = kit.machine.keyboard().KeyPressed();
  SessionState& s = kit.session();
  const BbsConfig& config = kit.config;

  if (config.Baud != 0 && !comm::ComCarrier(kit.comm) && kit.drop.LocalOnly == 0 &&
      s.CarrierWatch != 0)
    DoorShutdown(kit, 0, kLostCarrier, true);

  WatchEvents(kit, static_cast<std::uint16_t>(kit.machine.clock().now().minute));

  if (config.BlankerOn != 0 &&
      support::SecondsUntil(s.LastLocalKeyTime, ClockNow(kit)) > config.BlankerDelay) {
    s.ScreenBlanked = 1;
    ScreenOff(kit);
  }

  if (kit.drop.LocalOnly != 0 && comm::ComRinging(kit.comm) && config.RingWatch != 0)
    RingAlert(kit);

  if (key_waiting) {
    s.LastLocalKeyTime = ClockNow(kit);
    if (s.ScreenBlanked != 0) {
      ScreenOn(kit);
      s.ScreenBlanked = 0;
    }
  }
  return key_waiting;
}

bool SendHoldEnds(Kit& kit, std::int64_t held_since_ms) {
  if (kit.sysop_exiting || kit.machine.keyboard().ready()) return true;
  if (!kit.blocks.Session) return false;
  const SessionState& s = kit.session();
  if (TimeLeftNow(kit) < 1 && s.TimeWatch != 0) return true;
  constexpr std::int64_t kMinuteMs = 60000;
  const std::int64_t minute_changes =
      kit.machine.clock().now_ms() / kMinuteMs - held_since_ms / kMinuteMs;
  if (minute_changes >= kIdleMinutes) {
    kit.held_send_idle = true;
    return true;
  }
  return false;
}

std::int64_t MsToNextWatch(Kit& kit) {
  // The time left and the blanker's idle time count whole clock minutes
  // (SecondsUntil steps minutes), as do the key wait and the event check.
  return kit.machine.clock().ms_to_next_minute();
}

void CheckTimeLeft(Kit& kit) {
  SessionState& s = kit.session();
  DropRecord& d = kit.drop;
  d.TimeLeft = TimeLeftNow(kit);

  if (d.TimeLeft < 1 && s.TimeWatch != 0) {
    DisplayFileRaw(kit, LanguageDir(kit) + "\\NOTIME");
    DoorShutdown(kit, 0, kUsertimeExpired, true);
  }
  if (d.TimeLeft < kWarnBelowSeconds && s.TimeWarned == 0) {
    // Marked before the lines go out: a more prompt between them waits for a
    // key, which comes back here, and would warn again without end.
    s.TimeWarned = 1;
    DoorWriteLn(kit, ShortString());
    DoorWriteLn(kit, GetStr(kit, kTimeWarningString));
    DoorWrite(kit, s.ResumeText + " ");
  }
}

}  // namespace doorkit
