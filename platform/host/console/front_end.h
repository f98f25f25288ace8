// Where the sysop's terminal plugs in, and DOORKIT_CONSOLE: whether the local
// screen is drawn on the controlling terminal (tty) or exists only in memory
// (headless).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/pc/screen_view.h"
#include "platform/core/waiter.h"

namespace platform {

// A terminal front-end draws what `ScreenView` reports and pushes the
// sysop's keys into `KeySink`; it registers its own WakeSource with the
// Waiter (terminal input, redraws before blocking).
class ConsoleFrontEnd {
 public:
  virtual ~ConsoleFrontEnd() = default;
  // Takes over the terminal; false when it cannot (the door then runs headless).
  virtual bool start() = 0;
  // Gives the terminal back: modes, colours and cursor as they were, the
  // last screen left readable. Called once at every end of the program.
  virtual void restore() = 0;
  // True while the terminal can still deliver keys.
  virtual bool keys_open() const { return true; }
};

struct FrontEndContext {
  ScreenView& screen;
  KeySink& keys;
  Waiter& waiter;
  std::ostream& errors;
};

using FrontEndFactory = std::function<std::unique_ptr<ConsoleFrontEnd>(FrontEndContext)>;

enum class ConsoleMode : std::uint8_t { kTty, kHeadless };

// The console mode from DOORKIT_CONSOLE (nullptr: unset). The default is tty
// when standard output is a terminal and no DOORKIT_COM<n> is "stdio" or on
// the controlling terminal (`any_line_on_console`: the port the door will open
// is not known yet, so any such line counts). A malformed value sets
// `error_line` and counts as unset.
ConsoleMode decide_console_mode(const char* doorkit_console, bool stdout_is_terminal,
                                bool any_line_on_console, std::string* error_line);

// True when a DOORKIT_COM<n> value names standard input and output ("stdio",
// with or without options).
bool is_stdio_line(std::string_view doorkit_com);

}  // namespace platform
