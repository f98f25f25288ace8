// The host end of a caller's line: the system calls of one kind of
// descriptor. The host line's shared part (host_line.h) keeps the buffers,
// the carrier and the codecs and calls these; each kind is a small type:
//
//   SocketEndpoint     a connected socket (fd:N, tcp, tcp-listen)
//   StreamEndpoint     pipes, stdio (raw where it is a terminal) and other
//                      descriptors that are no terminal
//   TerminalEndpoint   a pty or a serial device: raw termios, the driver's
//                      line format, and modem lines where the device has them
//
// Every descriptor is non-blocking while the line has it; inherited ones get
// their flags (and a terminal its settings) back when the endpoint goes.
// write() may run on the line's sender thread while the door's flow reads;
// the shared part keeps hang-up and destruction apart from writes.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/pc/serial_backend.h"

namespace platform {

class LineEndpoint {
 public:
  enum class IoStatus {
    kDone,        // `bytes` moved (at least one)
    kWouldBlock,  // nothing now; poll the descriptor
    kEnd,         // the other side closed
    kFailed,      // the other side is gone (reset, broken pipe, I/O error)
  };
  struct Io {
    IoStatus status = IoStatus::kWouldBlock;
    std::size_t bytes = 0;
  };

  LineEndpoint(const LineEndpoint&) = delete;
  LineEndpoint& operator=(const LineEndpoint&) = delete;
  // Gives inherited descriptors their flags back; closes the line's own.
  virtual ~LineEndpoint();

  int in_fd() const { return in_fd_; }
  int out_fd() const { return out_fd_; }

  virtual Io read(std::uint8_t* data, std::size_t size);
  // Up to `count` pieces in one system call (a ring's two ends).
  virtual Io write_parts(const iovec* parts, int count);
  Io write(const std::uint8_t* data, std::size_t size) {
    const iovec part{const_cast<std::uint8_t*>(data), size};
    return write_parts(&part, 1);
  }

  // DTR dropped. True when the call is over for good (the descriptors are
  // given up); a serial device lowers DTR and stays.
  virtual bool hang_up() = 0;
  // DTR and RTS as the driver has them (a serial device's modem control).
  virtual void set_modem_control(bool dtr, bool rts) {
    (void)dtr;
    (void)rts;
  }
  // The driver's rate, data bits, parity and stop bits (a terminal's termios).
  virtual void apply_format(const LineFormat& format) { (void)format; }
  // The format the device had when the line took it (a terminal).
  virtual std::optional<LineFormat> device_format() const { return std::nullopt; }
  // DCD, RI, DSR and CTS of a device that has them (a serial device). Lines
  // without have carrier while the other side is there.
  virtual bool has_modem_lines() const { return false; }
  virtual ModemStatus modem_lines() { return ModemStatus{.cts = true}; }

  // For messages: "socket", "pipe", "pty", "serial device".
  virtual const char* kind() const = 0;

 protected:
  LineEndpoint(int in_fd, int out_fd, bool owned);
  // Lets the descriptors go, once: inherited ones get their flags back (and
  // what restore_more() puts back); the line's own are closed, and so are
  // inherited ones at a hang-up (`hang_up`), standard ones being pointed at
  // /dev/null so their numbers are not handed out again.
  void let_go(bool hang_up);
  // Whatever else an inherited descriptor gets back (a terminal's settings).
  virtual void restore_more() {}
  bool owned() const { return owned_; }
  // A read of 0 bytes is the other side closing (not so on a serial device).
  virtual bool zero_read_is_end() const { return true; }

 private:
  int in_fd_ = -1;
  int out_fd_ = -1;
  bool owned_ = false;
  int in_flags_ = 0;  // file status flags found on the descriptors
  int out_flags_ = 0;
};

// The endpoint for descriptors `in_fd` and `out_fd` (the same for a socket or
// a tty), of the kind they are. `owned`: the line opened them itself and
// closes them at the end. `stdio`: standard input and output, taken as a
// stream even on a terminal (which runs raw, its format left alone). nullptr, with `error` set,
// when they are not open.
std::unique_ptr<LineEndpoint> make_endpoint(int in_fd, int out_fd, bool owned, bool stdio,
                                            std::string& error);

}  // namespace platform
