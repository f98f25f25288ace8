/*
 * Checks files of fixed-size records: scanning, seeking, writing, the size of the read-ahead, the
 * file mode, and the error numbers each step returns. Most tests write a host file of numbered
 * records, open it by its DOS path, and compare each record's number with a running count, so a
 * lost, repeated or shifted record shows at once. The fixture's DosFileSystem holds the file mode
 * that a later Reset goes by. The last two tests need no files: they cover the exception raised
 * for an error number and the mapping from errno values.
 */
#include "platform/dos/record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/temp_files.h"
#include "platform/dos/errors.h"
#include "platform/dos/io_error.h"
#include "platform/core/program_exit.h"

namespace {

namespace dos = platform::dos;
using platform::RecordFile;

constexpr std::size_t kUserSize = 1000;

// Record i: its number in the first four bytes, then a filler byte.
std::string numbered_records(std::uint32_t count, std::size_t size) {
  std::string bytes;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The filler repeats after 26 records, so record 26 is filled with 'a' again; the number in
    // front tells the two apart. The size must be at least 4, or the memcpy would write past the
    // record.
    std::string record(size, static_cast<char>('a' + i % 26));
    std::memcpy(record.data(), &i, sizeof i);
    bytes += record;
  }
  return bytes;
}

std::uint32_t number_of(std::span<const std::uint8_t> record) {
  std::uint32_t n = 0;
  // Copied rather than cast, since a record inside a buffer need not be aligned for a 32-bit read.
  // The span must hold at least four bytes.
  std::memcpy(&n, record.data(), sizeof n);
  return n;
}

class RecordFiles : public ::testing::Test {
 protected:
  // No function for notices is given, as these tests check return values only. The members depend
  // on each other in order: tmp_, then env_, then fs_.
  RecordFiles() : env_({{"DOORKIT_DRIVE_C", tmp_.path().string()}}), fs_(env_, nullptr) {
    tmp_.make_dir("BBS");
  }

  test_common::TempDir tmp_;
  platform::HostEnv env_;
  platform::DosFileSystem fs_;
};

TEST_F(RecordFiles, ScansInPlaceAcrossReadAheadRefills) {
  // 600 records of 1000 bytes: well past one read-ahead buffer.
  tmp_.write("BBS/users.dat", numbered_records(600, kUserSize));
  RecordFile f(fs_);
  ASSERT_EQ(f.Reset("C:\\BBS\\USERS.DAT", kUserSize), dos::kOk);
  std::uint64_t records = 0;
  EXPECT_EQ(f.FileSize(records), dos::kOk);
  EXPECT_EQ(records, 600u);
  std::uint32_t expected = 0;
  while (!f.Eof()) {
    // The span is filled in by next_record and points at memory this test does not own, so each
    // record is checked before the next one is asked for.
    std::span<const std::uint8_t> record;
    ASSERT_EQ(f.next_record(record), dos::kOk);
    ASSERT_EQ(record.size(), kUserSize);
    ASSERT_EQ(number_of(record), expected);
    // The number sits at the front and this byte at the very end, so a record put together wrongly
    // at a refill fails one check or the other.
    EXPECT_EQ(record[kUserSize - 1], 'a' + expected % 26);
    ++expected;
  }
  EXPECT_EQ(expected, 600u);
  // The position counts records, not bytes.
  EXPECT_EQ(f.FilePos(), 600u);
  EXPECT_EQ(f.Close(), dos::kOk);
}

TEST_F(RecordFiles, TheReadAheadIsSizedToTheFile) {
  struct Case {
    const char* name;
    std::uint32_t records;
    std::size_t size;
    // Room for the records in the file and one more, up to a limit: 36 records give 37 * 1000
    // bytes. At the limit the division rounds down, so the buffer holds whole records only.
    std::size_t want_bytes;  // at the open
  };
  const Case cases[] = {
      {"ONE.DAT", 1, 10000, 2 * 10000},  // a CONFIG: its record and one more
      {"NONE.DAT", 0, 350, 350},
      {"SOME.DAT", 36, kUserSize, 37 * kUserSize},
      {"MANY.DAT", 600, kUserSize, RecordFile::kReadAheadBytes / kUserSize * kUserSize},
  };
  for (const Case& c : cases) {
    tmp_.write(std::string("BBS/") + c.name, numbered_records(c.records, c.size));
    RecordFile f(fs_);
    ASSERT_EQ(f.Reset(std::string("C:\\BBS\\") + c.name, c.size), dos::kOk) << c.name;
    EXPECT_EQ(f.read_ahead_bytes(), c.want_bytes) << c.name;
    std::uint32_t read = 0;
    for (std::span<const std::uint8_t> record; !f.Eof(); ++read) {
      ASSERT_EQ(f.next_record(record), dos::kOk) << c.name;
      ASSERT_EQ(number_of(record), read) << c.name;
    }
    EXPECT_EQ(read, c.records) << c.name;
    // Reaching the end of an unchanged file must not make the buffer grow.
    EXPECT_EQ(f.read_ahead_bytes(), c.want_bytes) << c.name << ": a file that stays as it was";
    EXPECT_EQ(f.Close(), dos::kOk);
    EXPECT_EQ(f.read_ahead_bytes(), 0u) << c.name << ": nothing kept after the close";
  }
}

TEST_F(RecordFiles, AFileThatGrowsWhileOpenIsScannedWhole) {
  // The read-ahead is sized to the three records there at the open; another
  // program then writes 700 (the first three unchanged), well past the
  // read-ahead's limit too.
  tmp_.write("BBS/users.dat", numbered_records(3, kUserSize));
  RecordFile f(fs_);
  ASSERT_EQ(f.Reset("C:\\BBS\\USERS.DAT", kUserSize), dos::kOk);
  std::span<const std::uint8_t> record;
  ASSERT_EQ(f.next_record(record), dos::kOk);
  ASSERT_EQ(number_of(record), 0u);
  // The file stays open across this write, so the reader finds the new records only if it asks the
  // host again instead of relying on the length it saw at the open.
  tmp_.write("BBS/users.dat", numbered_records(700, kUserSize));
  // Record 0 was taken before the file grew, so the scan goes on at 1.
  std::uint32_t expected = 1;
  while (!f.Eof()) {
    ASSERT_EQ(f.next_record(record), dos::kOk);
    ASSERT_EQ(number_of(record), expected);
    ASSERT_EQ(record[kUserSize - 1], 'a' + expected % 26);
    ++expected;
  }
  EXPECT_EQ(expected, 700u);
  // The buffer has grown from the size for three records to the full limit, and no further.
  EXPECT_EQ(f.read_ahead_bytes(), RecordFile::kReadAheadBytes / kUserSize * kUserSize);
  // A seek back and a read there, from a refilled read-ahead.
  ASSERT_EQ(f.Seek(2), dos::kOk);
  ASSERT_EQ(f.next_record(record), dos::kOk);
  EXPECT_EQ(number_of(record), 2u);
}

TEST_F(RecordFiles, AShortLastRecordIsReadPastEndOfFile) {
  // Two records of 7 bytes and 3 more make 17 bytes; FileSize counts whole records, 17 / 7 = 2.
  tmp_.write("BBS/USERS.DAT", numbered_records(2, 7) + "abc");
  RecordFile f(fs_);
  ASSERT_EQ(f.Reset("C:\\BBS\\USERS.DAT", 7), dos::kOk);
  std::uint64_t records = 0;
  EXPECT_EQ(f.FileSize(records), dos::kOk);
  EXPECT_EQ(records, 2u);
  std::array<std::uint8_t, 7> record{};
  EXPECT_EQ(f.Read(record), dos::kOk);
  EXPECT_EQ(f.Read(record), dos::kOk);
  EXPECT_EQ(number_of(record), 1u);
  EXPECT_FALSE(f.Eof()) << "three bytes are still there";
  // The failed read still uses up the three bytes, which is why Eof turns true after it. A loop on
  // Eof thus ends even when the last record is torn.
  EXPECT_EQ(f.Read(record), dos::kReadPastEof);
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.Read(record), dos::kReadPastEof);

  tmp_.write("BBS/EMPTY.DAT", "");
  // Reset is called while the file before is still open; the object moves on to the new one
  // without a Close.
  ASSERT_EQ(f.Reset("C:\\BBS\\EMPTY.DAT", 7), dos::kOk);
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.Read(record), dos::kReadPastEof);
}

TEST_F(RecordFiles, WritesSeeksAndReadsAgree) {
  RecordFile f(fs_);
  ASSERT_EQ(f.Rewrite("C:\\BBS\\Node.1", 4), dos::kOk);
  const std::array<std::uint8_t, 4> a{'a', 'a', 'a', 'a'}, b{'b', 'b', 'b', 'b'},
      c{'c', 'c', 'c', 'c'};
  EXPECT_EQ(f.Write(a), dos::kOk);
  EXPECT_EQ(f.Write(b), dos::kOk);
  EXPECT_EQ(f.Write(a), dos::kOk);
  std::array<std::uint8_t, 4> got{};
  EXPECT_EQ(f.Seek(0), dos::kOk);
  EXPECT_EQ(f.Read(got), dos::kOk);  // fills the read-ahead with a, b, a
  // The position is 1 after one read, so c replaces the middle record. The next read must continue
  // at record 2, and the read after Seek(1) must give c; a read-ahead left unchanged would still
  // give b.
  EXPECT_EQ(f.Write(c), dos::kOk);   // over the b it holds
  EXPECT_EQ(f.Read(got), dos::kOk);
  EXPECT_EQ(got, a);
  EXPECT_EQ(f.Seek(1), dos::kOk);
  EXPECT_EQ(f.Read(got), dos::kOk);
  EXPECT_EQ(got, c);
  EXPECT_EQ(f.Close(), dos::kOk);
  // The new file has the spelling given to Rewrite. The second Rewrite spells it in capitals and
  // still finds this one.
  EXPECT_EQ(tmp_.read("BBS/Node.1"), "aaaaccccaaaa");

  ASSERT_EQ(f.Rewrite("C:\\BBS\\NODE.1", 4), dos::kOk);  // the same file, emptied
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.Close(), dos::kOk);
  EXPECT_EQ(tmp_.read("BBS/Node.1"), "");
}

TEST_F(RecordFiles, TheFileModeDecidesHowExistingFilesOpen) {
  tmp_.write("BBS/RO.DAT", "12345678");
  ASSERT_EQ(::chmod(tmp_.at("BBS/RO.DAT").c_str(), 0444), 0);
  tmp_.write("BBS/RW.DAT", "12345678");
  RecordFile f(fs_);
  std::array<std::uint8_t, 4> record{};

  // The default mode, read/write: a read-only file cannot be opened, even by root.
  EXPECT_EQ(fs_.file_mode(), platform::kFileModeDefault);
  EXPECT_EQ(f.Reset("C:\\BBS\\RO.DAT", 4), dos::kAccessDenied);
  EXPECT_FALSE(f.is_open());

  // The sharing part of the mode changes nothing about the access part, which stays read/write, so
  // the read-only file is still refused.
  fs_.set_file_mode(platform::kFileModeShareDenyNone);
  EXPECT_EQ(fs_.file_access(), platform::FileAccess::ReadWrite);
  EXPECT_EQ(fs_.file_sharing(), platform::FileSharing::DenyNone);
  EXPECT_EQ(f.Reset("C:\\BBS\\RO.DAT", 4), dos::kAccessDenied);
  ASSERT_EQ(f.Reset("C:\\BBS\\RW.DAT", 4), dos::kOk);
  EXPECT_EQ(f.Write(record), dos::kOk);

  fs_.set_file_mode(0x00);  // read only
  ASSERT_EQ(f.Reset("C:\\BBS\\RO.DAT", 4), dos::kOk);
  EXPECT_EQ(f.Read(record), dos::kOk);
  // The open succeeds with mode 0, and the refusal comes only at the write.
  EXPECT_EQ(f.Write(record), dos::kAccessDenied);

  fs_.set_file_mode(0x01);  // write only
  ASSERT_EQ(f.Reset("C:\\BBS\\RW.DAT", 4), dos::kOk);
  EXPECT_EQ(f.Read(record), dos::kAccessDenied);
  // A refused read does not move the position, so the file is not at its end.
  EXPECT_FALSE(f.Eof());

  // The access values are 0, 1 and 2 for reading, writing and both; 3 is none of them and fails
  // with its own error number, even though the file exists.
  fs_.set_file_mode(0x03);
  EXPECT_EQ(f.Reset("C:\\BBS\\RW.DAT", 4), platform::kInvalidFileAccess);
  EXPECT_EQ(tmp_.read("BBS/RO.DAT"), "12345678");
}

TEST_F(RecordFiles, OpenFailuresAndClosedFiles) {
  tmp_.make_dir("BBS/DIR");
  RecordFile f(fs_);
  std::array<std::uint8_t, 4> record{};
  std::uint64_t records = 0;
  EXPECT_EQ(f.Reset("C:\\BBS\\MISSING.DAT", 4), dos::kFileNotFound);
  EXPECT_EQ(f.Reset("C:\\MISSING\\X.DAT", 4), dos::kPathNotFound);
  EXPECT_EQ(f.Reset("C:\\BBS\\DIR", 4), dos::kAccessDenied);
  // The failed opens above must leave the object closed, so each operation gives kFileNotOpen.
  EXPECT_EQ(f.Read(record), dos::kFileNotOpen);
  EXPECT_EQ(f.Write(record), dos::kFileNotOpen);
  EXPECT_EQ(f.Seek(0), dos::kFileNotOpen);
  EXPECT_EQ(f.FileSize(records), dos::kFileNotOpen);
  EXPECT_EQ(f.Close(), dos::kFileNotOpen);
  // A closed file counts as being at its end, so a loop that runs until Eof stops at once.
  EXPECT_TRUE(f.Eof());
}

TEST(RaisedStyle, NonzeroErrorsEndTheProgramWithTheirNumber) {
  EXPECT_NO_THROW(platform::raise_on_error(dos::kOk, "reading C:\\BBS\\USERS.DAT"));
  try {
    platform::raise_on_error(dos::kReadPastEof, "reading C:\\BBS\\USERS.DAT");
    FAIL() << "no failure raised";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.code, dos::kReadPastEof);
    EXPECT_EQ(e.where, "reading C:\\BBS\\USERS.DAT");
  }
}

TEST(RaisedStyle, HostErrorsMapOntoDosNumbers) {
  using platform::IoStep;
  // The errno value alone does not decide the result: EIO becomes kReadPastEof in a read and
  // kDiskWriteError in a write.
  struct Case {
    int err;
    IoStep step;
    std::uint16_t dos;
  };
  // clang-format off
  const Case cases[] = {
      {ENOENT,  IoStep::Open,  dos::kFileNotFound},
      {ENOTDIR, IoStep::Open,  dos::kPathNotFound},
      {EMFILE,  IoStep::Open,  dos::kTooManyOpen},
      {EACCES,  IoStep::Open,  dos::kAccessDenied},
      {EROFS,   IoStep::Open,  dos::kAccessDenied},
      {EIO,     IoStep::Read,  dos::kReadPastEof},
      {EIO,     IoStep::Write, dos::kDiskWriteError},
      {ENOSPC,  IoStep::Write, dos::kDiskWriteError},
      {EPIPE,   IoStep::Write, dos::kDiskWriteError},
  };
  // clang-format on
  for (const Case& k : cases)
    EXPECT_EQ(platform::dos_error_from_errno(k.err, k.step), k.dos) << k.err;
}

}  // namespace
