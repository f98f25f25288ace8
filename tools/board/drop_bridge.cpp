/*
 * Turns the text of a standard drop file into a DropFile and then into the two binary records and
 * the line setting a node needs. parse_drop_file picks a parser from the first line; both parsers
 * read numbered lines through Lines, which puts every warning into the caller's vector.
 * bridge_drop_file fills the records with defaults and call data, replays the description's
 * settings over them, and only then derives paths, directories and the line setting, so those
 * follow what the description changed. Values that can be repaired give a warning, while a node
 * that could not run ends in DropFileError.
 */
#include "board/drop_bridge.h"

#include <algorithm>
#include <charconv>

#include "board/board_text.h"
#include "board/field_text.h"
#include "doorkit/records.h"
#include "doorkit/startup.h"

namespace board {
namespace {

using doorkit::BbsConfig;
using doorkit::DropRecord;

// Stands in when the drop file gives rate 0. It must not be 0 itself, because a Baud of 0 in the
// finished record means there is no line.
constexpr std::int64_t kDefaultBaud = 38400;
// The UART's divisor is 115200 / rate: a faster rate would give 0.
constexpr std::int64_t kHighestBaud = 115200;
constexpr int kDefaultPageLength = 24;
// Bounds the port check in bridge_drop_file and has to agree with the COM1-COM8 named in its
// message.
constexpr int kHighestPort = 8;

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Splits without copying: the views point into `text`, which must outlive them. Blank lines in the
// middle are kept because the parsers go by line number, but a final line end adds no extra line:
// "a\r\nb\r\n" gives two lines, and an empty text gives none.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

// Gives the parsers access by line number, counted from 1 as drop file layouts are. It owns the
// list of views but neither the text nor the warnings, so it must not outlive either.
class Lines {
 public:
  Lines(std::vector<std::string_view> lines, const char* file, std::vector<std::string>& warnings)
      : lines_(std::move(lines)), file_(file), warnings_(warnings) {}

  std::size_t size() const { return lines_.size(); }
  bool has(std::size_t n) const { return n >= 1 && n <= lines_.size(); }
  // A line that is not there reads as empty, so callers need no check of their own before asking
  // for a text.
  std::string_view raw(std::size_t n) const { return has(n) ? trim(lines_[n - 1]) : ""; }

  void warn(std::size_t n, std::string_view field, const std::string& message) const {
    warnings_.push_back(std::string(file_) + " line " + std::to_string(n) + " (" +
                        std::string(field) + "): " + message);
  }

  // A whole number from min to max; `fallback` with a warning otherwise.
  std::int64_t number(std::size_t n, std::string_view field, std::int64_t min, std::int64_t max,
                      std::int64_t fallback) const {
    // A missing line takes the fallback silently; only a line that is present and unreadable gets
    // a warning.
    if (!has(n)) return fallback;
    const std::string_view v = raw(n);
    std::int64_t value = 0;
    const auto res = std::from_chars(v.data(), v.data() + v.size(), value);
    // A number too large for 64 bits also ends here and takes the fallback. It is not clamped,
    // since from_chars stores no value for it.
    if (res.ec != std::errc() || res.ptr == v.data()) {
      warn(n, field, "\"" + std::string(v) + "\" is no number; " + std::to_string(fallback) +
                         " used");
      return fallback;
    }
    if (res.ptr != v.data() + v.size()) {
      warn(n, field,
           "text after the value ignored: \"" + std::string(trim(std::string_view(
                                                    res.ptr, v.data() + v.size() - res.ptr))) +
               "\"");
    }
    // A readable value outside the range moves to the nearest limit instead of the fallback:
    // security level 300 with limits 0-255 becomes 255, not 0.
    if (value < min || value > max) {
      const std::int64_t kept = std::clamp(value, min, max);
      warn(n, field, std::to_string(value) + " is outside " + std::to_string(min) + "-" +
                         std::to_string(max) + "; " + std::to_string(kept) + " used");
      return kept;
    }
    return value;
  }

  // A text as code page 437: UTF-8 is converted, anything else is taken as
  // the code page 437 bytes it already is.
  std::string text(std::size_t n) const {
    const std::string_view v = raw(n);
    std::string error;
    // The error text is dropped on purpose: a failed conversion only means that the bytes are used
    // as they are.
    if (std::optional<std::string> cp = cp437_from_description(v, error)) return *cp;
    return std::string(v);
  }

 private:
  std::vector<std::string_view> lines_;
  const char* file_;
  std::vector<std::string>& warnings_;
};

// Requires a digit after COM, in either letter case. parse_door_sys relies on this when it reads
// from index 3 without checking the length.
bool starts_with_com(std::string_view line) {
  return line.size() >= 4 && (line[0] == 'C' || line[0] == 'c') &&
         (line[1] == 'O' || line[1] == 'o') && (line[2] == 'M' || line[2] == 'm') &&
         line[3] >= '0' && line[3] <= '9';
}

DropFile parse_door32(const Lines& l) {
  constexpr std::size_t kLines = 11;
  if (l.size() < kLines) {
    throw DropFileError("DOOR32.SYS has " + std::to_string(l.size()) + " lines, not " +
                        std::to_string(kLines));
  }
  DropFile d;
  d.kind = DropFileKind::kDoor32;
  const std::int64_t type = l.number(1, "comm type", 0, 2, 2);
  d.local = type == 0;
  // The handle is read on a local call too, so a bad value still gets its warning, but it is
  // stored only for a remote one. An empty `handle` therefore tells the bridge that no descriptor
  // was handed over.
  const std::int64_t handle = l.number(2, "comm handle", 0, 65535, 0);
  if (!d.local) d.handle = static_cast<int>(handle);
  d.baud = l.number(3, "baud rate", 0, 100000000, 0);
  d.real_name = l.text(6);
  d.handle_name = l.text(7);
  d.security = static_cast<int>(l.number(8, "security level", 0, 255, 0));
  // The limit keeps the seconds within 32 bits: 60 * 35791394 = 2147483640, just below 2147483647.
  d.seconds_left = 60 * l.number(9, "time left", 0, 35791394, 0);
  d.ansi = l.number(10, "emulation", 0, 4, 1) != 0;
  d.node = static_cast<int>(l.number(11, "node", 0, 65535, 0));
  return d;
}

DropFile parse_door_sys(const Lines& l) {
  constexpr std::size_t kLines = 21;  // up to the page length; later fields when present
  if (l.size() < kLines) {
    throw DropFileError("DOOR.SYS has " + std::to_string(l.size()) + " lines, at least " +
                        std::to_string(kLines) + " expected");
  }
  DropFile d;
  d.kind = DropFileKind::kDoorSys;
  const std::string_view port = l.raw(1);
  std::size_t digits_end = 3;
  // For "COM2:" the digits end at index 4, the colon is there and nothing follows, so com_port is
  // 2 without a warning. "COM2" gives the same port with a warning.
  while (digits_end < port.size() && port[digits_end] >= '0' && port[digits_end] <= '9')
    ++digits_end;
  std::from_chars(port.data() + 3, port.data() + digits_end, d.com_port);
  if (digits_end >= port.size() || port[digits_end] != ':' || digits_end + 1 != port.size()) {
    l.warn(1, "port", "expected \"COMn:\", not \"" + std::string(port) + "\"");
  }
  d.local = d.com_port == 0;
  d.baud = l.number(2, "baud rate", 0, 100000000, 0);
  d.data_bits = static_cast<int>(l.number(3, "data bits", 7, 8, 8));
  d.node = static_cast<int>(l.number(4, "node", 0, 65535, 0));
  const std::int64_t locked = l.number(5, "locked rate", 0, 100000000, 0);
  if (d.baud == 0 && !d.local) d.baud = locked;
  d.real_name = l.text(10);
  d.location = l.text(11);
  d.phone = l.text(12);
  d.password = l.text(14);
  d.security = static_cast<int>(l.number(15, "security level", 0, 255, 0));
  d.calls = l.number(16, "total calls", 0, INT32_MAX, 0);
  d.seconds_left = l.number(18, "seconds remaining", 0, INT32_MAX, 0);
  if (d.seconds_left == 0) d.seconds_left = 60 * l.number(19, "minutes remaining", 0, 35791394, 0);
  const std::string_view mode = l.raw(20);
  if (mode == "GR" || mode == "RIP") {
    d.ansi = true;
  } else if (mode == "NG" || mode == "7E") {
    d.ansi = false;
  } else {
    l.warn(20, "graphics mode", "\"" + std::string(mode) + "\" is none of GR, NG, RIP, 7E; ANSI used");
  }
  d.page_length = static_cast<int>(l.number(21, "page length", 0, 255, 0));
  // From here on the lines are optional. A shorter file leaves the DropFile defaults in place, and
  // an empty handle_name later gives way to the real name.
  if (l.has(28)) d.uploads = l.number(28, "total uploads", 0, INT32_MAX, 0);
  if (l.has(29)) d.downloads = l.number(29, "total downloads", 0, INT32_MAX, 0);
  if (l.has(35)) d.sysop_name = l.text(35);
  if (l.has(36)) d.handle_name = l.text(36);
  // The limit is the largest count of kilobytes whose byte count still fits in 64 signed bits.
  if (l.has(48)) d.upload_kb = l.number(48, "uploaded kilobytes", 0, INT64_MAX / 1024, 0);
  if (l.has(49)) d.download_kb = l.number(49, "downloaded kilobytes", 0, INT64_MAX / 1024, 0);
  if (l.has(52)) d.messages_left = l.number(52, "messages left", 0, INT32_MAX, 0);
  return d;
}

// Applies the description's settings to a record in two passes: named fields first, then the
// "@OFF" patches on the encoded bytes. A patch therefore wins over a named field even when it was
// written earlier, and among patches the last one wins.
template <class Record>
void replay(const std::vector<TemplateSetting>& settings, Record& record) {
  std::vector<const TemplateSetting*> patches;
  for (const TemplateSetting& s : settings) {
    if (s.key.starts_with('@')) {
      patches.push_back(&s);
      continue;
    }
    const std::optional<FieldRef<Record>> f = find_field<Record>(s.key);
    std::string error;
    // The parser took these lines already: they fit.
    if (f) set_field(*f->def, record, f->index, s.value, error);
  }
  if (patches.empty()) return;
  // Patches address stored bytes, so the record has to be encoded, changed and decoded again.
  // Named fields must already be set, or this encoding would miss them.
  auto bytes = doorkit::encode(record);
  for (const TemplateSetting* p : patches) {
    std::size_t offset = 0;
    std::from_chars(p->key.data() + 1, p->key.data() + p->key.size(), offset);
    std::size_t at = offset;
    // Reads hex digits in pairs and skips blanks between them: "@10 = 1B 5B" puts 1B at offset 10
    // and 5B at 11. Bytes past the end of the record are dropped, so its size stays fixed.
    for (std::size_t i = 0; i + 1 < p->value.size() && at < bytes.size();) {
      if (p->value[i] == ' ' || p->value[i] == '\t') {
        ++i;
        continue;
      }
      unsigned v = 0;
      std::from_chars(p->value.data() + i, p->value.data() + i + 2, v, 16);
      bytes[at++] = static_cast<std::uint8_t>(v);
      i += 2;
    }
  }
  record = doorkit::decode<Record>(bytes);
}

// Looks at named keys only; a colour changed through an "@OFF" patch does not count as set.
bool template_sets(const std::vector<TemplateSetting>& settings, std::string_view key) {
  return std::any_of(settings.begin(), settings.end(),
                     [&](const TemplateSetting& s) { return same_key(s.key, key); });
}

// Turns the path error into a DropFileError that names the setting, so callers have one exception
// type to handle for a bad path.
std::string dos_path_or_throw(const std::string& path, std::string_view what) {
  try {
    return normalize_dos_path(path);
  } catch (const std::invalid_argument& e) {
    throw DropFileError(std::string(what) + ": " + e.what());
  }
}

}  // namespace

DropFile parse_drop_file(std::string_view text, std::vector<std::string>& warnings) {
  std::vector<std::string_view> lines = split_lines(text);
  // This view points into `text`, not into the vector, so it stays valid when `lines` is moved
  // into a parser below.
  const std::string_view first = lines.empty() ? std::string_view() : trim(lines[0]);
  if (starts_with_com(first)) return parse_door_sys(Lines(std::move(lines), "DOOR.SYS", warnings));
  if (first.size() == 1 && first[0] >= '0' && first[0] <= '2')
    return parse_door32(Lines(std::move(lines), "DOOR32.SYS", warnings));
  throw DropFileError(
      "neither DOOR32.SYS (first line a comm type 0-2) nor DOOR.SYS (first line COMn:)");
}

// Takes the description by value, adds to that copy and finally moves it into the result. The
// order matters: records are filled, settings replayed, and only then are paths, bytes and the
// line setting taken from them.
BridgedBoard bridge_drop_file(Board description, const DropFile& drop,
                              const BridgeOptions& options, std::vector<std::string>& warnings) {
  BridgedBoard out;
  Board& b = description;
  if (b.orvane.empty()) b.orvane = "C:\\ORVANE";
  const std::string home = dos_path_or_throw(b.orvane, "Orvane");

  // A node number given apart from the drop file wins. Node 0 in the drop file means it names
  // none, so it causes no warning about a mismatch, but it fails the range check if no option
  // replaces it.
  out.node = options.node.value_or(drop.node);
  if (options.node && drop.node != 0 && drop.node != *options.node) {
    warnings.push_back("the drop file names node " + std::to_string(drop.node) + "; node " +
                       std::to_string(*options.node) + " used");
  }
  if (out.node < 1 || out.node > doorkit::kLastNode) {
    throw DropFileError("node " + std::to_string(out.node) + " is outside 1-225");
  }

  // clang-format off
  BbsConfig c;
  c.SystemPath      = home + "\\";  // CONFCFG.<node> is appended without a "\"
  c.DataPath        = home + "\\DATA";
  c.NfoPath         = home + "\\NFO";
  c.LogPath         = home + "\\LOGS";
  c.LanguageDirs[1] = home + "\\TEXT";
  c.SysopName       = drop.sysop_name;
  c.CommDriver      = 2;
  // Capped before the cast so that a large port cannot wrap into a valid one: 257 would become 1,
  // while 255 is rejected by the port check below unless [config] sets another port.
  c.ComPort         = static_cast<std::uint8_t>(drop.com_port > 0 ? std::min(drop.com_port, 255) : 1);
  c.Baud            = static_cast<std::int32_t>(std::min(drop.baud > 0 ? drop.baud : kDefaultBaud, kHighestBaud));
  c.ComParity       = 'N';
  c.ComDataBits     = static_cast<std::uint8_t>(drop.data_bits);
  c.ComStopBits     = 1;
  c.StatusFg        = 0;   // black on cyan, white highlights
  c.StatusBg        = 3;
  c.StatusHiFg      = 15;
  c.Lines25         = 1;
  // clang-format on
  if (drop.baud > kHighestBaud) {
    warnings.push_back("baud rate " + std::to_string(drop.baud) + " is above 115200; 115200 used");
  }
  replay(b.config_template, c);
  // Must come after the replay: a Baud in [config] would otherwise turn a local call into one that
  // needs a line.
  if (drop.local) c.Baud = 0;

  DropRecord d;
  d.UserName = drop.handle_name.empty() ? drop.real_name : drop.handle_name;
  d.RealName = drop.real_name;
  d.Location = drop.location;
  d.Phone = drop.phone;
  d.UserPassword = drop.password;
  d.SecurityLevel = static_cast<std::uint8_t>(drop.security);
  d.Calls = static_cast<std::int32_t>(drop.calls);
  d.UploadFiles = static_cast<std::int32_t>(drop.uploads);
  d.DownloadFiles = static_cast<std::int32_t>(drop.downloads);
  d.UploadBytes = static_cast<double>(drop.upload_kb) * 1024.0;
  d.DownloadBytes = static_cast<double>(drop.download_kb) * 1024.0;
  d.MsgLeft = static_cast<std::int32_t>(drop.messages_left);
  d.TimeLeft = static_cast<std::int32_t>(std::min<std::int64_t>(drop.seconds_left, INT32_MAX));
  // Page length 0 means the drop file gave no usable one.
  d.ScreenLines = static_cast<std::uint8_t>(drop.page_length > 0 ? drop.page_length
                                                                  : kDefaultPageLength);
  d.Emulation = drop.ansi ? "ANS" : "ASC";
  d.Language = 1;
  d.StatusBarOn = 1;
  d.NodeNumber = static_cast<std::uint8_t>(out.node);
  if (!drop.local) {
    // Taken from the finished config record, not from the drop file, so both records name the same
    // rate. With "Baud = 19200" in [config], the texts here are "19200".
    d.OnlineBaud = std::to_string(c.Baud);
    d.BaudText = std::to_string(c.Baud);
  }
  // Runs last on this record, so [drop] can override anything above, the node number and the rate
  // texts included.
  replay(b.drop_template, d);

  if (c.StatusFg == c.StatusBg &&
      (template_sets(b.config_template, "StatusFg") || template_sets(b.config_template, "StatusBg"))) {
    warnings.push_back("StatusFg and StatusBg are both " + std::to_string(c.StatusFg) +
                       ": the status bar cannot be read");
  }

  const std::string node_text = std::to_string(out.node);
  const std::string config_path = dos_path_or_throw(home + "\\CONFIG." + node_text, "Orvane");
  // Uses the DataPath as it stands after the replay: a [config] that moves it moves ORVDOOR along,
  // while CONFIG stays in the home directory.
  const std::string data_path = dos_path_or_throw(std::string(c.DataPath.view()), "DataPath");
  const auto config_bytes = doorkit::encode(c);
  const auto drop_bytes = doorkit::encode(d);
  BoardFile& config_file = b.file(config_path);
  config_file.bytes.assign(config_bytes.begin(), config_bytes.end());
  BoardFile& drop_file = b.file(data_path + "\\ORVDOOR." + node_text);
  drop_file.bytes.assign(drop_bytes.begin(), drop_bytes.end());
  // Where the door writes its node record, logs and capture files.
  for (std::string_view dir : {c.DataPath.view(), c.LogPath.view(), c.NfoPath.view(),
                               c.LanguageDirs[1].view()}) {
    if (dir.empty()) continue;
    try {
      b.dirs.push_back(normalize_dos_path(dir));
    } catch (const std::invalid_argument&) {
      // A path on no drive of the board (a host path): the sysop's own directory.
    }
  }

  // Baud 0, whether from a local call or from [config], leaves line_setting empty, and the port is
  // then not checked either.
  if (c.Baud != 0) {
    if (c.ComPort < 1 || c.ComPort > kHighestPort) {
      throw DropFileError("ComPort " + std::to_string(c.ComPort) +
                          ": only COM1-COM8 have a line (DOORKIT_COM1..DOORKIT_COM8)");
    }
    std::string value;
    if (options.line) {
      value = *options.line;
    } else if (drop.handle) {
      value = "fd:" + std::to_string(*drop.handle);
    } else {
      throw DropFileError(
          "a remote call, but the drop file hands over no descriptor: name the line with --line "
          "(stdio, tcp:HOST:PORT, /dev/ttyS0)");
    }
    if (!b.line_options.empty()) value += "," + b.line_options;
    out.line_setting = std::make_pair("DOORKIT_COM" + std::to_string(c.ComPort), value);
  }
  // `b` is empty of use after this move, so its line options have to be read before it.
  out.board = std::move(b);
  return out;
}

}  // namespace board
