/*
 * Maps DOS paths to host paths, and searches for or opens the files they name, with results given
 * as DOS error numbers. The constructor fills the drive table once from the environment; resolve
 * works from that table, and both FindFirst and open_host start from its result. A failed
 * open_host leaves the DOS path, the host path and the reason in last_failure_, which
 * explain_failure turns into one line on the error sink and then drops. The flags in noticed_
 * limit the message about an unmapped drive to one per letter.
 */
#include "platform/dos/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/host_settings.h"
#include "platform/dos/errors.h"
#include "platform/dos/io_error.h"

namespace platform {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Bytes outside a to z pass unchanged, so the result does not depend on the locale and non-ASCII
// letters match only exactly.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

// The names are views into `path`, so the text behind it must outlive the result. Both "\A\\B\"
// and "A/B" give A and B; a leading separator is not reported, so callers test for it themselves.
std::vector<std::string_view> split_names(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && is_separator(path[i])) ++i;
    const std::size_t start = i;
    while (i < path.size() && !is_separator(path[i])) ++i;
    if (i > start) names.push_back(path.substr(start, i - start));
  }
  return names;
}

void append_name(std::string& path, std::string_view name) {
  // An empty path gets no slash, which keeps it relative, and "/" gets no second one: "" and "A"
  // give "A", "/" and "A" give "/A".
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
}

// A drive's host directory with "\" as "/" and empty names collapsed.
std::string normalise_root(std::string_view value) {
  // Reads the first character, so the value must not be empty; the constructor sorts out empty
  // settings before it calls this.
  std::string root = is_separator(value.front()) ? "/" : "";
  for (std::string_view name : split_names(value)) append_name(root, name);
  return root;
}

// The entry of `dir` whose name equals `name` but for letter case; the
// smallest such name when there are several, so the choice never depends on
// the order of the directory.
std::optional<std::string> find_ignoring_case(const std::string& dir, std::string_view name) {
  // An empty path stands for the current directory here, as it does for a relative path whose
  // first name is being looked up.
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    if (same_ignoring_case(entry, name) && (!best || entry < *best)) best = std::string(entry);
  }
  ::closedir(d);
  return best;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint8_t host_attributes(const struct stat& st, std::string_view name) {
  std::uint8_t a = 0;
  if (S_ISDIR(st.st_mode)) {
    a |= attr::kDirectory;
  } else if (S_ISREG(st.st_mode)) {
    a |= attr::kArchive;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) a |= attr::kReadOnly;
  } else {
    a |= attr::kSystem;
  }
  if (name.size() > 0 && name.front() == '.' && name != "." && name != "..") a |= attr::kHidden;
  return a;
}

}  // namespace

std::uint32_t PackTime(const support::DateTime& t) {
  // The year field has 7 bits counted from 1980, so it ends at 1980 + 127 = 2107.
  if (t.year < 1980) return (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
  if (t.year > 2107)
    return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  // Seconds are halved to fit 5 bits, so 12:30:11 is stored with 5 and reads back as 12:30:10. The
  // larger units sit in the higher bits, so later stamps compare greater as plain numbers.
  return (static_cast<std::uint32_t>(t.year - 1980) << 25) |
         (static_cast<std::uint32_t>(t.month) << 21) | (static_cast<std::uint32_t>(t.day) << 16) |
         (static_cast<std::uint32_t>(t.hour) << 11) | (static_cast<std::uint32_t>(t.minute) << 5) |
         static_cast<std::uint32_t>(t.second / 2);
}

std::uint32_t pack_host_time(std::time_t t) {
  std::tm tm{};
  // struct tm counts years from 1900 and months from 0, while PackTime takes the full year and
  // months from 1.
  if (::localtime_r(&t, &tm) == nullptr) return PackTime({});
  return PackTime({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                   tm.tm_sec, 0});
}

void DosFileSystem::write_to_stderr(std::string_view line) {
  // The precision bounds the output because a string_view need not end in a NUL.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

DosFileSystem::DosFileSystem(const HostEnv& env, ErrorSink error_line)
    : error_line_(std::move(error_line)) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string name = std::string(host_settings::kDrivePrefix) + letter;
    const auto value = env.get(name);
    if (!value) continue;
    const auto index = static_cast<std::size_t>(letter - 'A');
    if (value->empty()) {
      // Said once here; using the drive later adds nothing new.
      if (error_line_) error_line_(name + " is empty; drive " + letter + ": stays unmapped");
      noticed_[index] = true;
      continue;
    }
    // "/srv//doors/" is stored as "/srv/doors"; append_name supplies the slash before the next
    // name.
    drives_[index] = normalise_root(*value);
  }
}

std::optional<std::string_view> DosFileSystem::drive_root(char letter) const {
  const char upper = ascii_upper(letter);
  if (upper < 'A' || upper > 'Z') return std::nullopt;
  const auto& root = drives_[static_cast<std::size_t>(upper - 'A')];
  if (!root) return std::nullopt;
  return std::string_view(*root);
}

void DosFileSystem::notice_unmapped(char upper) {
  bool& noticed = noticed_[static_cast<std::size_t>(upper - 'A')];
  if (noticed) return;
  // Set even without a sink, and before the call, so each letter gets at most one attempt.
  noticed = true;
  if (error_line_)
    error_line_(std::string("DOS drive ") + upper + ": has no mapping; set " +
                std::string(host_settings::kDrivePrefix) + upper +
                " to the host directory it stands for");
}

DosFileSystem::HostPath DosFileSystem::resolve(std::string_view dos_path) {
  // DOS takes a name up to its NUL; so does the host, which would otherwise
  // cut a name such as "..\0" back to "..", outside the drive.
  dos_path = dos_path.substr(0, dos_path.find('\0'));
  std::string base;
  std::vector<std::string_view> names;
  const char first_upper = dos_path.empty() ? '\0' : ascii_upper(dos_path[0]);
  if (dos_path.size() >= 2 && dos_path[1] == ':' && first_upper >= 'A' && first_upper <= 'Z') {
    const auto root = drive_root(first_upper);
    if (!root) {
      notice_unmapped(first_upper);
      return {dos::kPathNotFound, {}};
    }
    base = std::string(*root);
    // "C:NAME" (the drive's current directory under DOS) counts from the
    // drive's root: the host keeps no current directory per drive.
    for (std::string_view name : split_names(dos_path.substr(2))) {
      if (name == ".") continue;
      if (name == "..") {
        // "C:\A\..\..\B" ends as B alone: the first ".." drops A and the second finds nothing to
        // drop. This works on the text, before the host sees the path.
        if (!names.empty()) names.pop_back();  // DOS stops at the root
        continue;
      }
      names.push_back(name);
    }
  } else {
    // Without a drive letter, "." and ".." stay in the path and the host interprets them.
    if (!dos_path.empty() && is_separator(dos_path[0])) base.push_back('/');
    names = split_names(dos_path);
  }

  std::string path = base;
  for (std::string_view name : names) append_name(path, name);
  struct stat st {};
  // With no names the path is just the base, which is empty for an empty DOS path; FindFirst and
  // open_host test for that themselves.
  if (names.empty() || ::stat(path.c_str(), &st) == 0) return {dos::kOk, path};

  // Not as spelled: walk it name by name, matching letter case where needed.
  path = base;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i];
    std::string next = path;
    append_name(next, name);
    // Only a name that does not exist is searched for; after another error, such as a denied
    // directory, the spelling stays.
    if (name != "." && name != ".." && ::stat(next.c_str(), &st) != 0 && errno == ENOENT) {
      if (auto match = find_ignoring_case(path, name)) {
        // The corrected name becomes part of the directory searched next: for GAME\DATA.TXT,
        // "game" is found first and DATA.TXT is then looked up inside it.
        next = path;
        append_name(next, *match);
      }
    }
    path = std::move(next);
    // Names before the last must be directories, while the last may be missing so that a new file
    // can be created. The returned path stops at the failing name, from which open_host derives
    // its reason.
    if (i + 1 < names.size() && !is_directory(path)) return {dos::kPathNotFound, path};
  }
  return {dos::kOk, path};
}

std::uint16_t DosFileSystem::FindFirst(std::string_view dos_path, std::uint8_t attr_mask,
                                       DirEntry& found) {
  const HostPath host = resolve(dos_path);
  if (host.error != dos::kOk) return host.error;
  struct stat st {};
  if (host.path.empty() || ::stat(host.path.c_str(), &st) != 0) return dos::kNoMoreFiles;
  const auto slash = host.path.find_last_of('/');
  const std::string_view name =
      slash == std::string::npos ? std::string_view(host.path)
                                 : std::string_view(host.path).substr(slash + 1);
  const std::uint8_t a = host_attributes(st, name);
  const std::uint8_t special = attr::kHidden | attr::kSystem | attr::kDirectory;
  // Fails if the entry has a special bit that the mask lacks. A directory (10h) searched with mask
  // 20h is skipped, and with 3Fh it is found. Read-only and archive are not among the special
  // bits, so they never exclude a file.
  if ((a & special & ~attr_mask) != 0) return dos::kNoMoreFiles;
  found.attr = a;
  found.time = pack_host_time(st.st_mtime);
  found.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
  found.name = support::ShortString(name);
  return dos::kOk;
}

bool DosFileSystem::FileExists(std::string_view dos_path) {
  DirEntry entry;
  return FindFirst(dos_path, attr::kArchive, entry) == dos::kOk;
}

// Hands `error` back so that a caller can record the failure and return it in one statement. Each
// call replaces the failure recorded before.
std::uint16_t DosFileSystem::fail(std::string_view dos_path, std::uint16_t error,
                                  std::string host_path, std::string reason) {
  last_failure_ = FileFailure{error, std::string(dos_path), std::move(host_path), std::move(reason)};
  return error;
}

bool DosFileSystem::explain_failure(std::string_view text) {
  if (!last_failure_ || last_failure_->dos_path.empty()) return false;
  const FileFailure& f = *last_failure_;
  // The path ends the text or is followed by the closing "]" of a message.
  const std::size_t at = text.rfind(f.dos_path);
  if (at == std::string_view::npos) return false;
  const std::size_t after = at + f.dos_path.size();
  // Keeps a recorded "C:\X" from matching a text that ends in "C:\XY", where a "Y" follows.
  if (after != text.size() && text[after] != ']' && text[after] != ' ') return false;
  std::string line = f.dos_path;
  if (!f.host_path.empty()) line += " is " + f.host_path;
  line += ": " + f.reason;
  error_line_(line);
  last_failure_.reset();  // said once
  return true;
}

void DosFileSystem::explain_not_found(std::string_view dos_path) {
  int fd = -1;
  // The open is only a probe. If it fails, it has recorded the failure under this same path, which
  // explain_failure then matches; if it succeeds, the file exists and its descriptor is closed
  // again.
  if (open_host(dos_path, OpenIntent::Read, fd) != dos::kOk) {
    explain_failure(dos_path);
    return;
  }
  ::close(fd);
  error_line_(std::string(dos_path) + " is " + resolve(dos_path).path +
              ": there, but hidden (a name starting with \".\") or no regular file");
}

std::uint16_t DosFileSystem::open_host(std::string_view dos_path, OpenIntent intent, int& fd) {
  fd = -1;
  const HostPath host = resolve(dos_path);
  if (host.error != dos::kOk) {
    const char letter = dos_path.size() >= 2 && dos_path[1] == ':' ? ascii_upper(dos_path[0]) : 0;
    if (host.path.empty() && letter >= 'A' && letter <= 'Z' && !drive_root(letter)) {
      return fail(dos_path, host.error, {},
                  std::string("drive ") + letter + ": is not mapped (" +
                      std::string(host_settings::kDrivePrefix) + letter + " is unset)");
    }
    // The path stops at the directory that is missing, or is no directory.
    struct stat dir {};
    // resolve gives one error number for both cases, so the host is asked again whether the name
    // is missing or is something other than a directory.
    const bool exists = !host.path.empty() && ::stat(host.path.c_str(), &dir) == 0;
    return fail(dos_path, host.error, host.path, std::strerror(exists ? ENOTDIR : ENOENT));
  }
  if (host.path.empty()) return fail(dos_path, dos::kFileNotFound, {}, "no file name");

  struct stat st {};
  if (::stat(host.path.c_str(), &st) == 0) {
    // Checked before the open because the host lets a directory be opened for reading.
    if (S_ISDIR(st.st_mode)) return fail(dos_path, dos::kAccessDenied, host.path, std::strerror(EISDIR));
    // The DOS read-only attribute: root's permission to write anyway does not count.
    if (intent != OpenIntent::Read && S_ISREG(st.st_mode) &&
        (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
      return fail(dos_path, dos::kAccessDenied, host.path,
                  "read-only (the file has no write permission bit)");
  }

  // Non-blocking only for the open itself: a FIFO without a writer must not hang it.
  int flags = O_CLOEXEC | O_NONBLOCK;
  // Only Create carries O_CREAT; the other intents fail when the file does not exist.
  switch (intent) {
    case OpenIntent::Read: flags |= O_RDONLY; break;
    case OpenIntent::Write: flags |= O_WRONLY; break;
    case OpenIntent::ReadWrite: flags |= O_RDWR; break;
    case OpenIntent::Append: flags |= O_WRONLY | O_APPEND; break;
    case OpenIntent::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  int opened = -1;
  // A signal can interrupt the open before it completes, in which case it is tried again.
  do {
    opened = ::open(host.path.c_str(), flags, 0666);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) {
    // Saved at once, because later calls may change errno and both the error number and the text
    // need the same value.
    const int err = errno;
    return fail(dos_path, dos_error_from_errno(err, IoStep::Open), host.path, std::strerror(err));
  }
  const int fl = ::fcntl(opened, F_GETFL);
  // Later reads and writes on the descriptor are then to wait for data or room as usual, instead
  // of failing with EAGAIN.
  if (fl >= 0) ::fcntl(opened, F_SETFL, fl & ~O_NONBLOCK);
  fd = opened;
  if (last_failure_ && last_failure_->dos_path == dos_path) last_failure_.reset();
  return dos::kOk;
}

}  // namespace platform
