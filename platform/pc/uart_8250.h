// A virtual 8250 UART on the port bus, with a SerialBackend (a host line, or
// nothing) behind it.
//
// Power-on reset (`reset()`): IER 00h, LCR 03h (8 data bits, no parity, 1 stop
// bit), divisor 12 (9600 bit/s), MCR 03h, LSR THRE and TEMT, SCR 00h, no byte
// received. MCR starts with DTR and RTS raised, unlike a cold 8250, because the
// BBS hands the door a line whose caller is connected: a driver that ORs OUT2
// into MCR must not hang the caller up.
//
// Received data: DR is set when the line has a byte; the byte stays in the host
// line until RBR is read, so a byte the driver does not take (its ring is full)
// is neither lost nor overwritten. Reading RBR clears DR and, when another
// byte waits, sets it again: a new edge on the IRQ line per byte.
//
// Transmit: THR hands the byte to the line. LSR THRE and MSR CTS report what the
// line can take; a read that would report "not ready" first blocks up to 50 ms
// of real time for the line, so a driver polling LSR or MSR never spins.
//
// Line settings are applied to the backend when LCR is written with DLAB clear
// (the divisor with it); DTR and RTS whenever MCR changes them.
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

class Uart8250 final : public PortDevice, private LineWatcher {
 public:
  static constexpr int kBlockedPollMs = 50;

  // `source` tells this chip apart from others that share its IRQ line.
  Uart8250(Pic8259& pic, unsigned source, ComPortPlace place, SerialBackend& backend);
  Uart8250(const Uart8250&) = delete;
  Uart8250& operator=(const Uart8250&) = delete;

  void reset();
  // A different line behind the chip (tests use fakes); it opens at the next access.
  void set_backend(SerialBackend& backend);
  // Where the chip keeps, as `bit` of `*word`, whether the next delivery
  // point must poll its line: while the line is open, always, or, when the
  // line reports its changes, after a change only.
  void set_poll_flag(std::uint32_t* word, std::uint32_t bit) {
    poll_word_ = word;
    poll_bit_ = bit;
    update_poll_flag();
  }
  // Polls the line: DR follows whether it has a byte for RBR.
  void poll_line() {
    if (line_opened_)
      set_data_ready(cached_ ? cached_->input_waiting : backend_->peek().has_value());
  }
  // The delivery point's poll; clears the dirty flag.
  void poll_at_point() {
    input_dirty_ = false;
    update_poll_flag();
    poll_line();
  }

  std::uint16_t base() const { return place_.base; }
  int irq() const { return place_.irq; }
  std::uint32_t rate_bps() const;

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
  void update_poll_flag() {
    if (!poll_word_) return;
    const bool poll = line_opened_ && (!watched_ || input_dirty_);
    *poll_word_ = poll ? (*poll_word_ | poll_bit_) : (*poll_word_ & ~poll_bit_);
  }
  // LineWatcher
  void input_changed() override {
    input_dirty_ = true;
    update_poll_flag();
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
  std::uint8_t read_lsr();
  std::uint8_t read_msr();
  std::uint8_t modem_bits(const ModemStatus& status) const;
  // The line's answers, from its cached status where it has one.
  bool line_can_transmit() const {
    return cached_ ? cached_->can_transmit : backend_->can_transmit();
  }
  bool line_output_empty() const {
    return cached_ ? cached_->output_empty : backend_->output_empty();
  }
  ModemStatus line_modem_status() {
    return cached_ && cached_->modem_cached ? cached_->modem : backend_->modem_status();
  }
  void attach_backend(SerialBackend& backend);

  Pic8259& pic_;
  unsigned source_ = 0;
  ComPortPlace place_;
  SerialBackend* backend_ = nullptr;
  const LineStatus* cached_ = nullptr;  // the backend's cached status, if it has one
  bool line_opened_ = false;
  bool watched_ = false;    // the line reports changes of its input
  bool input_dirty_ = true;  // ... and has done so since the last poll
  std::uint32_t* poll_word_ = nullptr;
  std::uint32_t poll_bit_ = 0;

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
