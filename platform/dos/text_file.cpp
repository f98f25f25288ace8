/*
 * Buffers text files over one descriptor, for input or for output but not both at once. Reading
 * goes through peek, which refills the buffer when it is used up and leaves a Ctrl-Z in place, so
 * pos_ never passes one. For writing, the same buffer collects text until it is full or Flush or
 * Close sends it out, so a write error can surface in a later call than the text it concerns. A
 * failed peek parks its error for the next Read or ReadLn.
 */
#include "platform/dos/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dos/errors.h"
#include "platform/dos/io_error.h"

namespace platform {

TextFile::~TextFile() { Close(); }

std::uint16_t TextFile::open(std::string_view dos_path, OpenIntent intent, Mode mode) {
  if (is_open()) Close();
  int fd = -1;
  const std::uint16_t error = fs_.open_host(dos_path, intent, fd);
  if (error != dos::kOk) return error;
  fd_ = fd;
  mode_ = mode;
  name_ = std::string(dos_path);
  std::size_t size = kBufferBytes;
  if (mode == Mode::Input) {
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && static_cast<std::uint64_t>(st.st_size) < kBufferBytes)
      size = static_cast<std::size_t>(st.st_size) + 1;  // the read that finds the end fits too
  }
  if (size != buffer_size_) {
    buffer_ = std::make_unique_for_overwrite<char[]>(size);
    buffer_size_ = size;
  }
  pos_ = len_ = stop_ = run_end_ = 0;
  at_end_ = false;
  pending_error_ = dos::kOk;
  return dos::kOk;
}

std::uint16_t TextFile::Reset(std::string_view dos_path) {
  return open(dos_path, OpenIntent::Read, Mode::Input);
}

std::uint16_t TextFile::Rewrite(std::string_view dos_path) {
  return open(dos_path, OpenIntent::Create, Mode::Output);
}

std::uint16_t TextFile::Append(std::string_view dos_path) {
  return open(dos_path, OpenIntent::Append, Mode::Output);
}

std::uint16_t TextFile::input_error() const {
  if (mode_ == Mode::Closed) return dos::kFileNotOpen;
  if (mode_ != Mode::Input) return dos::kNotOpenForInput;
  return pending_error_;
}

int TextFile::peek() {
  if (pos_ == len_) {
    // Both states stick: after the end or an unreported error no further read is tried.
    if (at_end_ || pending_error_ != dos::kOk) return -1;
    ssize_t n = 0;
    do {
      n = ::read(fd_, buffer_.get(), buffer_size_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      pending_error_ = dos_error_from_errno(errno, IoStep::Read);
      return -1;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    const void* ctrl_z = std::memchr(buffer_.get(), kCtrlZ, len_);
    stop_ = ctrl_z ? static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - buffer_.get()) : len_;
    if (n == 0) {
      at_end_ = true;
      return -1;
    }
  }
  // Through unsigned char, so that FFh comes out as 255 and not as the -1 of the end.
  return static_cast<unsigned char>(buffer_[pos_]);
}

bool TextFile::Eof() {
  if (mode_ != Mode::Input) return true;
  const int c = peek();
  return c < 0 || c == kCtrlZ;
}

bool TextFile::Eoln() {
  if (mode_ != Mode::Input) return true;
  const int c = peek();
  return c < 0 || c == kCtrlZ || c == '\r';
}

std::string_view TextFile::peek_line() {
  if (mode_ != Mode::Input || peek() < 0) {
    // An empty run makes a following skip do nothing.
    run_end_ = pos_;
    return {};
  }
  const char* begin = buffer_.get() + pos_;
  // The search ends at stop_: with A, B, Ctrl-Z, CR in the buffer and pos_ at 0, the view is AB
  // and run_end_ is 2.
  const void* cr = std::memchr(begin, '\r', stop_ - pos_);
  run_end_ = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - buffer_.get()) : stop_;
  return std::string_view(begin, run_end_ - pos_);
}

std::uint16_t TextFile::Read(char& ch) {
  if (const std::uint16_t error = input_error(); error != dos::kOk) {
    pending_error_ = dos::kOk;
    return error;
  }
  const int c = peek();
  if (c < 0 || c == kCtrlZ) {
    ch = kCtrlZ;
    // At a plain end this is kOk; after a read error in peek it is that error, returned once.
    return std::exchange(pending_error_, dos::kOk);
  }
  ch = static_cast<char>(c);
  ++pos_;
  return dos::kOk;
}

std::uint16_t TextFile::ReadLn(support::ShortString& line) {
  line.clear();
  if (const std::uint16_t error = input_error(); error != dos::kOk) {
    pending_error_ = dos::kOk;
    return error;
  }
  for (;;) {
    const int c = peek();
    // The Ctrl-Z stays unread, so each further ReadLn gives an empty line.
    if (c < 0 || c == kCtrlZ) break;
    ++pos_;
    if (c == '\r') {
      // This peek may refill the buffer, so a CR LF pair split between two reads still counts as
      // one line end.
      if (peek() == '\n') ++pos_;
      break;
    }
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));  // past 255 characters: skipped
  }
  return std::exchange(pending_error_, dos::kOk);
}

std::uint16_t TextFile::ReadLn() {
  support::ShortString skipped;
  return ReadLn(skipped);
}

std::uint16_t TextFile::write_out(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return dos_error_from_errno(errno, IoStep::Write);
    }
    if (n == 0) return dos::kDiskWriteError;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return dos::kOk;
}

std::uint16_t TextFile::Flush() {
  if (mode_ == Mode::Closed) return dos::kFileNotOpen;
  if (mode_ != Mode::Output) return dos::kNotOpenForOutput;
  // Emptied before writing: after a failure the held text is dropped, and Close does not send it a
  // second time.
  const std::size_t held = std::exchange(pos_, 0);
  return write_out(buffer_.get(), held);
}

std::uint16_t TextFile::Write(std::string_view text) {
  if (mode_ == Mode::Closed) return dos::kFileNotOpen;
  if (mode_ != Mode::Output) return dos::kNotOpenForOutput;
  // Into an empty buffer, 40000 characters go as 16384, 16384 and 7232: two flushes, with the last
  // 7232 still held.
  while (!text.empty()) {
    if (pos_ == buffer_size_) {
      if (const std::uint16_t error = Flush(); error != dos::kOk) return error;
    }
    const std::size_t n = std::min(text.size(), buffer_size_ - pos_);
    std::memcpy(buffer_.get() + pos_, text.data(), n);
    pos_ += n;
    text.remove_prefix(n);
  }
  return dos::kOk;
}

std::uint16_t TextFile::WriteLn(std::string_view text) {
  if (const std::uint16_t error = Write(text); error != dos::kOk) return error;
  return Write("\r\n");
}

std::uint16_t TextFile::Close() {
  if (mode_ == Mode::Closed) return dos::kFileNotOpen;
  // Flush needs mode_ still at Output, so it runs before the fields are reset; its error takes
  // precedence over one from ::close.
  std::uint16_t error = mode_ == Mode::Output ? Flush() : dos::kOk;
  const int fd = fd_;
  fd_ = -1;
  mode_ = Mode::Closed;
  pos_ = len_ = stop_ = run_end_ = 0;
  pending_error_ = dos::kOk;
  if (::close(fd) != 0 && error == dos::kOk && errno != EINTR)
    error = dos_error_from_errno(errno, IoStep::Write);
  return error;
}

}  // namespace platform
