// The session watchdog: while the door waits for a key it watches the
// carrier, the caller's time allowance, the event schedule, the screen
// blanker and, on a local logon at a modem node, the ring line. Whatever ends
// the session here ends the door through DoorShutdown.
#pragma once

#include <cstdint>

namespace doorkit {

struct Kit;

// clang-format off
inline constexpr char kUserTimeout[]     = "User timeout";
inline constexpr char kLostCarrier[]     = "Lost carrier";
inline constexpr char kForcedLogoff[]    = "Forced logoff";
inline constexpr char kUsertimeExpired[] = "Usertime expired";
// Changes of the clock minute a key wait (or a held send) may see.
inline constexpr std::uint32_t kIdleMinutes = 5;
// clang-format on

// One pass of the watchdog. True when a local key is waiting; the key stays
// in the keyboard buffer.
bool WatchSession(Kit& kit);

// Asked by the comm drivers while the caller's line holds a send back (XOFF,
// no CTS, no room, a flush), from `held_since_ms` (door time) on: true when
// the door stops waiting, because the caller's time is up, kIdleMinutes
// changes of the clock minute passed, a local key waits, or the sysop's exit
// is under way (Kit::sysop_exiting). Changes nothing
// but Kit::held_send_idle: the next key wait ends the door with its usual
// reason, or takes the sysop's key.
bool SendHoldEnds(Kit& kit, std::int64_t held_since_ms);

// Door time until something WatchSession, CheckTimeLeft or a key wait looks
// at can next come out differently: the next change of the clock's minute,
// since all of them count whole minutes (the idle minutes, the time left, the
// blanker's delay, events). An idle door sleeps that long, or until input.
std::int64_t MsToNextWatch(Kit& kit);

// Recomputes DropRecord.TimeLeft from SessionState.SecondsLeft and the clock;
// warns once when less than three minutes are left and ends the door when
// none is left.
void CheckTimeLeft(Kit& kit);

}  // namespace doorkit
