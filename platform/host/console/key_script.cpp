/*
 * Turns the lines of a file or FIFO into keystrokes for a KeySink, driven by polling. collect_fds
 * offers the descriptor; on_fds ends an expired sleep, drains the descriptor into pending_ and
 * takes lines from there, each parsed into a variant that says whether to push keys, wait or skip.
 * Two fields steer this: fd_ at -1 means that no more bytes will come, and a set sleep_until_
 * leaves the rest of pending_ untouched until a later on_fds call.
 */
#include "platform/host/console/key_script.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/pc/pc_keys.h"
#include "support/ascii.h"
#include "support/cp437.h"

namespace platform {
namespace {

namespace ascii = support::ascii;

constexpr std::string_view kTextPrefix = "text:";
constexpr std::string_view kSleepPrefix = "sleep:";
// Longer sleeps are cut here, well inside what the real-time clock can add.
constexpr std::int64_t kLongestSleep_ms = std::int64_t{30} * 24 * 3600 * 1000;

// `prefix` must be in lower case, since only the bytes of `s` are folded.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// True when `s` holds a byte of 80h or above and is well-formed UTF-8 as a
// whole: then it is read as UTF-8, else as code page 437 bytes.
bool is_utf8_text(std::string_view s) {
  bool any_high = false;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int more = 0;
    if (b < 0x80) {
      ++i;
      continue;
    }
    any_high = true;
    // 80h to BFh can only continue a character, and C0h, C1h and F5h upwards never occur in UTF-8,
    // so any of them as a first byte makes the whole text code page 437.
    if (b >= 0xC2 && b <= 0xDF) more = 1;
    else if (b >= 0xE0 && b <= 0xEF) more = 2;
    else if (b >= 0xF0 && b <= 0xF4) more = 3;
    else return false;
    // The last continuation byte is at i + more and must lie inside the text: a two-byte character
    // at i = 4 needs a size of at least 6.
    if (i + static_cast<std::size_t>(more) >= s.size()) return false;
    for (int k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) return false;
    i += static_cast<std::size_t>(more) + 1;
  }
  return any_high;
}

std::string as_cp437(std::string_view s) {
  return is_utf8_text(s) ? support::cp437::from_utf8(s) : std::string(s);
}

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Parses "<prefix>N" with N in 1..10; returns N or 0.
int function_number(std::string_view s, std::string_view prefix) {
  if (s.substr(0, prefix.size()) != prefix) return 0;
  s.remove_prefix(prefix.size());
  if (s == "10") return 10;
  // Just one digit from 1 to 9 passes, so "f0", "f01" and "f11" all give 0.
  if (s.size() == 1 && s[0] >= '1' && s[0] <= '9') return s[0] - '0';
  return 0;
}

void append_chars(std::vector<Keystroke>& keys, std::string_view chars) {
  // The dereference holds because key_from_name returns a keystroke for every one-byte name,
  // whatever the byte.
  for (char c : chars) keys.push_back(*key_from_name(std::string_view(&c, 1)));
}

}  // namespace

std::optional<Keystroke> key_from_name(std::string_view name) {
  // One-byte names are settled before the lower-casing, so "A" and "a" stay different keys.
  if (name.size() == 1) {
    const auto c = static_cast<std::uint8_t>(name[0]);
    if (c == 0) return Keystroke{0, scan::kCtrl2};
    return Keystroke{c, 0};
  }
  const std::string n = lower(name);
  // clang-format off
  struct Named { std::string_view name; Keystroke key; };
  static constexpr Named kNamed[] = {
      {"enter",     {ascii::kCr,  scan::kEnter}},
      {"esc",       {ascii::kEsc, scan::kEsc}},
      {"backspace", {ascii::kBs,  scan::kBackspace}},
      {"tab",       {ascii::kTab, scan::kTab}},
      {"space",     {' ',         scan::kSpace}},
      {"pgup",      {0, scan::kPgUp}},
      {"pgdn",      {0, scan::kPgDn}},
      {"home",      {0, scan::kHome}},
      {"end",       {0, scan::kEnd}},
      {"up",        {0, scan::kUp}},
      {"down",      {0, scan::kDown}},
      {"left",      {0, scan::kLeft}},
      {"right",     {0, scan::kRight}},
      {"ins",       {0, scan::kIns}},
      {"del",       {0, scan::kDel}},
  };
  // clang-format on
  for (const auto& k : kNamed)
    if (n == k.name) return k.key;
  // Relies on consecutive scan codes within each group of function keys: "f3" gives kF1 + 2.
  if (int f = function_number(n, "f")) return Keystroke{0, static_cast<std::uint8_t>(scan::kF1 + f - 1)};
  if (int f = function_number(n, "shift-f"))
    return Keystroke{0, static_cast<std::uint8_t>(scan::kShiftF1 + f - 1)};
  if (int f = function_number(n, "ctrl-f"))
    return Keystroke{0, static_cast<std::uint8_t>(scan::kCtrlF1 + f - 1)};
  if (n.size() == 5 && n.substr(0, 4) == "alt-") {
    const char c = n[4];
    if (c >= 'a' && c <= 'z')
      return Keystroke{0, scan::letter(static_cast<char>(c - 'a' + 'A'))};
    if (c == '0') return Keystroke{0, scan::kAlt0};
    if (c >= '1' && c <= '9') return Keystroke{0, static_cast<std::uint8_t>(scan::kAlt1 + (c - '1'))};
  }
  if (n.size() == 6 && n.substr(0, 5) == "ctrl-") {
    const char c = n[5];
    if (c >= 'a' && c <= 'z') {
      const char upper = static_cast<char>(c - 'a' + 'A');
      // Ctrl and a letter types the characters 1 to 26: "ctrl-c" gives 'C' - 'A' + 1 = 3, with the
      // scan code of the letter key.
      return Keystroke{static_cast<std::uint8_t>(upper - 'A' + 1), scan::letter(upper)};
    }
  }
  return std::nullopt;
}

KeyLine parse_key_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) return KeyLineBlank{};
  if (starts_with_nocase(line, kTextPrefix)) {
    KeyLineKeys out;
    // Nothing after the prefix gives an empty key list, so a bare "text:" is accepted and pushes
    // no keys.
    append_chars(out.keys, as_cp437(line.substr(kTextPrefix.size())));
    return out;
  }
  if (starts_with_nocase(line, kSleepPrefix)) {
    const std::string_view digits = line.substr(kSleepPrefix.size());
    std::int64_t ms = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
    // from_chars stops at the first byte that is no digit, so the end check turns away "50ms". A
    // number too big for 64 bits fails through `ec`, while one that fits but exceeds the limit is
    // cut to it below.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || ms < 0)
      return KeyLineUnknown{};
    return KeyLineSleep{std::min(ms, kLongestSleep_ms)};
  }
  if (auto key = key_from_name(line)) return KeyLineKeys{{*key}};
  const std::string single = as_cp437(line);
  // A lone character written in UTF-8 has several bytes, so key_from_name did not take it as one:
  // "é" arrives as C3h A9h and becomes the single byte 82h here. Longer text needs the "text:"
  // prefix.
  if (single.size() == 1 && single != line) {
    KeyLineKeys out;
    append_chars(out.keys, single);
    return out;
  }
  return KeyLineUnknown{};
}

std::unique_ptr<KeyScript> KeyScript::open(const std::string& path, KeySink& keys,
                                           std::ostream& errors) {
  // O_NONBLOCK also lets read_available read on until EAGAIN; on a blocking FIFO its last read
  // would stall the door.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    errors << "DOORKIT_KEYS: cannot open \"" << path << "\": " << std::strerror(errno)
           << "; no local keys will come" << std::endl;
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<KeyScript>(new KeyScript(fd, path, keys, errors));
}

KeyScript::KeyScript(int fd, std::string path, KeySink& keys, std::ostream& errors)
    : fd_(fd), path_(std::move(path)), keys_(keys), errors_(errors) {}

KeyScript::~KeyScript() { close_fd(); }

// Can be called again without harm: fd_ is -1 afterwards, which take_lines and finished() read as
// the end of the input.
void KeyScript::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void KeyScript::collect_fds(std::vector<pollfd>& fds) {
  // While a sleep holds the stream, more input would only wake the door for nothing.
  if (fd_ >= 0 && !sleep_until_) fds.push_back({fd_, POLLIN, 0});
}

void KeyScript::on_fds(std::span<const pollfd> fds) {
  // Must come before take_lines, which takes nothing while sleep_until_ is set. deadline() reports
  // this same time.
  if (sleep_until_ && RealTime::clock::now() >= *sleep_until_) sleep_until_.reset();
  if (!fds.empty() && fds[0].revents != 0) {
    // POLLNVAL says the descriptor is not open, so it is forgotten without a close.
    if (fds[0].revents & POLLNVAL) fd_ = -1;
    else read_available();
  }
  // Runs even when no bytes came, because lines held back by a sleep are already in pending_.
  take_lines();
}

void KeyScript::read_available() {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      pending_.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // A read of 0 bytes is the normal end and gets no message; only a real error does.
    if (n < 0)
      errors_ << "DOORKIT_KEYS: reading \"" << path_ << "\": " << std::strerror(errno)
              << "; no more local keys will come" << std::endl;
    // The end of the file, or a FIFO whose writers have all closed: a FIFO
    // would report POLLHUP from now on, so it is not polled again.
    close_fd();
    return;
  }
}

void KeyScript::take_lines() {
  std::size_t start = 0;
  while (!sleep_until_ && start < pending_.size()) {
    std::size_t end = pending_.find('\n', start);
    std::string_view line;
    if (end == std::string::npos) {
      if (fd_ >= 0) break;  // the rest of the line is still to come
      // With the input closed, a last line without a line feed still counts.
      line = std::string_view(pending_).substr(start);
      end = pending_.size();
    } else {
      line = std::string_view(pending_).substr(start, end - start);
    }
    const KeyLine parsed = parse_key_line(line);
    if (const auto* k = std::get_if<KeyLineKeys>(&parsed)) {
      for (const Keystroke& key : k->keys) keys_.push_key(key);
    } else if (const auto* s = std::get_if<KeyLineSleep>(&parsed)) {
      // The wait starts when the line is taken, and the loop condition then stops before the next
      // line. "sleep:0" sets nothing, so the loop goes on at once.
      if (s->ms > 0) sleep_until_ = RealTime::clock::now() + std::chrono::milliseconds(s->ms);
    } else if (std::holds_alternative<KeyLineUnknown>(parsed)) {
      errors_ << "DOORKIT_KEYS: unknown key line \"" << line << "\" skipped" << std::endl;
    }
    start = end + 1;
  }
  // Lines behind a sleep and an unfinished line stay for the next call. After a last line without
  // a line feed `start` is one past the end: "F1" alone gives 3 for 2 bytes, which the min brings
  // back to 2.
  pending_.erase(0, std::min(start, pending_.size()));
}

}  // namespace platform
