// The ways the program ends, as exceptions that unwind to main, where one
// guard turns each into its exit code (see exit_guard.h). They are not
// std::exceptions on purpose: no generic handler on the way may swallow them.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A planned end with an exit code (DoorClose, DoorShutdown, start-up errors).
struct ProgramExit {
  int code = 0;
};

// A raised I/O or heap failure: the local console shows
// "Runtime error <code> <where>" and <code> is the exit code.
struct RuntimeError {
  std::uint16_t code = 0;
  std::string where;  // in our own words, e.g. "reading C:\BBS\USERS.DAT"
};

// SIGTERM, SIGHUP or SIGINT noticed at a delivery point; exit status 128 + signal.
struct SignalExit {
  int signal = 0;
};

}  // namespace platform
