#include "platform/dos/whole_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos/errors.h"
#include "platform/dos/io_error.h"

namespace platform {
namespace {

// The process's file-size limit cuts a write that ends past it short: the
// file would hold the first part of the new contents and the rest of the old.
bool within_size_limit(std::size_t end) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  return end <= limit.rlim_cur;
}

// Writes `size` bytes at `offset`; 0 or the errno. `written` counts what went.
int write_at(int fd, const std::uint8_t* data, std::size_t size, off_t offset,
             std::size_t& written) {
  written = 0;
  while (written < size) {
    const ssize_t n = ::pwrite(fd, data + written, size - written,
                               offset + static_cast<off_t>(written));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

int read_at(int fd, std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

std::uint16_t write_error(int err) { return dos_error_from_errno(err, IoStep::Write); }

// Another process created the file meanwhile: it is written in place after all.
constexpr std::uint16_t kCreatedMeanwhile = 0xFFFF;

// A new file shows up by name only once it is complete: written unnamed in
// its directory, then linked in (a link, unlike a rename, never replaces a
// file that appeared meanwhile).
std::uint16_t create_whole(const std::string& path, std::span<const std::uint8_t> contents) {
  std::size_t written = 0;
#ifdef O_TMPFILE
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int unnamed = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (unnamed >= 0) {
    int err = write_at(unnamed, contents.data(), contents.size(), 0, written);
    const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
    const bool linked =
        err == 0 && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (err == 0 && !linked) err = errno;
    ::close(unnamed);
    if (linked) return dos::kOk;
    if (err == EEXIST) return kCreatedMeanwhile;
    if (written < contents.size()) return write_error(err);
    // No /proc to link through: created by name below.
  }
#endif
  const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? kCreatedMeanwhile : dos_error_from_errno(errno, IoStep::Open);
  const int err = write_at(fd, contents.data(), contents.size(), 0, written);
  ::close(fd);
  if (err == 0) return dos::kOk;
  ::unlink(path.c_str());
  return write_error(err);
}

// Overwrites the start of an open file and cuts what is left behind. A write
// that fails half-way puts the old bytes and the old end back.
std::uint16_t overwrite(int fd, std::span<const std::uint8_t> contents) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return write_error(errno);
  std::size_t written = 0;
  if (!S_ISREG(st.st_mode)) {  // a device or FIFO: nothing to keep whole
    const int err = write_at(fd, contents.data(), contents.size(), 0, written);
    return err == 0 ? dos::kOk : write_error(err);
  }
  const auto old_size = static_cast<std::size_t>(st.st_size);
  std::vector<std::uint8_t> old(std::min(old_size, contents.size()));
  if (const int err = read_at(fd, old.data(), old.size()); err != 0)
    return dos_error_from_errno(err, IoStep::Read);

  if (const int err = write_at(fd, contents.data(), contents.size(), 0, written); err != 0) {
    std::size_t put_back = 0;
    write_at(fd, old.data(), std::min(written, old.size()), 0, put_back);
    if (written > old_size) (void)::ftruncate(fd, static_cast<off_t>(old_size));
    return write_error(err);
  }
  if (old_size > contents.size() && ::ftruncate(fd, static_cast<off_t>(contents.size())) != 0)
    return write_error(errno);
  return dos::kOk;
}

}  // namespace

std::uint16_t replace_whole_file(DosFileSystem& fs, std::string_view dos_path,
                                 std::span<const std::uint8_t> contents) {
  if (!within_size_limit(contents.size())) return dos::kDiskWriteError;
  int fd = -1;
  std::uint16_t error = fs.open_host(dos_path, OpenIntent::ReadWrite, fd);
  if (error == dos::kFileNotFound) {
    const DosFileSystem::HostPath host = fs.resolve(dos_path);
    if (host.error != dos::kOk) return host.error;
    error = create_whole(host.path, contents);
    if (error != kCreatedMeanwhile) return error;
    error = fs.open_host(dos_path, OpenIntent::ReadWrite, fd);
  }
  if (error != dos::kOk) return error;
  error = overwrite(fd, contents);
  if (::close(fd) != 0 && error == dos::kOk && errno != EINTR) error = write_error(errno);
  return error;
}

}  // namespace platform
