// The DOS side of the door's files on a POSIX host: DOS paths mapped onto
// host directories (DOORKIT_DRIVE_<L>), the runtime's file mode byte, and the
// directory search behind FileExists. Text and record files (text_file.h,
// record_file.h) open through one DosFileSystem, which the whole door shares.
//
// Mapping rules: "\" and "/" both separate names, empty names collapse; a
// path that starts with "/" is a host path, one that starts with "\" is
// rooted at the host's "/", one without drive or root is relative to the
// current directory. "." and ".." of a drive path stay within the drive, as
// under DOS. A name that does not exist as spelled is matched without regard
// to (ASCII) letter case in its directory; a name that matches nothing stays
// as spelled, so new files get the door's spelling.
//
// Host attributes: a regular file is an archive file, read-only when no write
// permission bit is set; a name beginning with "." is hidden; anything that
// is neither a regular file nor a directory (device, FIFO, socket) is a
// system file. Volume labels do not exist.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/host_env.h"
#include "support/clock.h"
#include "support/short_string.h"

namespace platform {

namespace attr {
// clang-format off
inline constexpr std::uint8_t kReadOnly    = 0x01;
inline constexpr std::uint8_t kHidden      = 0x02;
inline constexpr std::uint8_t kSystem      = 0x04;
inline constexpr std::uint8_t kVolumeLabel = 0x08;
inline constexpr std::uint8_t kDirectory   = 0x10;
inline constexpr std::uint8_t kArchive     = 0x20;
inline constexpr std::uint8_t kAnyFile     = 0x3F;
// clang-format on
}  // namespace attr

// The file mode byte: access in bits 0-2, sharing in bits 4-6 (INT 21h/3Dh).
enum class FileAccess : std::uint8_t { ReadOnly = 0, WriteOnly = 1, ReadWrite = 2 };
enum class FileSharing : std::uint8_t {
  Compatibility = 0,
  DenyAll = 1,
  DenyWrite = 2,
  DenyRead = 3,
  DenyNone = 4,
};
// clang-format off
inline constexpr std::uint8_t kFileModeDefault        = 0x02;  // read/write, compatibility
inline constexpr std::uint8_t kFileModeShareDenyNone  = 0x42;  // read/write, deny none
// clang-format on
// An access code other than 0..2 in the mode byte.
inline constexpr std::uint16_t kInvalidFileAccess = 12;

// One directory search result.
struct DirEntry {
  std::uint8_t attr = 0;
  std::uint32_t time = 0;  // packed DOS date and time of the last change
  std::uint32_t size = 0;  // bytes; larger files show 0FFFFFFFFh
  support::ShortString name;  // the name as it is on the host
};

// (year-1980)<<25 | month<<21 | day<<16 | hour<<11 | minute<<5 | second/2.
// Moments outside what DOS can hold (1980 to 2107) are clamped to its ends.
std::uint32_t PackTime(const support::DateTime& t);
// The packed stamp of a host time, in the host's local time.
std::uint32_t pack_host_time(std::time_t t);

// How a host file is to be opened.
enum class OpenIntent : std::uint8_t {
  Read,       // existing file, read only
  Write,      // existing file, write only
  ReadWrite,  // existing file
  Append,     // existing file, writes go to its end
  Create,     // created or truncated, read/write
};

class DosFileSystem {
 public:
  using ErrorSink = std::function<void(std::string_view line)>;
  static void write_to_stderr(std::string_view line);

  // Reads the DOORKIT_DRIVE_<L> settings of `env` once; notices go to `error_line`.
  explicit DosFileSystem(const HostEnv& env, ErrorSink error_line = write_to_stderr);
  DosFileSystem(const DosFileSystem&) = delete;
  DosFileSystem& operator=(const DosFileSystem&) = delete;

  struct HostPath {
    std::uint16_t error = 0;  // 3: the drive has no mapping, or a directory is missing
    std::string path;         // the host file the DOS path stands for
  };
  // The host path of a DOS path. The first use of an unmapped drive letter
  // names its variable on the error sink, once per letter.
  HostPath resolve(std::string_view dos_path);
  // The host directory of drive `letter` (either case); nullopt when unmapped.
  std::optional<std::string_view> drive_root(char letter) const;

  // The mode byte that record files are opened in (default 2, read/write).
  std::uint8_t file_mode() const { return file_mode_; }
  void set_file_mode(std::uint8_t mode) { file_mode_ = mode; }
  // Meaningful for access codes 0 to 2; RecordFile::Reset refuses others.
  FileAccess file_access() const { return static_cast<FileAccess>(file_mode_ & 0x07); }
  // Noted only: the host has no sharing; every file can be opened by others.
  FileSharing file_sharing() const { return static_cast<FileSharing>((file_mode_ >> 4) & 0x07); }

  // Searches for the file `dos_path` names (no wildcards). Normal, read-only
  // and archive files always count; hidden, system and directory entries only
  // when `attr_mask` has their bit. 0, 3 (path not found) or 18 (no such file).
  std::uint16_t FindFirst(std::string_view dos_path, std::uint8_t attr_mask, DirEntry& found);
  // A search with the archive mask finds the name.
  bool FileExists(std::string_view dos_path);

  // Opens the file for `intent`: 0 and `fd` set (close-on-exec), or a DOS
  // error: 2, 3, 4, 5 (also a directory, and a file without any write
  // permission bit opened for writing, whoever the door runs as).
  std::uint16_t open_host(std::string_view dos_path, OpenIntent intent, int& fd);

  // The last open that failed, with what the host said; a later successful
  // open of the same DOS path forgets it.
  struct FileFailure {
    std::uint16_t error = 0;
    std::string dos_path;   // as the door named it
    std::string host_path;  // empty when the drive has no mapping
    std::string reason;     // the host's ("Permission denied", "Is a directory")
  };
  const std::optional<FileFailure>& last_failure() const { return last_failure_; }
  // A DOS message names only the DOS path: when the last failed open was of
  // the path `text` names (the path itself, or a text such as "opening
  // C:\X"), one more line on the error sink names the host file and the
  // host's reason. False when nothing was said.
  bool explain_failure(std::string_view text);
  // For a file a search did not find: the same line, from an attempt to open
  // it for reading (a name the search skips, a hidden or system file, is
  // said so too).
  void explain_not_found(std::string_view dos_path);

 private:
  void notice_unmapped(char upper);

  std::array<std::optional<std::string>, 26> drives_{};
  std::array<bool, 26> noticed_{};
  std::uint16_t fail(std::string_view dos_path, std::uint16_t error, std::string host_path,
                     std::string reason);
  ErrorSink error_line_;
  std::uint8_t file_mode_ = kFileModeDefault;
  std::optional<FileFailure> last_failure_;
};

}  // namespace platform
