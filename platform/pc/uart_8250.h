// A virtual 8250 UART on the port bus, with a SerialBackend (a host line, or
// nothing) behind it.
//
// Power-on reset (`reset()`): IER 00h, LCR 03h (8 data bits, no parity, 1 stop
// bit), divisor 12 (9600 bit/s), MCR 03h, LSR THRE and TEMT, SCR 00h, no byte
// received. MCR starts with DTR and RTS raised, unlike a cold 8250, because the
// BBS hands the door a line whose caller is connected: a driver that ORs OUT2
// into MCR must not hang the caller up.
//
// Received data: the line pushes each byte that arrives into RBR while RBR is
// empty (DR clear); the others wait in the line, so a byte the driver does not
// take (its ring is full) is neither lost nor overwritten. Reading RBR clears
// DR and lets the line push the next byte, which sets DR again: a new edge on
// the IRQ line per byte.
//
// Transmit: THR appends the byte to the line's transmit buffer. LSR THRE and
// MSR CTS report what the line can take now; register reads never wait (a
// driver that polls them waits through the door's Waiter between reads).
//
// Line settings are applied to the backend when LCR is written with DLAB clear
// (the divisor with it; divisor 0 keeps the line's rate); DTR and RTS whenever
// MCR changes them. The chip opens its line, and becomes the line's client, at
// its first register access.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/pc/com_ports.h"
#include "platform/pc/pic_8259.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/serial_backend.h"
#include "platform/pc/uart_8250_registers.h"

namespace platform {

class Uart8250 final : public PortDevice, private SerialClient {
 public:
  // `source` tells this chip apart from others that share its IRQ line.
  Uart8250(Pic8259& pic, unsigned source, ComPortPlace place, SerialBackend& backend);
  Uart8250(const Uart8250&) = delete;
  Uart8250& operator=(const Uart8250&) = delete;
  ~Uart8250() override;

  void reset();
  // A different line behind the chip (tests use fakes); it opens at the next access.
  void set_backend(SerialBackend& backend);

  std::uint16_t base() const { return place_.base; }
  int irq() const { return place_.irq; }
  std::uint32_t rate_bps() const;
  // DR: a received byte waits in RBR.
  bool data_ready() const { return data_ready_; }

  // PortDevice. Inline: a driver that reaches the chip through
  // PortBus::in_from/out_to runs the registers' code without a call.
  [[gnu::always_inline]] std::uint8_t in(std::uint16_t port) override {
    open_line();
    return in_settled(port);
  }
  [[gnu::always_inline]] void out(std::uint16_t port, std::uint8_t value) override {
    open_line();
    out_settled(port, value);
  }
  // Once the line is open no access waits (only opening does: a listener).
  bool settled() const { return line_opened_; }
  // `kept`: the bits the reader looks at. A read does all it does to the chip
  // either way; only status bits nobody looks at are not worked out.
  [[gnu::always_inline]] std::uint8_t in_settled(std::uint16_t port, std::uint8_t kept = 0xFF) {
    return in_register(static_cast<std::uint16_t>(port - place_.base), kept);
  }
  [[gnu::always_inline]] void out_settled(std::uint16_t port, std::uint8_t value) {
    out_register(static_cast<std::uint16_t>(port - place_.base), value);
  }
  // The same by register offset (0-7), for a caller holding the chip itself.
  [[gnu::always_inline]] std::uint8_t in_register(std::uint16_t offset, std::uint8_t kept = 0xFF) {
    const bool dlab = (lcr_ & uart8250::kLcrDlab) != 0;
    switch (offset) {
      case uart8250::kRbr: return dlab ? static_cast<std::uint8_t>(divisor_ & 0xFF) : read_rbr();
      case uart8250::kIer: return dlab ? static_cast<std::uint8_t>(divisor_ >> 8) : ier_;
      case uart8250::kIir:
        return (ier_ & uart8250::kIerReceivedData) && data_ready_ ? uart8250::kIirReceivedData
                                                                   : uart8250::kIirNoInterrupt;
      case uart8250::kLcr: return lcr_;
      case uart8250::kMcr: return mcr_;
      case uart8250::kLsr: return read_lsr(kept);
      case uart8250::kMsr: return read_msr();
      case uart8250::kScr: return scr_;
      default: return 0xFF;
    }
  }
  [[gnu::always_inline]] void out_register(std::uint16_t offset, std::uint8_t value) {
    if (offset == uart8250::kThr && !(lcr_ & uart8250::kLcrDlab)) {
      backend_->output().push(value);
      return;
    }
    // The driver writes the same MCR before every byte it sends: no change
    // (the IRQ line follows MCR, and DTR and RTS are where the line has them).
    if (offset == uart8250::kMcr && (value & 0x1F) == mcr_ &&
        (mcr_ & kControlLines) == applied_control_)
      return;
    out_slowly(offset, value);
  }
  std::string_view register_name(std::uint16_t port, PortAccess access) const override;

  // What the accesses of a driver's send (MCR := `mcr`, MSR, LSR, THR) do,
  // from the chip's state when the run begins, for a run of sends in which
  // nothing else reaches the chip or its line: no delivery hook ran
  // (no handler, no line input), nothing waited (no line source ran) and no
  // other code ran. Only those change the chip's registers, the line's modem
  // bits and the writer's side of the transmit buffer, so each answer here is
  // the one in_register() or out_register() would give.
  class SteadySend {
   public:
    // With room the line's modem bits are the last MSR read's, so the read
    // reports them with no deltas; LSR shows THRE. Without room the run ends:
    // the registers themselves answer from that access on.
    bool has_room() const { return out_.has_room(); }
    std::uint8_t msr() const { return msr_; }
    // THR with DLAB clear: the byte goes to the line (only after has_room()).
    void write_thr(std::uint8_t byte) { out_.push(byte); }

   private:
    friend class Uart8250;
    SteadySend(TransmitBuffer& out, std::uint8_t msr) : out_(out), msr_(msr) {}
    TransmitBuffer::Run out_;
    std::uint8_t msr_;
  };
  // Such a run from the state now, when writing `mcr` to MCR changes nothing,
  // DLAB is clear and an MSR read with room shows no change; otherwise none.
  std::optional<SteadySend> steady_send(std::uint8_t mcr) {
    if (!line_opened_ || (lcr_ & uart8250::kLcrDlab) || (mcr & 0x1F) != mcr_ ||
        (mcr_ & kControlLines) != applied_control_ || backend_->modem_polled() ||
        backend_->modem_bits(true) != msr_reported_)
      return std::nullopt;
    return SteadySend(backend_->output(), msr_reported_);
  }

 private:
  static constexpr std::uint8_t kControlLines = uart8250::kMcrDtr | uart8250::kMcrRts;

  // The writes that change the chip's settings.
  void out_slowly(std::uint16_t offset, std::uint8_t value);
  // The one place that derives the interrupt line from the chip's state:
  // received data, enabled by IER bit 0, gated by OUT2. The 8259's mask is
  // applied by the controller.
  void update_irq() {
    const bool high =
        (ier_ & uart8250::kIerReceivedData) && data_ready_ && (mcr_ & uart8250::kMcrOut2);
    pic_.set_line(place_.irq, source_, high);
  }
  // SerialClient
  bool can_receive() const override { return !data_ready_; }
  void receive(std::uint8_t byte) override {
    rbr_ = byte;
    set_data_ready(true);
  }
  void open_line() {
    if (!line_opened_) open_line_now();
  }
  void open_line_now();
  void set_data_ready(bool ready) {
    if (data_ready_ == ready) return;
    data_ready_ = ready;
    update_irq();
  }
  void apply_line_format();
  std::uint8_t read_rbr() {
    if (!data_ready_) return rbr_;  // stale, as the chip's latch keeps it
    const std::uint8_t byte = rbr_;
    set_data_ready(false);
    backend_->accept_input();  // the next byte sets DR again: a new edge
    return byte;
  }
  [[gnu::always_inline]] std::uint8_t read_lsr(std::uint8_t kept) const {
    std::uint8_t lsr = 0;
    if (data_ready_) lsr |= uart8250::kLsrDataReady;
    if ((kept & uart8250::kLsrThrEmpty) && backend_->can_transmit()) lsr |= uart8250::kLsrThrEmpty;
    if ((kept & uart8250::kLsrTransmitterEmpty) && backend_->output_empty())
      lsr |= uart8250::kLsrTransmitterEmpty;
    return lsr;
  }
  [[gnu::always_inline]] std::uint8_t read_msr() {
    static_assert(kModemCts == uart8250::kMsrCts && kModemDsr == uart8250::kMsrDsr &&
                  kModemRing == uart8250::kMsrRi && kModemCarrier == uart8250::kMsrDcd);
    const std::uint8_t now = backend_->modem_bits();
    const std::uint8_t changed = now ^ msr_reported_;
    if (changed == 0) [[likely]] return now;
    return with_deltas(now, changed);
  }
  std::uint8_t with_deltas(std::uint8_t now, std::uint8_t changed);

  Pic8259& pic_;
  unsigned source_ = 0;
  ComPortPlace place_;
  SerialBackend* backend_ = nullptr;
  bool line_opened_ = false;

  std::uint8_t rbr_ = 0;
  std::uint8_t ier_ = 0;
  std::uint8_t lcr_ = 0;
  std::uint8_t mcr_ = 0;
  std::uint8_t scr_ = 0;
  std::uint16_t divisor_ = 0;
  bool data_ready_ = false;
  std::uint8_t msr_reported_ = 0;  // modem bits of the last MSR read, for the deltas
  std::optional<LineFormat> applied_format_;
  std::uint8_t applied_control_ = 0;  // DTR and RTS as last given to the line
};

}  // namespace platform
