// The INT 14h FOSSIL driver substitute: answers the FOSSIL calls the door
// makes, on the same host lines as the virtual 8250s and through the same
// contract (serial_backend.h): it becomes a line's client at its first call
// for the port, with a one-byte receive latch as the chip has its RBR. It
// answers as loaded for port DX (0 = COM1) exactly when DOORKIT_COM<DX+1> is
// set; for any other port it leaves the registers as they are, as if no driver
// were there.
//
// Its waits (room to send, a byte to read, output to leave) go through the
// Waiter, so every other source is serviced and signals still end the door.
// The waits for room and for the flush are bounded as the UART driver's are
// (kSendHoldBoundMs of door time, counted as a lost carrier from then on), and
// end sooner when the kit's SendHoldCheck says so (the line is then stalled:
// sends and flushes return at once, the carrier is as the line has it). A
// port stays stalled until the program ends.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/core/waiter.h"
#include "platform/pc/fossil_functions.h"
#include "platform/pc/serial_backend.h"

namespace platform {

// The register block handed to INT 14h and read back after it.
struct FossilRegs {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t bp = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  std::uint16_t ds = 0;
  std::uint16_t es = 0;
  std::uint16_t flags = 0;

  std::uint8_t ah() const { return high(ax); }
  std::uint8_t al() const { return low(ax); }
  std::uint8_t bh() const { return high(bx); }
  std::uint8_t bl() const { return low(bx); }
  std::uint8_t dh() const { return high(dx); }
  std::uint8_t dl() const { return low(dx); }
  void set_ah(std::uint8_t v) { ax = with_high(ax, v); }
  void set_al(std::uint8_t v) { ax = with_low(ax, v); }
  void set_bh(std::uint8_t v) { bx = with_high(bx, v); }
  void set_bl(std::uint8_t v) { bx = with_low(bx, v); }
  void set_dh(std::uint8_t v) { dx = with_high(dx, v); }
  void set_dl(std::uint8_t v) { dx = with_low(dx, v); }

  friend bool operator==(const FossilRegs&, const FossilRegs&) = default;

 private:
  static std::uint8_t high(std::uint16_t r) { return static_cast<std::uint8_t>(r >> 8); }
  static std::uint8_t low(std::uint16_t r) { return static_cast<std::uint8_t>(r & 0xFF); }
  static std::uint16_t with_high(std::uint16_t r, std::uint8_t v) {
    return static_cast<std::uint16_t>((r & 0x00FF) | (v << 8));
  }
  static std::uint16_t with_low(std::uint16_t r, std::uint8_t v) {
    return static_cast<std::uint16_t>((r & 0xFF00) | v);
  }
};

class Int14Fossil {
 public:
  // `lines[n]` is the line of FOSSIL port n (COM n+1); nullptr where unset.
  Int14Fossil(std::array<SerialBackend*, 8> lines, Waiter& waiter);
  Int14Fossil(const Int14Fossil&) = delete;
  Int14Fossil& operator=(const Int14Fossil&) = delete;
  ~Int14Fossil();

  // Called in every wait (a pending signal ends the door there).
  void set_signal_check(std::function<void()> check) { signal_check_ = std::move(check); }
  void set_hold_check(SendHoldCheck check) { hold_check_ = std::move(check); }
  // Run once per port (DX) that a door looks for a driver on (04h) and that
  // has no line, and once for any DX beyond the eight ports.
  void set_missing_line_notice(std::function<void(std::uint16_t dx)> notice) {
    missing_line_notice_ = std::move(notice);
  }

  // One INT 14h call: AH the function, DX the port.
  //   00h set line (AL line byte; rate code 000 keeps the line's rate, as a
  //       locked port does) -> AX status    01h send AL, waits for room -> AX status
  //   02h receive, waits -> AH 0, AL byte (AH 80h, AL 0 when the carrier is gone
  //       with nothing left: a FOSSIL would wait for ever)
  //   03h status: AH line status, AL modem status (DCD 80h)
  //   04h init -> AX 1954h, BH revision, BL highest function   06h DTR: AL 1 raise, 0 lower
  //   08h flush output: returns when sent   0Ch peek -> AX FFFFh, or AH 0 and AL the byte
  // Other functions change nothing.
  // A send with room is the call a door makes per byte: inline, the rest not
  // (always: out of line, the slow path's register saves ran on every byte).
  [[gnu::always_inline]] void call(FossilRegs& regs) {
    if (regs.ah() == fossil::kSendByte && regs.dx < ports_.size()) {
      Port& port = ports_[regs.dx];
      if (port.line && port.opened && !port.stalled &&
          port.line->output().push_if_fast(regs.al())) [[likely]] {
        regs.ax = sent_status(port);
        return;
      }
    }
    call_slowly(regs);
  }

  // Port n (0 = COM1) gave up a held send: sends are dropped from now on.
  bool stalled(int port) const { return ports_.at(port).stalled; }

 private:
  struct Port final : SerialClient {
    bool can_receive() const override { return !latch.has_value(); }
    void receive(std::uint8_t byte) override { latch = byte; }

    SerialBackend* line = nullptr;
    bool opened = false;
    std::optional<std::uint8_t> latch;  // the next byte, taken by 02h
    bool stalled = false;  // a held send was given up
    bool lost = false;     // ... by its bound: the carrier counts as lost
  };
  enum class HoldEnd { kReady, kTimedOut, kGivenUp };

  void call_slowly(FossilRegs& regs);
  void open(Port& port);
  // AH line status, AL modem status.
  std::uint16_t status(Port& port) const {
    SerialBackend& line = *port.line;
    const bool room = line.can_transmit();
    std::uint8_t line_status = 0;
    if (port.latch) line_status |= fossil::kInputWaiting;
    // A stalled port takes bytes (and drops them) and has nothing left to send.
    if (port.stalled || room) line_status |= fossil::kOutputRoom;
    if (port.stalled || line.output_empty()) line_status |= fossil::kOutputEmpty;
    // AL has the modem lines where the 8250's MSR has them.
    static_assert(kModemCts == fossil::kCts && kModemDsr == fossil::kDsr &&
                  kModemRing == fossil::kRing && kModemCarrier == fossil::kCarrier);
    std::uint8_t modem = line.modem_bits(room) | fossil::kAlwaysSet;
    if (port.lost) modem &= static_cast<std::uint8_t>(~fossil::kCarrier);
    return static_cast<std::uint16_t>((line_status << 8) | modem);
  }
  // status() right after a byte went in on the buffer's fast path: the port is
  // not stalled (so not lost) and the byte is pending, unless the sender took
  // it meanwhile; "not empty" is true of the moment after the push, and it
  // spares two reads of the sender's state per byte.
  std::uint16_t sent_status(Port& port) const {
    SerialBackend& line = *port.line;
    const bool room = line.can_transmit();
    const std::uint8_t line_status = static_cast<std::uint8_t>(
        (port.latch ? fossil::kInputWaiting : 0) | (room ? fossil::kOutputRoom : 0));
    const std::uint8_t modem = line.modem_bits(room) | fossil::kAlwaysSet;
    return static_cast<std::uint16_t>((line_status << 8) | modem);
  }
  static void set_line(SerialBackend& line, std::uint8_t line_byte);
  std::optional<std::uint8_t> take(Port& port);
  void wait_for_input(Port& port);
  // Waits, bounded, until `ready()`; a port whose wait ran out is stalled.
  void hold(Port& port, const std::function<bool()>& ready);
  void check_signal() const;
  void note_missing_line(std::uint16_t dx);

  std::array<Port, 8> ports_{};
  std::function<void(std::uint16_t)> missing_line_notice_;
  std::array<bool, 9> missing_noticed_{};  // per port, then any DX beyond them
  Waiter& waiter_;
  std::function<void()> signal_check_;
  SendHoldCheck hold_check_;
};

}  // namespace platform
