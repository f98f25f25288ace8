/*
 * Checks that replacing a file's whole contents either succeeds completely or leaves the directory
 * as it was. Each case sets up an old file or none, may lower the process's file-size limit to
 * make the write fail, calls replace_whole_file once, and then compares contents, number of
 * entries, inode and mode. The table drives one test; a second covers paths that lead nowhere.
 */
#include "platform/dos/whole_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "common/temp_files.h"
#include "platform/dos/errors.h"

namespace {

namespace dos = platform::dos;

// The process's file-size limit for one case, SIGXFSZ ignored meanwhile (as
// the door ignores it); both put back afterwards.
class FileSizeLimit {
 public:
  // Without a value the limit stays as it is, but the signal is ignored all the same. The default
  // action of SIGXFSZ ends the process; ignored, the write fails with an error that can be
  // returned.
  explicit FileSizeLimit(std::optional<rlim_t> bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    if (bytes) {
      rlimit limit = saved_;
      // Only the soft limit is lowered. An ordinary process may raise it again up to the hard
      // limit, which the destructor relies on.
      limit.rlim_cur = *bytes;
      EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  // A copy would put the old limit back a second time, possibly while another object still needs
  // its own.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = SIG_DFL;
};

std::string record_of(char fill) { return std::string(106, fill); }

// The span only views the string, so the string must outlive it; the tests keep theirs in a named
// variable.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct Case {
  const char* name;
  std::optional<std::string> old;  // the file before; nullopt: none
  const char* host_name;           // its name on the host
  mode_t mode;
  // In bytes, against a record of 106. The 80 lies between a torn file of 50 and the full record,
  // so a write that stopped halfway would show as a file of 80 bytes.
  std::optional<rlim_t> limit;
  std::uint16_t error;
  bool new_contents;  // else the old ones (or still no file)
};

// clang-format off
const Case kCases[] = {
    {"new file",                 std::nullopt,       "NODE.2", 0644, std::nullopt, dos::kOk,            true},
    {"old record",               record_of('o'),     "NODE.2", 0644, std::nullopt, dos::kOk,            true},
    {"longer file is cut",       std::string(300, 'o'), "NODE.2", 0644, std::nullopt, dos::kOk,         true},
    {"torn file is made whole",  std::string(50, 'o'),  "NODE.2", 0644, std::nullopt, dos::kOk,         true},
    {"other letter case",        record_of('o'),     "node.2", 0644, std::nullopt, dos::kOk,            true},
    {"limit just fits",          record_of('o'),     "NODE.2", 0644, 106,          dos::kOk,            true},
    {"read-only stays",          record_of('o'),     "NODE.2", 0444, std::nullopt, dos::kAccessDenied,  false},
    {"limit below the record",   record_of('o'),     "NODE.2", 0644, 50,           dos::kDiskWriteError, false},
    {"limit, torn file stays",   std::string(50, 'o'),  "NODE.2", 0644, 80,        dos::kDiskWriteError, false},
    {"limit, no file appears",   std::nullopt,       "NODE.2", 0644, 50,           dos::kDiskWriteError, false},
};
// clang-format on

TEST(WholeFile, ReplacedInPlaceOrLeftAsItWas) {
  const std::string fresh = record_of('n');
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so the entry count starts from zero.
    test_common::TempDir tmp;
    tmp.make_dir("DATA");
    const std::string host = tmp.at(std::string("DATA/") + c.host_name);
    struct stat before {};
    if (c.old) {
      tmp.write(std::string("DATA/") + c.host_name, *c.old);
      ::chmod(host.c_str(), c.mode);
      ASSERT_EQ(::stat(host.c_str(), &before), 0);
    }
    platform::HostEnv env({{"DOORKIT_DRIVE_C", tmp.path().string()}});
    platform::DosFileSystem fs(env, nullptr);
    {
      // The inner block puts the limit back before the checks, so it cannot cut off anything the
      // test itself writes.
      FileSizeLimit limit(c.limit);
      EXPECT_EQ(platform::replace_whole_file(fs, "C:\\DATA\\NODE.2", bytes_of(fresh)), c.error);
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp.at("DATA")))
      ++entries;
    if (c.new_contents) {
      EXPECT_EQ(test_common::read_file(host), fresh);
    } else if (c.old) {
      EXPECT_EQ(test_common::read_file(host), *c.old);
    }
    // A failed write with no old file must leave 0 entries. For node.2 the count of 1 shows that
    // the file was matched without regard to case and no NODE.2 was added.
    EXPECT_EQ(entries, c.old || c.new_contents ? 1u : 0u) << "no second file, no leftovers";
    if (c.old) {
      struct stat after {};
      ASSERT_EQ(::stat(host.c_str(), &after), 0);
      // An equal inode rules out writing a second file and renaming it over the first.
      EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a replacement";
      EXPECT_EQ(after.st_mode, before.st_mode);
    }
  }
}

TEST(WholeFile, AMissingDirectoryOrDriveIsAPathError) {
  test_common::TempDir tmp;
  platform::HostEnv env({{"DOORKIT_DRIVE_C", tmp.path().string()}});
  platform::DosFileSystem fs(env, nullptr);
  const std::string fresh = record_of('n');
  EXPECT_EQ(platform::replace_whole_file(fs, "C:\\NONE\\NODE.2", bytes_of(fresh)),
            dos::kPathNotFound);
  // Q: has no mapping, and fs was given no function for notices; the call must still return the
  // plain path error.
  EXPECT_EQ(platform::replace_whole_file(fs, "Q:\\NODE.2", bytes_of(fresh)), dos::kPathNotFound);
}

}  // namespace
