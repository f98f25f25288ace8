// Terminals to give back when the process dies of a signal it cannot survive
// (SIGSEGV, SIGBUS, SIGABRT, SIGQUIT). The handler does nothing else: it puts
// each registered terminal's modes back and writes its reset bytes (both safe
// in a handler), then the process ends by the same signal as it would have.
// The handlers are installed while at least one terminal is registered.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string_view>

namespace platform::crash_restore {

// The sysop's terminal and the terminals of the caller's lines.
inline constexpr int kSlots = 12;
inline constexpr std::size_t kMaxResetBytes = 64;

// Registers a terminal: `modes` (when not null) to set back on `modes_fd`, and
// the bytes that reset its display (cut at kMaxResetBytes) to write on
// `out_fd`. The slot, or -1 when all are taken.
int add(int modes_fd, const termios* modes, int out_fd, std::string_view reset_bytes);
// The terminal was given back the normal way; nothing is done for it any more.
void remove(int slot);

}  // namespace platform::crash_restore
