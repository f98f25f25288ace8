// The session watchdog: while the door waits for a key it watches the
// carrier, the caller's time allowance, the event schedule, the screen
// blanker and, on a local logon at a modem node, the ring line. Whatever ends
// the session here ends the door through DoorShutdown.
#pragma once

namespace doorkit {

struct Kit;

// clang-format off
inline constexpr char kUserTimeout[]     = "User timeout";
inline constexpr char kLostCarrier[]     = "Lost carrier";
inline constexpr char kForcedLogoff[]    = "Forced logoff";
inline constexpr char kUsertimeExpired[] = "Usertime expired";
// clang-format on

// One pass of the watchdog. True when a local key is waiting; the key stays
// in the keyboard buffer.
bool WatchSession(Kit& kit);

// Recomputes DropRecord.TimeLeft from SessionState.SecondsLeft and the clock;
// warns once when less than three minutes are left and ends the door when
// none is left.
void CheckTimeLeft(Kit& kit);

}  // namespace doorkit
