// DOORKIT_KEYS: the sysop's keys of a headless console, read from a file or
// a FIFO, one key line at a time:
//   a single character      that character
//   text:CHARS              each character in turn
//   Enter, F1, Alt-X, ...   the named key (key_from_name, any letter case)
//   sleep:MS                nothing for MS milliseconds of real time
// Blank lines and a trailing CR are ignored; unknown lines are reported and
// skipped. Characters may be written in UTF-8 (turned into code page 437).
// At the end of the file, or when a FIFO's writers have closed, no more keys
// come and the source stops polling.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/pc/screen_view.h"
#include "platform/core/waiter.h"

namespace platform {

struct KeyLineKeys {
  std::vector<Keystroke> keys;
};
struct KeyLineSleep {
  std::int64_t ms = 0;
};
struct KeyLineBlank {};
struct KeyLineUnknown {};
using KeyLine = std::variant<KeyLineKeys, KeyLineSleep, KeyLineBlank, KeyLineUnknown>;

// The keystrokes a key name stands for ("F1", "alt-x", "Enter", a single
// character, ...); nullopt for an unknown name. The character 00h is the key
// that types it (Ctrl-2), as the terminal's key decoder makes it. `text:`
// lines and `sleep:` are the line reader's, not names.
std::optional<Keystroke> key_from_name(std::string_view name);

// One line of the script, without its line feed.
KeyLine parse_key_line(std::string_view line);

class KeyScript final : public WakeSource {
 public:
  // Opens `path` for reading without blocking (a FIFO needs no writer yet);
  // nullptr and one line on `errors` when it cannot be opened.
  static std::unique_ptr<KeyScript> open(const std::string& path, KeySink& keys,
                                         std::ostream& errors);
  ~KeyScript() override;
  KeyScript(const KeyScript&) = delete;
  KeyScript& operator=(const KeyScript&) = delete;

  // True once the end has been reached and every line has been taken.
  bool finished() const { return fd_ < 0 && pending_.empty(); }

  void collect_fds(std::vector<pollfd>& fds) override;
  void on_fds(std::span<const pollfd> fds) override;
  std::optional<RealTime> deadline() const override { return sleep_until_; }

 private:
  KeyScript(int fd, std::string path, KeySink& keys, std::ostream& errors);
  void read_available();
  void take_lines();
  void close_fd();

  int fd_ = -1;
  std::string path_;
  KeySink& keys_;
  std::ostream& errors_;
  std::string pending_;                    // bytes read and not yet taken as lines
  std::optional<RealTime> sleep_until_;    // a sleep: line holds the stream until then
};

}  // namespace platform
