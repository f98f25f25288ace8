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

#include "platform/pc/pic_8259.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/serial_backend.h"
#include "platform/pc/uart_8250_registers.h"

namespace platform {

struct ComPortPlace {
  std::uint16_t base = 0;
  int irq = 0;
};

// The PC's usual places of COM1..COM8.
// clang-format off
inline constexpr std::array<ComPortPlace, 8> kComPortTable = {{
    {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3},
    {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3},
}};
// clang-format on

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

  // PortDevice
  std::uint8_t in(std::uint16_t port) override;
  void out(std::uint16_t port, std::uint8_t value) override;
  std::string_view register_name(std::uint16_t port, PortAccess access) const override;

 private:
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
  std::uint8_t read_rbr();
  std::uint8_t read_lsr() const;
  std::uint8_t read_msr();
  std::uint8_t modem_bits(const ModemStatus& status) const;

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
