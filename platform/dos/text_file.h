// Text files in the manner of the runtime's Text type: opened for reading,
// created or appended to; read by line or by character, written by text and
// line (CR LF). Every operation returns a DOS error number (0 = done);
// raise_on_error (io_error.h) turns one into the program's end.
//
// Reading: a Ctrl-Z (1Ah) ends the file, nothing after it is ever read. A
// line read ends at CR LF, CR or LF; eoln() is true only before a CR (or at
// the end), so a file of LF-only lines read by character is one long line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/file_system.h"
#include "support/ascii.h"
#include "support/short_string.h"

namespace platform {

class TextFile {
 public:
  static constexpr std::size_t kBufferBytes = 16 * 1024;
  static constexpr char kCtrlZ = support::ascii::kSub;  // the end of a text file

  explicit TextFile(DosFileSystem& fs) : fs_(fs) {}
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();  // closes; what a last flush fails to write is lost

  // An open file is closed first (its errors are dropped) in all three.
  std::uint16_t Reset(std::string_view dos_path);    // existing file, for reading
  std::uint16_t Rewrite(std::string_view dos_path);  // created, or emptied
  std::uint16_t Append(std::string_view dos_path);   // existing file, written at its end

  // The line up to its end, at most 255 characters kept (the rest of a longer
  // line is skipped); then past the line end. At the end of the file: empty.
  std::uint16_t ReadLn(support::ShortString& line);
  std::uint16_t ReadLn();  // skips the rest of the line
  // The next character; at the end of the file 1Ah, which stays unread.
  std::uint16_t Read(char& ch);
  // False only for a file open for reading with more to read before a Ctrl-Z.
  bool Eof();
  // Eof, or the next character is CR.
  bool Eoln();
  // The characters Read would give next, up to the line's CR (or the Ctrl-Z,
  // or the end of the file), as far as they are buffered: empty exactly when
  // Eoln() is true. A read error shows as the end, as for Eoln. Taken with
  // skip(); the view lasts until the next operation on the file.
  std::string_view peek_line();
  // Takes `count` characters of what the last peek_line gave, never more.
  void skip(std::size_t count) {
    if (run_end_ > pos_) pos_ += std::min(count, run_end_ - pos_);
  }

  std::uint16_t Write(std::string_view text);
  std::uint16_t WriteLn(std::string_view text = {});  // text, CR, LF
  std::uint16_t Flush();

  std::uint16_t Close();

  bool is_open() const { return mode_ != Mode::Closed; }
  // The name the file was opened by, as the door spelled it (for messages).
  const std::string& name() const { return name_; }

 private:
  enum class Mode : std::uint8_t { Closed, Input, Output };

  std::uint16_t open(std::string_view dos_path, OpenIntent intent, Mode mode);
  std::uint16_t input_error() const;
  // The next character without taking it; -1 at the end (or after a read error).
  int peek();
  std::uint16_t write_out(const char* data, std::size_t size);

  DosFileSystem& fs_;
  int fd_ = -1;
  Mode mode_ = Mode::Closed;
  std::string name_;
  // Input: as large as the file was at the open, up to kBufferBytes; output:
  // kBufferBytes. Not cleared: only bytes read or written are looked at.
  std::unique_ptr<char[]> buffer_;
  std::size_t buffer_size_ = 0;
  std::size_t pos_ = 0;  // input: next character; output: bytes held
  std::size_t len_ = 0;  // input: bytes in the buffer
  std::size_t stop_ = 0;     // input: the buffer's first Ctrl-Z, else len_
  std::size_t run_end_ = 0;  // input: the end of what peek_line gave
  bool at_end_ = false;
  std::uint16_t pending_error_ = 0;  // a read error met by Eof/Eoln, for the next read
};

}  // namespace platform
