/*
 * Puts the terminals among a stream's two descriptors into raw mode when asked to, and gives them
 * back their settings.
 */
#include "platform/host/line/stream_endpoint.h"

#include <unistd.h>

namespace platform {

StreamEndpoint::StreamEndpoint(int in_fd, int out_fd, bool owned, bool raw_terminals)
    : LineEndpoint(in_fd, out_fd, owned) {
  if (!raw_terminals) return;
  for (const int fd : {in_fd, out_fd}) {
    // Input and output on one terminal: its settings are saved once.
    if (::isatty(fd) != 1 || (fd == out_fd && same_file(in_fd, out_fd) && !terminals_.empty()))
      continue;
    auto modes = std::make_unique<TerminalModes>(fd);
    // Without saved settings there would be nothing to restore, so such a terminal is left as it
    // is.
    if (!modes->saved()) continue;
    termios raw = modes->modes();
    make_raw_keeping_format(raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    terminals_.push_back(std::move(modes));
  }
}

void StreamEndpoint::restore_more() {
  for (const auto& modes : terminals_) modes->restore();
}

}  // namespace platform
