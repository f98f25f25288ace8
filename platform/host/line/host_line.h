// The host line behind one serial port (DOORKIT_COM<n>): what the virtual 8250
// and the INT 14h substitute both talk to. One object per port, shared by both.
//
// The line opens at its first use (a tcp-listen line prints "listening on
// ADDR:PORT" and waits for its caller there; tcp connects). Input is read only
// in the Waiter's passes, into a 4 KiB buffer; while that is full the
// descriptor stays out of the poll set. Output is buffered (4 KiB) and written
// when the buffer fills, before every wait and at close, never a system call
// per byte.
//
// Carrier: on a serial device DCD; on sockets, pipes, ptys and stdio "the
// other side is still there" (lost at end of file, hang-up, EPIPE, ECONNRESET).
// A line without carrier behaves like no line for output (bytes dropped,
// always ready); a serial device keeps taking bytes (modem commands).
//
// Hang-up (DTR dropped): a socket is shut down both ways; a pipe, pty or stdio
// has the door's end closed; a serial device has DTR lowered (and raised again
// with DTR).
#pragma once

#include <sys/socket.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/line/byte_ring.h"
#include "platform/host/line/line_setting.h"
#include "platform/core/notice_sink.h"
#include "platform/pc/serial_backend.h"
#include "platform/host/line/telnet_codec.h"
#include "platform/core/waiter.h"
#include "support/cp437.h"

namespace platform {

class HostLine final : public SerialBackend, public WakeSource {
 public:
  static constexpr std::size_t kInputBufferBytes = 4096;
  static constexpr std::size_t kOutputBufferBytes = 4096;
  // How long the door waits for its last output to leave at a hang-up or close.
  static constexpr int kFinalFlushMs = 2000;

  // `name` is the variable's ("DOORKIT_COM1"), for messages. Nothing opens yet.
  HostLine(std::string name, LineSetting setting, Waiter& waiter, NoticeSink notices);
  HostLine(const HostLine&) = delete;
  HostLine& operator=(const HostLine&) = delete;
  // Sends what is left (bounded), gives inherited descriptors their flags back
  // and closes what the line opened itself. Does not hang up.
  ~HostLine() override;

  const LineSetting& setting() const { return setting_; }
  bool is_open() const { return state_ == State::Up; }
  bool carrier();
  LineFormat format() const override { return format_; }
  bool dtr() const { return dtr_; }
  bool rts() const override { return rts_; }
  // Output system calls so far; benchmarks and tests watch it.
  std::size_t write_calls() const { return write_calls_; }
  // Called in every wait of the line's own (a pending signal ends the door there).
  void set_signal_check(std::function<void()> check) { signal_check_ = std::move(check); }

  // Waits through the Waiter, servicing every source, until...
  void wait_for_input() override;  // a byte waits, or the line has no carrier
  void wait_for_room() override;   // another byte can be buffered
  void drain() override;           // everything is handed to the host, or the line is down
  // Writes buffered output as far as the host takes it now.
  void flush();

  // SerialBackend
  void open() override {
    if (state_ == State::Unopened) open_now();
  }
  std::optional<std::uint8_t> peek() const override { return input_.front(); }
  std::optional<std::uint8_t> receive() override {
    const auto byte = input_.pop();
    if (byte) {
      update_cached_status();
      if (watcher_) watcher_->input_changed();
    }
    return byte;
  }
  bool set_watcher(LineWatcher* watcher) override {
    watcher_ = watcher;
    return true;
  }
  const LineStatus* cached_status() const override { return &status_; }
  bool can_transmit() const override {
    return state_ != State::Up || pending_output() < kOutputBufferBytes;
  }
  bool output_empty() const override { return state_ != State::Up || out_.empty(); }
  void transmit(std::uint8_t byte) override;
  void wait_until_writable(int timeout_ms) override;
  void set_line_format(const LineFormat& format) override;
  void set_modem_control(bool dtr, bool rts) override;
  ModemStatus modem_status() override;

  // WakeSource
  void collect_fds(std::vector<pollfd>& fds) override;
  void on_fds(std::span<const pollfd> fds) override;
  bool ready() const override { return dirty_; }
  std::optional<RealTime> deadline() const override;
  void before_block() override;

 private:
  enum class State { Unopened, Listening, Connecting, Up, Down };
  enum class Endpoint { None, Socket, Pipe, Pty, Serial };
  struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = 0;
  };

  void open_now();
  void fail(const std::string& what);
  void adopt(int in_fd, int out_fd, bool owned);
  void start_listening();
  void accept_caller();
  void start_connecting();
  void try_next_address();
  void finish_connecting();
  bool read_input();  // true when bytes came
  void take_raw(const std::uint8_t* data, std::size_t size);
  void flush_for(int timeout_ms);
  void hang_up();
  void lose_carrier();
  void release_descriptors();
  void apply_termios();
  void restore_inherited();
  void check_signal() const;
  std::size_t pending_output() const { return out_.size(); }
  // Derives the cached status from the state; called after every change of the
  // state, the output buffer or the input buffer.
  void update_cached_status() {
    const bool up = state_ == State::Up;
    status_.input_waiting = !input_.empty();
    status_.can_transmit = !up || pending_output() < kOutputBufferBytes;
    status_.output_empty = !up || out_.empty();
    // A serial device's modem lines change without telling: read them each time.
    status_.modem_cached = !up || endpoint_ != Endpoint::Serial;
    status_.modem =
        up ? ModemStatus{.cts = status_.can_transmit, .dsr = true, .ring = false, .carrier = true}
           : ModemStatus{.cts = true};
  }

  std::string name_;
  LineSetting setting_;
  Waiter& waiter_;
  NoticeSink notices_;
  std::function<void()> signal_check_;
  LineWatcher* watcher_ = nullptr;  // the chip in front, told when input changes

  State state_ = State::Unopened;
  Endpoint endpoint_ = Endpoint::None;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int listen_fd_ = -1;
  int connect_fd_ = -1;
  bool owned_ = false;  // descriptors the line opened itself
  int in_flags_ = 0;    // file status flags found on inherited descriptors
  int out_flags_ = 0;
  termios inherited_tty_{};  // an inherited tty's settings, put back at the end
  bool tty_inherited_ = false;
  std::vector<Address> addresses_;  // connect candidates still to try
  int connect_errno_ = 0;

  ByteRing input_{kInputBufferBytes};
  std::string out_;
  TelnetCodec telnet_;
  support::cp437::Utf8Decoder utf8_;
  LineFormat format_;
  bool dtr_ = true;
  bool rts_ = true;
  bool dirty_ = false;        // input or a change of state in the latest pass
  bool watch_modem_ = false;  // a wait that needs DCD polled now and then
  LineStatus status_;
  std::size_t write_calls_ = 0;
};

}  // namespace platform
