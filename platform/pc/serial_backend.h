// What a serial chip (or the INT 14h substitute) sees of the line behind it,
// one contract for both and the same in tests as in production:
//
// - Input is pushed: the line hands each byte that arrives to its client (the
//   device that opened it) while the client can take one, and again when the
//   client says it can (accept_input(), after its receiver buffer was read).
//   Bytes the client cannot take yet stay in the line, in order.
// - Output goes into the line's transmit buffer, a concrete type the chip
//   appends to inline; the line sends from its other end.
// - Status is read, never waited for: room, "everything sent", the modem lines.
//   Nothing a client calls here sleeps or blocks, except open() (a listener
//   waits for its caller) and a hang-up's last bounded flush.
//
// A host line is one implementation; `NoLine` stands behind a port whose
// DOORKIT_COM<n> is unset; tests use an in-memory fake.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/pc/transmit_buffer.h"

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

// The modem lines as bits, where the 8250's MSR has them (and so a FOSSIL
// status's AL): what the chip and the substitute read before every byte.
// clang-format off
inline constexpr std::uint8_t kModemCts     = 0x10;
inline constexpr std::uint8_t kModemDsr     = 0x20;
inline constexpr std::uint8_t kModemRing    = 0x40;
inline constexpr std::uint8_t kModemCarrier = 0x80;
// clang-format on
inline std::uint8_t modem_bits_of(const ModemStatus& m) {
  return static_cast<std::uint8_t>(kModemCts * m.cts | kModemDsr * m.dsr | kModemRing * m.ring |
                                   kModemCarrier * m.carrier);
}

// How long a send may be held back (no room, no CTS, a flush) before the
// drivers give up on the caller and count the carrier as lost, in door time.
// The UART driver and the INT 14h substitute use the same bound.
inline constexpr std::int64_t kSendHoldBoundMs = 10000;

// Asked again and again while a send is held back (XOFF, no room, no CTS, a
// flush): true when the door stops waiting for the caller for the session's
// sake (its time is up, it has been idle too long, the sysop pressed a key).
// `held_since_ms` is the door time at which this hold began. The kit installs
// one; without it a hold ends only by its bound (or, for XOFF, by the caller).
using SendHoldCheck = std::function<bool(std::int64_t held_since_ms)>;

// The device in front of a line.
class SerialClient {
 public:
  // Whether the client can take a byte now (an 8250: its receiver buffer is empty).
  virtual bool can_receive() const = 0;
  // A byte that arrived; given only while can_receive().
  virtual void receive(std::uint8_t byte) = 0;

 protected:
  ~SerialClient() = default;
};

class SerialBackend {
 public:
  virtual ~SerialBackend() = default;

  // Opens the line at its first use; a listener waits for its caller here.
  virtual void open() {}
  // The client the line pushes input to from now on (nullptr: none, bytes stay
  // in the line). What the line holds already is pushed at once, as far as the
  // client takes it.
  virtual void attach(SerialClient* client) = 0;
  // The client can take input again: the line pushes what it holds.
  virtual void accept_input() = 0;

  // Where bytes to send go.
  TransmitBuffer& output() { return output_; }
  // Room for another byte.
  bool can_transmit() const { return output_.has_room(); }
  // Everything handed to the line has left this side.
  bool output_empty() const {
    return output_.empty() && sender_idle_.load(std::memory_order_acquire);
  }

  // The modem lines now. A line whose modem lines change without telling (a
  // serial device) is asked each time; others keep them current themselves.
  ModemStatus modem_status() {
    ModemStatus m = modem_polled_ ? read_modem_status() : modem_;
    if (cts_follows_room_) m.cts = can_transmit();
    return m;
  }
  // The same as bits (kModemCts ...).
  std::uint8_t modem_bits() { return modem_bits(can_transmit()); }
  // ... for a caller that has just asked can_transmit() and got `room`.
  std::uint8_t modem_bits(bool room) {
    if (modem_polled_) [[unlikely]] return modem_bits_of(modem_status());
    return room ? modem_bits_with_room_ : modem_bits_without_room_;
  }

  // The modem lines are asked of the device at each read (modem_bits() then
  // may change from one read to the next without the line doing anything).
  bool modem_polled() const { return modem_polled_; }

  virtual void set_line_format(const LineFormat& format) = 0;
  // The format as last set, or as the device had it when the line opened.
  virtual LineFormat format() const = 0;
  virtual void set_modem_control(bool dtr, bool rts) = 0;
  // RTS as last set (a FOSSIL call that changes DTR keeps it).
  virtual bool rts() const = 0;

 protected:
  explicit SerialBackend(std::size_t output_bytes, TransmitBuffer::Owner* owner = nullptr)
      : output_(output_bytes, owner) {}
  // For lines with `modem_polled_`.
  virtual ModemStatus read_modem_status() { return modem_; }

  // The modem lines of a line that keeps them itself (not `modem_polled_`),
  // given after `cts_follows_room_`: the bits are worked out here for both
  // answers of can_transmit(), so the read before every byte only picks one.
  void set_modem(const ModemStatus& m) {
    modem_ = m;
    const std::uint8_t bits = modem_bits_of(m);
    const auto without_cts = static_cast<std::uint8_t>(bits & ~kModemCts);
    modem_bits_with_room_ = cts_follows_room_ ? static_cast<std::uint8_t>(bits | kModemCts) : bits;
    modem_bits_without_room_ = cts_follows_room_ ? without_cts : bits;
  }

  TransmitBuffer output_;
  // The sender holds nothing of its own beyond the transmit buffer (bytes it
  // took out but could not write yet, say).
  std::atomic<bool> sender_idle_{true};
  ModemStatus modem_{.cts = true};
  std::uint8_t modem_bits_with_room_ = kModemCts;
  std::uint8_t modem_bits_without_room_ = kModemCts;
  bool modem_polled_ = false;
  // Lines without a CTS of their own report room as CTS, so a driver that
  // waits for CTS waits for room too. A change takes effect at the next set_modem().
  bool cts_follows_room_ = false;
};

// The chip of a port without a line: transmit always ready, CTS on, no
// carrier, nothing arrives, sent bytes are dropped. The first open() runs the
// notice set for it (the sysop learns which variable to set).
class NoLine final : public SerialBackend {
 public:
  NoLine() : SerialBackend(2) { output_.set_dropping(true); }
  void set_open_notice(std::function<void()> notice) { open_notice_ = std::move(notice); }
  void open() override {
    if (open_notice_) std::exchange(open_notice_, nullptr)();
  }
  void attach(SerialClient*) override {}
  void accept_input() override {}
  void set_line_format(const LineFormat&) override {}
  LineFormat format() const override { return LineFormat{}; }
  void set_modem_control(bool, bool) override {}
  bool rts() const override { return true; }

 private:
  std::function<void()> open_notice_;
};

}  // namespace platform
