// A tmux server of the test's own and what its pane shows: capture-pane -e
// read back into cells (glyph, colours, blink). The tests that use it are
// skipped where tmux is missing.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace test_common {

// Runs a shell command; its standard output.
inline std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = ::pclose(p);
  if (status) *status = rc;
  return out;
}

inline bool have_tmux() {
  int status = 0;
  run("command -v tmux >/dev/null 2>&1", &status);
  return status == 0;
}

// This test program's own path, to start it again in a pane.
inline std::string self_path() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Polls `done` every 20 ms until it holds or a generous deadline passes.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::seconds patience = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// A server on a socket of its own (no user configuration), killed at the end.
class TmuxServer {
 public:
  TmuxServer() {
    std::random_device rd;
    socket_ = "doorkit-tmux-" + std::to_string(::getpid()) + "-" + std::to_string(rd() % 100000);
  }
  ~TmuxServer() { kill(); }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // Ends the server and its panes; its socket goes too (tmux leaves it behind).
  void kill() {
    std::string path = tmux("display -p '#{socket_path}'");
    while (!path.empty() && path.back() == '\n') path.pop_back();
    tmux("kill-server");
    if (!path.empty()) ::unlink(path.c_str());
  }

  std::string tmux(const std::string& args, int* status = nullptr) const {
    return run("tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null", status);
  }
  // The visible pane; with `history`, the last 200 lines above it too.
  std::string capture(bool history = false) const {
    return tmux(std::string("capture-pane -p -e -N") + (history ? " -S -200" : ""));
  }

 private:
  std::string socket_;
};

// One cell as capture-pane -e shows it: SGR 30-37/90-97 and 40-47/100-107,
// 39/49 for the terminal's default colours.
struct PaneCell {
  std::string glyph = " ";
  int fg = 39;
  int bg = 49;
  bool blink = false;
  friend bool operator==(const PaneCell&, const PaneCell&) = default;
};

inline std::string describe(const PaneCell& c) {
  return "'" + c.glyph + "' " + std::to_string(c.fg) + "/" + std::to_string(c.bg) +
         (c.blink ? " blink" : "");
}

using PaneRows = std::vector<std::vector<PaneCell>>;

inline PaneRows parse_capture(const std::string& text) {
  PaneRows rows(1);
  PaneCell pen;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      rows.emplace_back();
      ++i;
    } else if (b == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      std::vector<int> params{0};
      for (;
           j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == ';');
           ++j) {
        if (text[j] == ';')
          params.push_back(0);
        else
          params.back() = params.back() * 10 + (text[j] - '0');
      }
      EXPECT_TRUE(j < text.size() && text[j] == 'm') << "unexpected sequence in the capture";
      for (int p : params) {
        if (p == 0)
          pen = PaneCell{};
        else if (p == 5)
          pen.blink = true;
        else if (p == 25)
          pen.blink = false;
        else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97) || p == 39)
          pen.fg = p;
        else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107) || p == 49)
          pen.bg = p;
        else
          ADD_FAILURE() << "unexpected SGR " << p << " in the capture";
      }
      i = j + 1;
    } else {
      const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      PaneCell c = pen;
      c.glyph = text.substr(i, len);
      rows.back().push_back(c);
      i += len;
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// The glyphs of a pane row, trailing blanks dropped.
inline std::string row_text(const std::vector<PaneCell>& row) {
  std::string text;
  for (const PaneCell& c : row) text += c.glyph;
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace test_common
