// Every wait for a key: GetKey takes the key from whichever side gives one
// first and keeps the session under watch meanwhile, SysopGetKey handles the
// sysop's extended keys on the way, ChatGetKey is its one-key twin inside a
// chat, and InputLine builds an edited line on SysopGetKey.
#pragma once

#include <cstdint>

#include "support/short_string.h"

namespace doorkit {

struct Kit;

// Where the last key of GetKey came from (SessionState.KeySource).
enum class KeySource : std::uint8_t { kNone = 0, kLocal = 1, kCaller = 2 };

// Blocks until a key arrives: a byte from the caller while the carrier is
// up, else a key from the local keyboard (an extended one as 0, its scan code
// left for the caller to read). Sets SessionState.KeySource. Meanwhile it
// checks the time left and runs the watchdog on every pass, and ends the door
// ("User timeout") at the sixth change of the clock minute within one call.
char GetKey(Kit& kit);

// The door's general key reader. Returns a character typed by the caller or
// the sysop, CR after a chat has run, or 0 when a
// sysop key was handled or an escape sequence was swallowed; never ESC or BEL.
// F1 and F2 run a line chat, F3 the split-screen chat, Alt-V the local file
// view, Alt-M the switch between 25 and 50 lines.
char SysopGetKey(Kit& kit);

// One key for a chat: the caller's or the sysop's key unchanged (ESC and
// BEL too), ESC for the sysop's F1 (the chat ends), 0 after any other
// extended local key, which acts as in SysopGetKey where the chat allows it.
// A key waiting at the local keyboard is taken before a caller's byte.
char ChatGetKey(Kit& kit);

// Alt-Q: the capture file opened (appended to, or created) or closed. A file
// error ends the program.
void SwitchCapture(Kit& kit);

// A line of at most `max_len` characters, each accepted one echoed with
// RawWrite; ends at CR, which is not part of the text.
support::ShortString InputLine(Kit& kit, int max_len);

}  // namespace doorkit
