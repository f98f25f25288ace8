// The one way out of the program. The guard runs the program body and turns
// each way it ends into an exit code:
//   returns normally              0
//   ProgramExit                   its code
//   RuntimeError                  "Runtime error <n> <where>." on the console; n
//   std::bad_alloc                runtime error 203 (heap overflow)
//   any other exception           runtime error 217 (unhandled exception)
//   SignalExit                    128 + the signal
// Then it runs the registered cleanups (last registered first), restores the
// terminal, writes the screen dump with exit= and returns the code for main.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/crt_console.h"
#include "platform/host/console/screen_dump.h"
#include "platform/core/signals.h"

namespace platform {

enum class ExitWay : std::uint8_t { kNormal, kRuntimeError, kSignal };

struct ExitInfo {
  ExitWay way = ExitWay::kNormal;
  int code = 0;  // the process exit status
};

class ExitGuard {
 public:
  // clang-format off
  static constexpr std::uint16_t kUnhandledException = 217;
  static constexpr int           kSignalBase         = 128;
  // clang-format on
  using Cleanup = std::function<void(const ExitInfo&)>;
  using CleanupId = std::uint32_t;

  ExitGuard(CrtConsole& console, Signals& signals, ScreenDump& dump, std::ostream& errors)
      : console_(console), signals_(signals), dump_(dump), errors_(errors) {}
  ExitGuard(const ExitGuard&) = delete;
  ExitGuard& operator=(const ExitGuard&) = delete;

  // Cleanups must only reach objects that outlive the body: the body's own
  // locals are gone by the time they run.
  CleanupId add_cleanup(Cleanup cleanup);
  void remove_cleanup(CleanupId id);
  // Gives the terminal back (the front-end's restore); run after the cleanups.
  void set_terminal_restore(std::function<void()> restore) { restore_terminal_ = std::move(restore); }
  // Called with a runtime error's text after its line: a file error's host side.
  void set_failure_explainer(std::function<void(std::string_view where)> explain) {
    explain_failure_ = std::move(explain);
  }

  int run(const std::function<void()>& body);

 private:
  void runtime_error_line(std::uint16_t code, const std::string& where);

  struct Registered {
    CleanupId id = 0;
    Cleanup cleanup;
  };
  CrtConsole& console_;
  Signals& signals_;
  ScreenDump& dump_;
  std::ostream& errors_;
  std::function<void()> restore_terminal_;
  std::function<void(std::string_view)> explain_failure_;
  std::vector<Registered> cleanups_;
  CleanupId next_id_ = 1;
};

// "Runtime error <n>." or "Runtime error <n> <where>."
std::string runtime_error_text(std::uint16_t code, const std::string& where);

}  // namespace platform
