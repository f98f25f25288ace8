/*
 * Settles where the local screen goes: an exact "tty" or "headless" wins, and any other value
 * falls through to the default worked out from the two flags.
 */
#include "platform/host/console/front_end.h"

namespace platform {

bool is_stdio_line(std::string_view doorkit_com) {
  // The comma keeps a longer word such as "stdiox" from counting.
  return doorkit_com == "stdio" || doorkit_com.starts_with("stdio,");
}

ConsoleMode decide_console_mode(const char* doorkit_console, bool stdout_is_terminal,
                                bool any_line_on_console, std::string* error_line) {
  if (doorkit_console != nullptr) {
    const std::string_view v(doorkit_console);
    if (v == "tty") return ConsoleMode::kTty;
    if (v == "headless") return ConsoleMode::kHeadless;
    // A null `error_line` drops the message, and the default applies all the same.
    if (error_line)
      *error_line = std::string("DOORKIT_CONSOLE: \"") + doorkit_console +
                    "\" is neither tty nor headless; using the default";
  }
  return stdout_is_terminal && !any_line_on_console ? ConsoleMode::kTty : ConsoleMode::kHeadless;
}

}  // namespace platform
