/*
 * Checks how DOS paths become host files, what an attribute search finds, how a time is packed,
 * and how a failed open is put into words. The fixture builds a small tree under a temporary
 * directory and points drive letters at it through a HostEnv map, which DosFileSystem reads in its
 * constructor. The lines that DosFileSystem reports land in one vector, so a test that counts them
 * must allow for the line from construction or clear the vector first. Several cases hold two
 * names that differ only in case, so the host's file system must tell them apart.
 */
#include "platform/dos/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "common/temp_files.h"
#include "platform/dos/errors.h"
#include "platform/dos/text_file.h"

namespace {

using platform::DosFileSystem;
namespace dos = platform::dos;
namespace attr = platform::attr;

// Takes its argument by value, so the caller's path keeps its slashes.
std::string backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Drive C: is <tmp>/c (given with backslashes and a trailing separator, as a
// sysop might write it); D: is <tmp>/d. Nothing else is mapped.
class DosPaths : public ::testing::Test {
 protected:
  // The empty setting for G: makes fs_ report a line while it is being built, so the lambda
  // already runs during this constructor. The directories c and d are made only in the body, after
  // the drive settings have been read.
  DosPaths()
      : env_({{"DOORKIT_DRIVE_C", backslashed(tmp_.path()) + "\\c\\"},
              {"DOORKIT_DRIVE_D", tmp_.at("d")},
              {"DOORKIT_DRIVE_G", ""},
              {"DOORKIT_DRIVE_e", "/lowercase/letters/are/no/drive"}}),
        fs_(env_, [this](std::string_view line) { notices_.emplace_back(line); }) {
    tmp_.make_dir("c/BBS/DATA");
    tmp_.make_dir("d/Gen");
    tmp_.write("c/BBS/CONFIG.1", "config");
    tmp_.write("c/BBS/DATA/users.dat", "users");
    tmp_.write("d/Gen/Welcome.Ans", "hi");
  }

  // The order of these members matters: env_ is built from the path of tmp_, and fs_ is built from
  // env_ and writes into notices_ at once. Moving notices_ below fs_ would append to a vector that
  // is not yet constructed.
  test_common::TempDir tmp_;
  platform::HostEnv env_;
  std::vector<std::string> notices_;
  DosFileSystem fs_;
};

TEST_F(DosPaths, MapsDrivesSeparatorsAndLetterCase) {
  struct Case {
    std::string dos;
    std::string host;
  };
  const std::string c = tmp_.at("c");
  // The two strings with a NUL give their length, since a plain literal would end at the NUL and
  // the case would test nothing. C:\BBS\CONFIG.1 is 15 characters, the NUL is the 16th and \..\..
  // adds six, which makes 22.
  const std::vector<Case> cases = {
      {"C:\\BBS\\CONFIG.1", c + "/BBS/CONFIG.1"},
      {"c:\\bbs\\config.1", c + "/BBS/CONFIG.1"},           // matched name by name
      {"C:\\BBS\\\\\\CONFIG.1", c + "/BBS/CONFIG.1"},       // empty names collapse
      {"C:\\BBS\\" "\\CONFIG.1", c + "/BBS/CONFIG.1"},      // directory + "\" + name
      {"C:\\BBS\\DATA\\USERS.DAT", c + "/BBS/DATA/users.dat"},
      {"C:/BBS/DATA/Users.Dat", c + "/BBS/DATA/users.dat"},
      {"C:\\..\\..\\BBS\\.\\CONFIG.1", c + "/BBS/CONFIG.1"},  // ".." stops at the drive's root
      // A DOS path ends at its first NUL, as DOS reads an ASCIIZ name: ".." plus
      // a NUL must not become a name that the host cuts back to "..".
      {std::string("C:\\..\0", 6), c},
      {std::string("C:\\BBS\\CONFIG.1\0\\..\\..", 22), c + "/BBS/CONFIG.1"},
      {"C:BBS\\CONFIG.1", c + "/BBS/CONFIG.1"},
      {"C:", c},
      {"D:\\GEN\\WELCOME.ANS", tmp_.at("d/Gen/Welcome.Ans")},
      {"C:\\BBS\\NEW.TXT", c + "/BBS/NEW.TXT"},              // no such file: as spelled
      {tmp_.at("c") + "\\BBS\\config.1", c + "/BBS/CONFIG.1"},  // host path, "\" inside
      {"\\" + backslashed(tmp_.path()).substr(1) + "\\C\\BBS\\CONFIG.1", c + "/BBS/CONFIG.1"},
  };
  for (const Case& k : cases) {
    const auto r = fs_.resolve(k.dos);
    // A last name that does not exist still resolves without error, as NEW.TXT shows; only a
    // missing directory or drive fails here.
    EXPECT_EQ(r.error, dos::kOk) << k.dos;
    EXPECT_EQ(r.path, k.host) << k.dos;
  }
  // Checked after all lookups, so it also proves that none of them reported anything. The setting
  // for a lowercase e passes without a line.
  EXPECT_TRUE(notices_.size() == 1 && notices_[0].find("DOORKIT_DRIVE_G") != std::string::npos)
      << "only the empty setting is reported at start";
}

TEST_F(DosPaths, MissingDirectoryIsPathNotFoundMissingFileIsFileNotFound) {
  platform::TextFile f(fs_);
  // A missing directory is already an error in resolve. A missing last name is not, so
  // kFileNotFound below comes from the open itself.
  EXPECT_EQ(fs_.resolve("C:\\NOPE\\CONFIG.1").error, dos::kPathNotFound);
  EXPECT_EQ(f.Reset("C:\\NOPE\\CONFIG.1"), dos::kPathNotFound);
  EXPECT_EQ(f.Reset("C:\\BBS\\CONFIG.1\\X"), dos::kPathNotFound);  // a file is no directory
  EXPECT_EQ(f.Reset("C:\\BBS\\CONFIG.2"), dos::kFileNotFound);
  EXPECT_EQ(f.Rewrite("C:\\NOPE\\NEW.TXT"), dos::kPathNotFound);
  EXPECT_EQ(f.Reset(""), dos::kFileNotFound);
  // The failed Rewrite must not have created the directory on its way.
  EXPECT_FALSE(tmp_.exists("c/NOPE"));
}

TEST_F(DosPaths, UnmappedDriveIsPathNotFoundAndNamesItsVariableOnce) {
  // Drops the line about G: from construction, so the counts below start at zero.
  notices_.clear();
  platform::TextFile f(fs_);
  EXPECT_EQ(f.Reset("E:\\BBS\\CONFIG.1"), dos::kPathNotFound);
  // The small e means the same drive as E:, so this and the FileExists call add no second line.
  // The variable ending in a lowercase e must not serve as its mapping either.
  EXPECT_EQ(f.Rewrite("e:\\OTHER.TXT"), dos::kPathNotFound);
  EXPECT_FALSE(fs_.FileExists("E:\\BBS\\CONFIG.1"));
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_NE(notices_[0].find("DOORKIT_DRIVE_E"), std::string::npos) << notices_[0];
  // The limit is one line for each drive, not one in all: F: brings the count to 2.
  EXPECT_EQ(f.Reset("F:\\X"), dos::kPathNotFound);
  ASSERT_EQ(notices_.size(), 2u);
  EXPECT_NE(notices_[1].find("DOORKIT_DRIVE_F"), std::string::npos);
  // The empty setting was reported when the drives were read; no second line.
  EXPECT_EQ(f.Reset("G:\\X"), dos::kPathNotFound);
  EXPECT_EQ(notices_.size(), 2u);
}

TEST_F(DosPaths, NewFilesTakeTheDoorsSpellingExistingOnesKeepTheirs) {
  platform::TextFile f(fs_);
  // Directories that exist keep their own spelling while the new last name is taken as given, so
  // bbs\Data\OrvCap.1 ends up as BBS/DATA/OrvCap.1.
  ASSERT_EQ(f.Rewrite("c:\\bbs\\Data\\OrvCap.1"), dos::kOk);
  ASSERT_EQ(f.WriteLn("x"), dos::kOk);
  ASSERT_EQ(f.Close(), dos::kOk);
  EXPECT_EQ(tmp_.read("c/BBS/DATA/OrvCap.1"), "x\r\n");

  ASSERT_EQ(f.Rewrite("C:\\BBS\\DATA\\USERS.DAT"), dos::kOk);  // empties users.dat
  ASSERT_EQ(f.Close(), dos::kOk);
  EXPECT_EQ(tmp_.read("c/BBS/DATA/users.dat"), "");
  // A second file beside users.dat would mean that Rewrite created the name as typed instead of
  // looking for a match first.
  EXPECT_FALSE(tmp_.exists("c/BBS/DATA/USERS.DAT"));
}

TEST_F(DosPaths, AnExactNameWinsOverOnesThatDifferInCase) {
  // The fixture already has CONFIG.1, so from here on two files match the same DOS name.
  tmp_.write("c/BBS/config.1", "lower");
  EXPECT_EQ(fs_.resolve("C:\\BBS\\CONFIG.1").path, tmp_.at("c/BBS/CONFIG.1"));
  EXPECT_EQ(fs_.resolve("C:\\BBS\\config.1").path, tmp_.at("c/BBS/config.1"));
  // Neither spelled so: the choice does not depend on the directory's order.
  EXPECT_EQ(fs_.resolve("C:\\BBS\\Config.1").path, tmp_.at("c/BBS/CONFIG.1"));
}

TEST_F(DosPaths, RelativePathsStartInTheCurrentDirectory) {
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  // The current directory belongs to the whole process. The results are therefore kept in
  // variables and checked only after the old directory is back, so a wrong result cannot leave
  // later tests inside this temporary tree.
  ASSERT_EQ(::chdir(tmp_.at("c/BBS/DATA").c_str()), 0);
  platform::TextFile f(fs_);
  const auto plain = f.Reset("USERS.DAT");
  // The ".." steps from DATA up to BBS, where config.1 matches CONFIG.1.
  const auto up = f.Reset("..\\config.1");
  f.Close();
  ASSERT_EQ(::chdir(saved), 0);
  EXPECT_EQ(plain, dos::kOk);
  EXPECT_EQ(up, dos::kOk);
}

TEST_F(DosPaths, SearchCountsFilesButHiddenSystemAndDirectoriesOnlyOnRequest) {
  tmp_.write("c/BBS/.hidden", "");
  tmp_.write("c/BBS/READONLY.TXT", "");
  ASSERT_EQ(::chmod(tmp_.at("c/BBS/READONLY.TXT").c_str(), 0444), 0);
  // A FIFO is neither a regular file nor a directory; the search shows it as a system file, and
  // only to a mask that asks for those.
  ASSERT_EQ(::mkfifo(tmp_.at("c/BBS/PIPE").c_str(), 0644), 0);

  struct Case {
    const char* dos;
    // The mask adds kinds of entry to the search and does not filter plain files: CONFIG.1 is
    // found with mask 0 as well as with the archive bit.
    std::uint8_t mask;
    std::uint16_t error;
    std::uint8_t attr;
    bool file_exists;  // FileExists: a search with the archive mask
  };
  // clang-format off
  const Case cases[] = {
      {"C:\\BBS\\CONFIG.1",     attr::kArchive,                 dos::kOk,           attr::kArchive,                  true},
      {"C:\\BBS\\CONFIG.1",     0,                              dos::kOk,           attr::kArchive,                  true},
      {"C:\\BBS\\READONLY.TXT", attr::kArchive,                 dos::kOk,           attr::kArchive | attr::kReadOnly, true},
      {"C:\\BBS\\DATA",         attr::kArchive,                 dos::kNoMoreFiles,  0,                               false},
      {"C:\\BBS\\DATA",         attr::kDirectory,               dos::kOk,           attr::kDirectory,                false},
      {"C:\\BBS\\.HIDDEN",      attr::kArchive,                 dos::kNoMoreFiles,  0,                               false},
      {"C:\\BBS\\.hidden",      attr::kArchive | attr::kHidden, dos::kOk,           attr::kArchive | attr::kHidden,  false},
      {"C:\\BBS\\PIPE",         attr::kArchive,                 dos::kNoMoreFiles,  0,                               false},
      {"C:\\BBS\\PIPE",         attr::kSystem,                  dos::kOk,           attr::kSystem,                   false},
      {"C:\\BBS\\MISSING",      attr::kAnyFile,                 dos::kNoMoreFiles,  0,                               false},
      {"C:\\MISSING\\X",        attr::kAnyFile,                 dos::kPathNotFound, 0,                               false},
  };
  // clang-format on
  for (const Case& k : cases) {
    platform::DirEntry found;
    EXPECT_EQ(fs_.FindFirst(k.dos, k.mask, found), k.error) << k.dos << " mask " << int(k.mask);
    // The attribute is compared only after a hit; the cases that fail carry 0 as a filler.
    if (k.error == dos::kOk) {
      EXPECT_EQ(found.attr, k.attr) << k.dos;
    }
    EXPECT_EQ(fs_.FileExists(k.dos), k.file_exists) << k.dos;
  }
}

TEST_F(DosPaths, SearchGivesSizeNameAndTheLocalTimeStamp) {
  std::tm local{};
  // In std::tm years count from 1900 and months from 0, so these fields mean 3 February 2001,
  // 04:05:07.
  local.tm_year = 2001 - 1900;
  local.tm_mon = 1;
  local.tm_mday = 3;
  local.tm_hour = 4;
  local.tm_min = 5;
  local.tm_sec = 7;
  // A negative value lets mktime work out whether summer time applies, so the stamp is right in
  // whatever zone the test runs.
  local.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, tmp_.at("c/BBS/CONFIG.1").c_str(), times, 0), 0);

  platform::DirEntry found;
  ASSERT_EQ(fs_.FindFirst("c:\\bbs\\config.1", attr::kArchive, found), dos::kOk);
  // The year counts from 1980, so 2001 gives 21. Seconds are stored halved, and 7 becomes 3.
  EXPECT_EQ(found.time, (21u << 25) | (2u << 21) | (3u << 16) | (4u << 11) | (5u << 5) | 3u);
  EXPECT_EQ(found.size, 6u);
  // The search was typed in lower case, but the entry does not echo that spelling.
  EXPECT_EQ(found.name.view(), "CONFIG.1");
}

// The year has seven bits above bit 25, so 1980 + 127 = 2107 is the last one. A later time becomes
// the final moment of 2107, with seconds 59 / 2 = 29. The first moment, 1 January 1980, is (1 <<
// 21) | (1 << 16) = 0x00210000.
TEST(DosTime, PacksFieldsAndClampsToWhatDosCanHold) {
  struct Case {
    support::DateTime t;
    std::uint32_t packed;
  };
  // clang-format off
  const Case cases[] = {
      {{1980, 1, 1, 0, 0, 0, 0},     0x00210000u},
      {{2026, 12, 22, 23, 59, 59, 0}, (46u << 25) | (12u << 21) | (22u << 16) | (23u << 11) | (59u << 5) | 29u},
      {{1970, 6, 1, 12, 0, 0, 0},    0x00210000u},  // before 1980: its first moment
      {{2200, 1, 1, 0, 0, 0, 0},     (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u},
  };
  // clang-format on
  for (const Case& k : cases) EXPECT_EQ(platform::PackTime(k.t), k.packed) << k.t.year;
}

}  // namespace

namespace {

TEST_F(DosPaths, AFailedOpenIsExplainedOnceWithTheHostFileAndReason) {
  // A directory under a file's name makes the open for reading and writing fail with "Is a
  // directory".
  tmp_.make_dir("c/BBS/USERS.DAT");
  tmp_.write("c/BBS/LOCKED", "x");
  ASSERT_EQ(::chmod(tmp_.at("c/BBS/LOCKED").c_str(), 0444), 0);
  const std::string c = tmp_.at("c");
  struct Case {
    const char* dos;
    platform::OpenIntent intent;
    // The host path in the line is the part that failed, not always the whole name: for
    // C:\NOPE\X.DAT it is the directory NOPE.
    std::string line;
  };
  const Case cases[] = {
      {"C:\\BBS\\NONE.DAT", platform::OpenIntent::Read,
       "C:\\BBS\\NONE.DAT is " + c + "/BBS/NONE.DAT: No such file or directory"},
      {"C:\\BBS\\USERS.DAT", platform::OpenIntent::ReadWrite,
       "C:\\BBS\\USERS.DAT is " + c + "/BBS/USERS.DAT: Is a directory"},
      {"C:\\BBS\\LOCKED", platform::OpenIntent::Write,
       "C:\\BBS\\LOCKED is " + c + "/BBS/LOCKED: read-only (the file has no write permission bit)"},
      {"C:\\NOPE\\X.DAT", platform::OpenIntent::Read,
       "C:\\NOPE\\X.DAT is " + c + "/NOPE: No such file or directory"},
      {"C:\\BBS\\CONFIG.1\\X", platform::OpenIntent::Read,
       "C:\\BBS\\CONFIG.1\\X is " + c + "/BBS/CONFIG.1: Not a directory"},
      {"F:\\X.DAT", platform::OpenIntent::Read,
       "F:\\X.DAT: drive F: is not mapped (DOORKIT_DRIVE_F is unset)"},
  };
  for (const Case& k : cases) {
    int fd = -1;
    EXPECT_NE(fs_.open_host(k.dos, k.intent, fd), dos::kOk) << k.dos;
    // The open may have reported a line of its own, as for the unmapped drive F:, and only the
    // explanation is to be counted.
    notices_.clear();
    // A text that names another file must leave the stored failure in place, or the next call
    // would have nothing to explain.
    EXPECT_FALSE(fs_.explain_failure("opening C:\\OTHER")) << "another file's message";
    EXPECT_TRUE(fs_.explain_failure(std::string("opening ") + k.dos)) << k.dos;
    EXPECT_FALSE(fs_.explain_failure(k.dos)) << "said once";
    ASSERT_EQ(notices_.size(), 1u) << k.dos;
    EXPECT_EQ(notices_[0], k.line);
  }
}

TEST_F(DosPaths, AnOpenThatWorksForgetsItsEarlierFailure) {
  int fd = -1;
  ASSERT_NE(fs_.open_host("C:\\BBS\\NEW.DAT", platform::OpenIntent::Read, fd), dos::kOk);
  // Success on the same path drops the failure stored just above, so the later call finds nothing
  // to say.
  ASSERT_EQ(fs_.open_host("C:\\BBS\\NEW.DAT", platform::OpenIntent::Create, fd), dos::kOk);
  ::close(fd);
  EXPECT_FALSE(fs_.explain_failure("C:\\BBS\\NEW.DAT"));
  // A prefix of a longer name is not the name.
  ASSERT_NE(fs_.open_host("C:\\BBS\\NEW", platform::OpenIntent::Read, fd), dos::kOk);
  // The stored name C:\BBS\NEW does occur in this text, but it goes on with ".DAT" and so is no
  // match. The bracket in the next text ends the name, and that call also shows that the failure
  // was still stored.
  EXPECT_FALSE(fs_.explain_failure("C:\\BBS\\NEW.DAT"));
  EXPECT_TRUE(fs_.explain_failure("[C:\\BBS\\NEW]"));
}

}  // namespace
