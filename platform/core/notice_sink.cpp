#include "platform/core/notice_sink.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

NoticeSink stderr_lines() {
  return [](std::string_view line) {
    // One write per line, so lines from several sources never interleave.
    std::string text(line);
    text += '\n';
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return;
      }
    }
  };
}

}  // namespace platform
