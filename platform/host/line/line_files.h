// Which open files a caller's line will use, known before it opens: the
// console's default leaves a terminal that is the caller's line to the caller,
// and the sysop's notices never go to a standard error that is the caller's
// screen.
#pragma once

#include <sys/types.h>

#include <optional>

#include "platform/host/line/line_setting.h"

namespace platform {

// The device number of the process's controlling terminal; nullopt without one.
std::optional<dev_t> controlling_terminal();

// True when the line is on terminal device `terminal`: stdio or fd:N on it, or
// its device path ("/dev/tty" is the controlling terminal's).
bool line_on_terminal(const LineSetting& setting, dev_t terminal);

// True when the line uses the same file as open descriptor `fd` (the same
// terminal, pipe or socket). A tcp line has no file yet: false.
bool line_shares_file(const LineSetting& setting, int fd);

}  // namespace platform
