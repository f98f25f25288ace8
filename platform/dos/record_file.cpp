/*
 * Reads and writes fixed-size records with pread and pwrite at pos_, so the descriptor's own
 * offset plays no part. Reset and Rewrite go through open, which sizes the buffer. Read copies
 * what next_record finds; next_record, and Eof on a readable file, get their bytes from fill.
 * Write goes straight to the file and empties the buffer, so the next read fetches anew. A read
 * error waits in pending_error_ until next_record returns it or Close or open clears it.
 */
#include "platform/dos/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/dos/errors.h"
#include "platform/dos/io_error.h"

namespace platform {

RecordFile::~RecordFile() {
  if (is_open()) Close();
}

std::uint16_t RecordFile::open(std::string_view dos_path, std::size_t record_size,
                               OpenIntent intent) {
  if (record_size == 0) throw std::invalid_argument("record size 0");
  if (is_open()) Close();
  int fd = -1;
  const std::uint16_t error = fs_.open_host(dos_path, intent, fd);
  if (error != dos::kOk) return error;
  fd_ = fd;
  record_size_ = record_size;
  name_ = std::string(dos_path);
  // A whole number of records, so a sequential scan never splits one; one
  // more than the file holds, so that a read that fills it tells the file is
  // larger (it grew, or fstat failed).
  struct stat st {};
  const std::uint64_t size = ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  // With records of 100 bytes, a file of 250 gives 3 + 1 = 4 records, a buffer of 400 bytes;
  // max_records would cap it at 2621.
  const std::uint64_t records = (size + record_size - 1) / record_size + 1;
  resize_buffer(static_cast<std::size_t>(std::min<std::uint64_t>(records, max_records())) * record_size,
                0, 0);
  buffer_filled_ = false;
  buffer_start_ = 0;
  buffer_len_ = 0;
  pos_ = 0;
  pending_error_ = dos::kOk;
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return dos::kOk;
}

std::uint16_t RecordFile::Reset(std::string_view dos_path, std::size_t record_size) {
  OpenIntent intent = OpenIntent::ReadWrite;
  // Only the low three bits choose the access: 42h gives 2, reading and writing, and 3 to 7 are
  // refused.
  switch (fs_.file_mode() & 0x07) {
    case 0: intent = OpenIntent::Read; break;
    case 1: intent = OpenIntent::Write; break;
    case 2: intent = OpenIntent::ReadWrite; break;
    default: return kInvalidFileAccess;
  }
  const std::uint16_t error = open(dos_path, record_size, intent);
  if (error == dos::kOk) access_ = fs_.file_access();
  return error;
}

std::uint16_t RecordFile::Rewrite(std::string_view dos_path, std::size_t record_size) {
  const std::uint16_t error = open(dos_path, record_size, OpenIntent::Create);
  if (error == dos::kOk) access_ = FileAccess::ReadWrite;
  return error;
}

std::uint16_t RecordFile::read_check() const {
  if (!is_open()) return dos::kFileNotOpen;
  if (access_ == FileAccess::WriteOnly) return dos::kAccessDenied;
  return dos::kOk;
}

std::size_t RecordFile::max_records() const {
  // At least one, so a record larger than kReadAheadBytes still fits whole.
  return std::max<std::size_t>(1, kReadAheadBytes / record_size_);
}

void RecordFile::resize_buffer(std::size_t bytes, std::size_t from, std::size_t kept) {
  if (bytes == buffer_size_ && buffer_) {
    std::memmove(buffer_.get(), buffer_.get() + from, kept);
    return;
  }
  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
  // After Close there is no old buffer; open passes kept as 0, so the null pointer is not touched.
  if (kept > 0) std::memcpy(buffer.get(), buffer_.get() + from, kept);
  buffer_ = std::move(buffer);
  buffer_size_ = bytes;
}

// Returns the count of bytes from pos_ on, which can exceed want. It is below want only at the end
// of the file or after a read error, which is left in pending_error_.
std::size_t RecordFile::fill(std::size_t want) {
  const std::uint64_t buffer_end = buffer_start_ + buffer_len_;
  // Also serves a Seek back or forth inside the buffer without a read.
  if (pos_ >= buffer_start_ && pos_ + want <= buffer_end)
    return static_cast<std::size_t>(buffer_end - pos_);
  // Keep what is left from pos_ on, then read behind it; a file found larger
  // than the buffer doubles it, up to the limit.
  std::size_t kept = 0;
  std::size_t from = 0;
  // In a 250-byte file with records of 100, buffered from 0 and read up to 200, a want of 100
  // keeps 50 bytes from index 200; the pread at 250 then finds the end and fill returns 50.
  if (pos_ >= buffer_start_ && pos_ < buffer_end) {
    kept = static_cast<std::size_t>(buffer_end - pos_);
    from = static_cast<std::size_t>(pos_ - buffer_start_);
  }
  std::size_t records = buffer_size_ / record_size_;
  if (buffer_filled_) records = std::min(records * 2, max_records());
  // Room for the kept bytes and want, in whole records: 50 + 100 bytes need 2 records of 100,
  // whatever the limit says.
  records = std::max(records, (kept + want + record_size_ - 1) / record_size_);
  resize_buffer(records * record_size_, from, kept);
  buffer_start_ = pos_;
  buffer_len_ = kept;
  while (buffer_len_ < want) {
    const ssize_t n = ::pread(fd_, buffer_.get() + buffer_len_, buffer_size_ - buffer_len_,
                              static_cast<off_t>(buffer_start_ + buffer_len_));
    if (n < 0) {
      if (errno == EINTR) continue;
      pending_error_ = dos_error_from_errno(errno, IoStep::Read);
      break;
    }
    if (n == 0) break;
    buffer_len_ += static_cast<std::size_t>(n);
  }
  buffer_filled_ = buffer_len_ == buffer_size_;
  return buffer_len_;
}

std::uint16_t RecordFile::next_record(std::span<const std::uint8_t>& record) {
  record = {};
  if (const std::uint16_t error = read_check(); error != dos::kOk) return error;
  // An error met by Eof is returned once and cleared; pos_ has not moved, so a later call tries
  // the same place again.
  if (pending_error_ != dos::kOk) return std::exchange(pending_error_, dos::kOk);
  const std::size_t available = fill(record_size_);
  if (pending_error_ != dos::kOk) return std::exchange(pending_error_, dos::kOk);
  if (available < record_size_) {
    pos_ += available;  // the runtime takes the bytes of a short record too
    return dos::kReadPastEof;
  }
  record = std::span<const std::uint8_t>(buffer_.get() + (pos_ - buffer_start_), record_size_);
  pos_ += record_size_;
  return dos::kOk;
}

std::uint16_t RecordFile::Read(std::span<std::uint8_t> record) {
  // A closed file skips this check, so that it gives kFileNotOpen from next_record instead of an
  // exception.
  if (record.size() != record_size_ && is_open())
    throw std::invalid_argument("record buffer of the wrong size");
  std::span<const std::uint8_t> in_place;
  const std::uint16_t error = next_record(in_place);
  if (error == dos::kOk) std::memcpy(record.data(), in_place.data(), record_size_);
  return error;
}

std::uint16_t RecordFile::Write(std::span<const std::uint8_t> record) {
  if (!is_open()) return dos::kFileNotOpen;
  if (record.size() != record_size_) throw std::invalid_argument("record of the wrong size");
  if (access_ == FileAccess::ReadOnly) return dos::kAccessDenied;
  const std::uint8_t* data = record.data();
  std::size_t left = record.size();
  // pos_ moves only after the whole record is out; a failure leaves it at the record's start.
  std::uint64_t at = pos_;
  while (left > 0) {
    const ssize_t n = ::pwrite(fd_, data, left, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      buffer_len_ = 0;
      return dos_error_from_errno(errno, IoStep::Write);
    }
    if (n == 0) return dos::kDiskWriteError;
    data += n;
    at += static_cast<std::uint64_t>(n);
    left -= static_cast<std::size_t>(n);
  }
  buffer_len_ = 0;  // the read-ahead may hold what was just overwritten
  pos_ = at;
  return dos::kOk;
}

bool RecordFile::Eof() {
  if (!is_open()) return true;
  if (pending_error_ != dos::kOk) return false;  // the next read reports it
  // A failed read is not the end: false lets the caller go on to the read that returns the error.
  if (access_ != FileAccess::WriteOnly) return fill(1) == 0 && pending_error_ == dos::kOk;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return false;
  return static_cast<std::uint64_t>(st.st_size) <= pos_;
}

std::uint16_t RecordFile::FileSize(std::uint64_t& records) {
  records = 0;
  if (!is_open()) return dos::kFileNotOpen;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return dos_error_from_errno(errno, IoStep::Read);
  records = static_cast<std::uint64_t>(st.st_size) / record_size_;
  return dos::kOk;
}

std::uint16_t RecordFile::Seek(std::uint64_t record) {
  if (!is_open()) return dos::kFileNotOpen;
  // No check against the file's size: a position past the end shows as kReadPastEof at the next
  // read.
  pos_ = record * record_size_;
  return dos::kOk;
}

std::uint16_t RecordFile::Close() {
  if (!is_open()) return dos::kFileNotOpen;
  const int fd = std::exchange(fd_, -1);
  buffer_.reset();
  buffer_size_ = 0;
  buffer_filled_ = false;
  buffer_len_ = 0;
  pending_error_ = dos::kOk;
  if (::close(fd) != 0 && errno != EINTR) return dos_error_from_errno(errno, IoStep::Write);
  return dos::kOk;
}

}  // namespace platform
