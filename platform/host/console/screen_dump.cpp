/*
 * Renders the local screen as three texts and replaces the dump files with them. The format
 * functions only read the screen and build strings; ScreenDump::write sets the order of the files,
 * and write_whole fills a temporary file and renames it into place. failure_reported_ is shared by
 * the three files and not cleared after a success, so later failures stay silent.
 */
#include "platform/host/console/screen_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/cp437.h"

namespace platform {

std::string format_screen_text(const ScreenView& screen) {
  std::string out;
  for (int r = 0; r < screen.rows(); ++r) {
    for (int c = 0; c < ScreenView::kColumns; ++c) support::cp437::append_utf8(out, screen.cell(r, c).ch);
    out += '\n';
  }
  return out;
}

std::string format_screen_attr(const ScreenView& screen) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Two hex digits for each cell and a line feed for each row.
  out.reserve(static_cast<std::size_t>(screen.rows()) * (ScreenView::kColumns * 2 + 1));
  for (int r = 0; r < screen.rows(); ++r) {
    for (int c = 0; c < ScreenView::kColumns; ++c) {
      const std::uint8_t a = screen.cell(r, c).attr;
      // High half first, so the attribute 1Fh is written as "1f".
      out += kHex[a >> 4];
      out += kHex[a & 0x0F];
    }
    out += '\n';
  }
  return out;
}

std::string format_screen_state(const ScreenView& screen, const WindowRect& window,
                                std::optional<int> exit_code) {
  std::string out;
  auto line = [&out](const char* key, const std::string& value) {
    out += key;
    out += '=';
    out += value;
    out += '\n';
  };
  line("rows", std::to_string(screen.rows()));
  // The view counts from 0 and the file from 1: the top left corner is written as "1,1", column
  // first.
  line("cursor", std::to_string(screen.cursor_col() + 1) + "," + std::to_string(screen.cursor_row() + 1));
  line("window", std::to_string(window.x1) + "," + std::to_string(window.y1) + "," +
                     std::to_string(window.x2) + "," + std::to_string(window.y2));
  line("border", std::to_string(screen.border()));
  line("video", screen.video_on() ? "on" : "off");
  line("cursor_visible", screen.cursor_visible() ? "yes" : "no");
  line("blink", screen.blink_enabled() ? "on" : "off");
  if (exit_code) line("exit", std::to_string(*exit_code));
  return out;
}

void ScreenDump::write(std::optional<int> exit_code) {
  if (!enabled()) return;
  // A failed part stops the dump before PATH, so a reader never finds PATH
  // beside a stale or missing companion.
  if (!write_whole(path_ + ".attr", format_screen_attr(screen_))) return;
  if (!write_whole(path_ + ".state", format_screen_state(screen_, console_.window(), exit_code)))
    return;
  write_whole(path_, format_screen_text(screen_));
}

bool ScreenDump::write_whole(const std::string& path, const std::string& content) {
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  for (std::size_t done = 0; ok && done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a failure, or the loop could spin without progress. A short
    // write just moves `done` on.
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // The result of close counts because a delayed write error can surface there, and the rename
  // must not put a damaged file over the old one.
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    // Saved first, since unlink may change errno.
    const int err = errno;
    ::unlink(temp.c_str());
    if (!failure_reported_) {
      errors_ << "DOORKIT_SCREEN_DUMP: cannot write \"" << path << "\": " << std::strerror(err)
              << std::endl;
      failure_reported_ = true;
    }
  }
  return ok;
}

}  // namespace platform
