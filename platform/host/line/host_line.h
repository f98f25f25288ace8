// The host line behind one serial port (DOORKIT_COM<n>): what the virtual 8250
// and the INT 14h substitute both talk to, through the contract of
// serial_backend.h. One object per port, shared by both. This is the part every
// kind of line shares: the input buffer, the transmit buffer and its sending,
// the carrier, and the codec chain (line_codec.h); an endpoint
// (line_endpoint.h) makes the system calls of its kind of descriptor, and a
// TcpConnector gets tcp and tcp-listen lines their socket.
//
// The line opens at its first use (a tcp-listen line prints "listening on
// ADDR:PORT" and waits for its caller there; tcp connects). Input is read only
// in the Waiter's passes, decoded into a 4 KiB buffer and pushed to the
// client; while that buffer is full the descriptor stays out of the poll set.
//
// Output is buffered for speed but never held back: the first byte after a
// wait is written at once; a full buffer is written at once; everything is
// written before every wait; and while the door runs on without waiting, the
// line's timer thread (send_timer.h) writes bytes that have waited a whole tick,
// so none waits longer than two ticks (8 ms). Long output still goes out in
// large writes.
//
// Carrier: on a serial device DCD; on sockets, pipes, ptys and stdio "the
// other side is still there" (lost at end of file, hang-up, EPIPE, ECONNRESET).
// A line without carrier behaves like no line for output (bytes dropped,
// always ready); a serial device keeps taking bytes (modem commands).
//
// Hang-up (DTR dropped): what was sent before still goes out (bounded); then a
// socket is shut down both ways, a pipe, pty or stdio has the door's end
// closed, and a serial device has DTR lowered (and raised again with DTR).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/notice_sink.h"
#include "platform/core/waiter.h"
#include "platform/host/line/byte_ring.h"
#include "platform/host/line/line_codec.h"
#include "platform/host/line/line_endpoint.h"
#include "platform/host/line/line_setting.h"
#include "platform/host/line/send_timer.h"
#include "platform/host/line/tcp_connector.h"
#include "platform/pc/serial_backend.h"

namespace platform {

class HostLine final : public SerialBackend, public WakeSource, private TransmitBuffer::Owner {
 public:
  static constexpr std::size_t kInputBufferBytes = 4096;
  // The transmit buffer. A serial device keeps the smaller one: at its rate
  // 16 KiB is already a minute of output the door has run ahead by.
  static constexpr std::size_t kOutputBufferBytes = 65536;
  static constexpr std::size_t kDeviceOutputBufferBytes = 16384;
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
  bool is_open() const { return state_ == State::kUp; }
  bool carrier() { return modem_status().carrier; }
  bool dtr() const { return dtr_; }
  // Output system calls so far; benchmarks and tests watch it.
  std::size_t write_calls() const { return write_calls_.load(std::memory_order_relaxed); }
  // Called in every wait of the line's own (a pending signal ends the door there).
  void set_signal_check(std::function<void()> check) { signal_check_ = std::move(check); }
  // Writes buffered output as far as the host takes it now.
  void flush();
  // Off: bytes leave only at a wait, a full buffer or the first byte after a
  // wait (tests that count writes must not race the timer's thread).
  void set_background_send(bool on) { background_send_ = on; }

  // SerialBackend
  void open() override {
    if (state_ == State::kUnopened) open_now();
  }
  void attach(SerialClient* client) override;
  void accept_input() override { push_input(); }
  void set_line_format(const LineFormat& format) override;
  LineFormat format() const override { return format_; }
  void set_modem_control(bool dtr, bool rts) override;
  bool rts() const override { return rts_; }

  // WakeSource
  void collect_fds(std::vector<pollfd>& fds) override;
  void on_fds(std::span<const pollfd> fds) override;
  bool ready() const override { return dirty_; }
  void clear_ready() override { dirty_ = false; }
  std::optional<RealTime> deadline() const override;
  void before_block() override;

 protected:
  ModemStatus read_modem_status() override;

 private:
  enum class State { kUnopened, kConnecting, kUp, kDown };

  // TransmitBuffer::Owner (the door's flow)
  void make_room() override;
  void next_push_done() override;

  void open_now();
  void finish_connecting();
  void fail(const std::string& what);
  void adopt(int in_fd, int out_fd, bool owned);
  bool read_input();  // true when bytes came
  void push_input();
  // Writes what is pending as far as the host takes it; under send_mutex_.
  void send_locked();
  void flush_for(int timeout_ms);
  // A write that failed (on either thread) is a lost carrier.
  void note_send_failure();
  void hang_up();
  void lose_carrier();
  void update_modem();
  void on_tick();  // the timer's thread
  void check_signal() const;

  std::string name_;
  LineSetting setting_;
  Waiter& waiter_;
  NoticeSink notices_;
  std::function<void()> signal_check_;
  SerialClient* client_ = nullptr;  // the device input is pushed to

  State state_ = State::kUnopened;
  std::unique_ptr<TcpConnector> connector_;
  // Replaced and let go only under send_mutex_: the timer's thread writes to it.
  std::unique_ptr<LineEndpoint> endpoint_;
  LineCodec codec_;
  ByteRing input_{kInputBufferBytes};
  std::string decoded_;  // scratch of read_input()
  LineFormat format_;
  bool dtr_ = true;
  bool rts_ = true;
  bool dirty_ = false;        // input or a change of state since the latest wait
  bool watch_modem_ = false;  // a serial device's CTS was seen off: poll it now and then
  bool background_send_ = true;

  // The transmit buffer's far end: taken out on the door's flow or the timer's
  // thread, one at a time.
  std::mutex send_mutex_;
  std::string wire_;  // encoded and not yet written, from wire_at_
  std::size_t wire_at_ = 0;
  std::string replies_;          // bytes owed to the caller as they are (telnet)
  std::uint64_t tick_mark_ = 0;  // the buffer's head at the timer's previous tick
  std::atomic<bool> send_blocked_{false};  // the host took less than offered
  std::atomic<bool> send_failed_{false};
  std::atomic<std::size_t> write_calls_{0};
  SendTimer timer_{[this] { on_tick(); }};  // last: its thread stops first
};

}  // namespace platform
