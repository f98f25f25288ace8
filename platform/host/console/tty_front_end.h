// The sysop's terminal as the console's front-end: the controlling terminal
// (/dev/tty) drawn by TtyTerminal and read for keys. While it is drawn,
// standard error is held when it is that terminal (StderrHold).
#pragma once

#include "platform/host/console/front_end.h"

namespace platform {

// Makes the front-end for DOORKIT_CONSOLE=tty; `term` is the TERM value
// (nullptr when unset), which picks the key sequences of some terminals.
FrontEndFactory tty_front_end_factory(const char* term);

}  // namespace platform
