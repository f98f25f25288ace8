// Record files in the manner of the runtime's typed files: fixed-size
// records, opened in the file mode of the DosFileSystem (default read/write)
// or created. Every operation returns a DOS error number (0 = done);
// raise_on_error (io_error.h) turns one into the program's end.
//
// Reading goes through a read-ahead buffer, and next_record() hands out the
// next record where it lies in that buffer, so a scan of a big file costs
// about what reading it in large blocks costs. The buffer is as large as the
// file was when opened (and a record more), up to kReadAheadBytes; it grows
// towards that limit only when a file turns out larger.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/file_system.h"

namespace platform {

class RecordFile {
 public:
  static constexpr std::size_t kReadAheadBytes = 256 * 1024;

  explicit RecordFile(DosFileSystem& fs) : fs_(fs) {}
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  // `record_size` must be at least 1. An open file is closed first.
  // The existing file, in the file mode in force; 12 for a bad access code.
  std::uint16_t Reset(std::string_view dos_path, std::size_t record_size);
  // Created, or emptied; open for reading and writing.
  std::uint16_t Rewrite(std::string_view dos_path, std::size_t record_size);

  // The next record into `record` (exactly record_size() bytes). A record cut
  // short by the end of the file gives 100, and its bytes are taken.
  std::uint16_t Read(std::span<std::uint8_t> record);
  // The same, but `record` is set to the bytes in the read-ahead buffer,
  // valid until the next call on this file.
  std::uint16_t next_record(std::span<const std::uint8_t>& record);
  std::uint16_t Write(std::span<const std::uint8_t> record);

  // No byte is left behind the position (a short last record is still
  // there to be read, and to fail). A closed file is at its end.
  bool Eof();
  // Whole records in the file.
  std::uint16_t FileSize(std::uint64_t& records);
  std::uint64_t FilePos() const { return record_size_ == 0 ? 0 : pos_ / record_size_; }
  std::uint16_t Seek(std::uint64_t record);

  std::uint16_t Close();

  bool is_open() const { return fd_ >= 0; }
  // Bytes the read-ahead holds room for now.
  std::size_t read_ahead_bytes() const { return buffer_size_; }
  std::size_t record_size() const { return record_size_; }
  const std::string& name() const { return name_; }

 private:
  std::uint16_t open(std::string_view dos_path, std::size_t record_size, OpenIntent intent);
  std::uint16_t read_check() const;
  // Bytes from pos_ on in the buffer, reading more when fewer than `want` are there.
  std::size_t fill(std::size_t want);
  // Records the read-ahead may hold at most.
  std::size_t max_records() const;
  // A buffer of `bytes` (whole records), holding what the old one held from `from` on.
  void resize_buffer(std::size_t bytes, std::size_t from, std::size_t kept);

  DosFileSystem& fs_;
  int fd_ = -1;
  FileAccess access_ = FileAccess::ReadWrite;
  std::size_t record_size_ = 0;
  std::string name_;
  std::unique_ptr<std::uint8_t[]> buffer_;  // not cleared: only buffer_len_ bytes are read
  std::size_t buffer_size_ = 0;
  bool buffer_filled_ = false;      // the last read filled it: the file is larger than it
  std::uint64_t buffer_start_ = 0;  // file offset of buffer_[0]
  std::size_t buffer_len_ = 0;
  std::uint64_t pos_ = 0;  // file offset of the next record
  std::uint16_t pending_error_ = 0;  // a read error met by Eof, for the next read
};

}  // namespace platform
