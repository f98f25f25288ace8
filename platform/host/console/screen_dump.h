// DOORKIT_SCREEN_DUMP: the local screen written to PATH (the rows in UTF-8),
// PATH.attr (the attributes in hex) and PATH.state (cursor, window, video
// state and, at the end of the program, the exit code). Each file is written
// whole under a temporary name and renamed over the old one; PATH comes last,
// so a reader that sees it finds all three complete.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "platform/dos/crt_console.h"
#include "platform/pc/screen_view.h"

namespace platform {

std::string format_screen_text(const ScreenView& screen);
std::string format_screen_attr(const ScreenView& screen);
std::string format_screen_state(const ScreenView& screen, const WindowRect& window,
                                 std::optional<int> exit_code);

class ScreenDump {
 public:
  ScreenDump(const ScreenView& screen, const CrtConsole& console, std::ostream& errors)
      : screen_(screen), console_(console), errors_(errors) {}

  void set_path(std::string path) { path_ = std::move(path); }
  const std::string& path() const { return path_; }
  bool enabled() const { return !path_.empty(); }

  // Writes the three files (nothing without a path). `exit_code` only at the
  // end of the program. A failure is reported on `errors`, the first time only.
  void write(std::optional<int> exit_code);

 private:
  bool write_whole(const std::string& path, const std::string& content);

  const ScreenView& screen_;
  const CrtConsole& console_;
  std::ostream& errors_;
  std::string path_;
  bool failure_reported_ = false;
};

}  // namespace platform
