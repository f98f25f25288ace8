// What a serial chip (or the INT 14h substitute) sees of the line behind it:
// bytes in and out, the line format, and the modem lines. A host line is one
// implementation; `NoLine` stands behind a port whose DOORKIT_COM<n> is unset;
// tests use an in-memory fake.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

enum class Parity { None, Odd, Even, Mark, Space };

struct LineFormat {
  std::uint32_t rate_bps = 9600;
  int data_bits = 8;
  Parity parity = Parity::None;
  int stop_bits = 1;  // 1 or 2 (2 with 5 data bits means 1.5)
  friend bool operator==(const LineFormat&, const LineFormat&) = default;
};

struct ModemStatus {
  bool cts = false;
  bool dsr = false;
  bool ring = false;
  bool carrier = false;  // DCD
  friend bool operator==(const ModemStatus&, const ModemStatus&) = default;
};

// What a line answers at this moment, in one block that a line may cache
// for its chip (see cached_status()).
struct LineStatus {
  bool input_waiting = false;  // peek() has a byte
  bool can_transmit = true;
  bool output_empty = true;
  bool modem_cached = true;  // `modem` is current; false: ask modem_status() each time
  ModemStatus modem{.cts = true};
};

// The chip in front of a backend that reports its changes.
class LineWatcher {
 public:
  // What peek() answers may have changed (bytes arrived or were taken).
  virtual void input_changed() = 0;

 protected:
  ~LineWatcher() = default;
};

class SerialBackend {
 public:
  virtual ~SerialBackend() = default;

  // A backend that calls `watcher->input_changed()` whenever what peek()
  // answers may change returns true; its chip then polls it only after such
  // a call. The default (false) has the chip poll it at every delivery point.
  // nullptr: no watcher any more.
  virtual bool set_watcher(LineWatcher* watcher) {
    (void)watcher;
    return false;
  }
  // A backend that caches its answers to peek(), can_transmit(),
  // output_empty() and (where `modem_cached`) modem_status() in one block,
  // updated after each change, hands it out; the chip reads it instead of
  // asking at every register access. The default: nullptr, ask every time.
  virtual const LineStatus* cached_status() const { return nullptr; }

  // Opens the line at its first use; a listener waits for its caller here.
  virtual void open() {}

  // The next byte that arrived, left in place; nullopt when none waits.
  virtual std::optional<std::uint8_t> peek() const = 0;
  // Takes it.
  virtual std::optional<std::uint8_t> receive() = 0;

  // Room for another byte.
  virtual bool can_transmit() const = 0;
  // Nothing sent is still held on this side.
  virtual bool output_empty() const = 0;
  // Never drops a byte of a live line, even past can_transmit().
  virtual void transmit(std::uint8_t byte) = 0;
  // Blocks at most `timeout_ms` of real time until the line can take output
  // (room, and CTS where the line has it); at once when it already can.
  virtual void wait_until_writable(int timeout_ms) = 0;

  virtual void set_line_format(const LineFormat& format) = 0;
  virtual void set_modem_control(bool dtr, bool rts) = 0;
  virtual ModemStatus modem_status() = 0;

  // What the INT 14h substitute needs beyond the chip's view. The line's
  // format and RTS as last set (a FOSSIL call that changes one keeps the other).
  virtual LineFormat format() const { return LineFormat{}; }
  virtual bool rts() const { return true; }
  // Waits (through the door's Waiter, servicing every other source) until a
  // byte waits or the carrier is gone; until another byte can be buffered; until
  // everything sent has left or the line is down. The defaults return at once.
  virtual void wait_for_input() {}
  virtual void wait_for_room() {}
  virtual void drain() {}
};

// The chip of a port without a line: transmit always ready, CTS on, no
// carrier, nothing arrives, sent bytes are dropped.
class NoLine final : public SerialBackend {
 public:
  bool set_watcher(LineWatcher*) override { return true; }  // nothing ever arrives
  const LineStatus* cached_status() const override { return &kStatus; }
  std::optional<std::uint8_t> peek() const override { return std::nullopt; }
  std::optional<std::uint8_t> receive() override { return std::nullopt; }
  bool can_transmit() const override { return true; }
  bool output_empty() const override { return true; }
  void transmit(std::uint8_t) override {}
  void wait_until_writable(int) override {}
  void set_line_format(const LineFormat&) override {}
  void set_modem_control(bool, bool) override {}
  ModemStatus modem_status() override { return ModemStatus{.cts = true}; }

 private:
  static constexpr LineStatus kStatus{};
};

}  // namespace platform
