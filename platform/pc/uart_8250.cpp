#include "platform/pc/uart_8250.h"

namespace platform {

using namespace uart8250;

namespace {

constexpr std::uint8_t kControlLines = kMcrDtr | kMcrRts;
constexpr std::uint8_t kModemLines = kMsrCts | kMsrDsr | kMsrRi | kMsrDcd;
constexpr std::uint16_t kPowerOnDivisor = 12;  // 9600 bit/s

}  // namespace

Uart8250::Uart8250(Pic8259& pic, unsigned source, ComPortPlace place, SerialBackend& backend)
    : pic_(pic), source_(source), place_(place) {
  attach_backend(backend);
  reset();
}

void Uart8250::attach_backend(SerialBackend& backend) {
  if (backend_) backend_->set_watcher(nullptr);
  backend_ = &backend;
  watched_ = backend_->set_watcher(this);
  cached_ = backend_->cached_status();
}

void Uart8250::reset() {
  rbr_ = 0;
  ier_ = 0;
  lcr_ = kLcrEightBits;
  mcr_ = kMcrDtr | kMcrRts;
  scr_ = 0;
  divisor_ = kPowerOnDivisor;
  data_ready_ = false;
  applied_format_.reset();
  applied_control_ = kControlLines;  // what a line assumes until told otherwise
  update_irq();
  // DR comes back at the next delivery point if the line still has a byte.
  input_dirty_ = true;
  update_poll_flag();
}

void Uart8250::set_backend(SerialBackend& backend) {
  attach_backend(backend);
  line_opened_ = false;
  input_dirty_ = true;
  update_poll_flag();
  data_ready_ = false;
  applied_format_.reset();
  applied_control_ = kControlLines;
  update_irq();
}

std::uint32_t Uart8250::rate_bps() const {
  return divisor_ == 0 ? 0 : kDivisorBaseBps / divisor_;
}

void Uart8250::open_line_now() {
  line_opened_ = true;
  update_poll_flag();
  backend_->open();
  msr_reported_ = modem_bits(line_modem_status());
}

std::uint8_t Uart8250::in(std::uint16_t port) {
  open_line();
  const bool dlab = (lcr_ & kLcrDlab) != 0;
  switch (static_cast<std::uint16_t>(port - place_.base)) {
    case kRbr: return dlab ? static_cast<std::uint8_t>(divisor_ & 0xFF) : read_rbr();
    case kIer: return dlab ? static_cast<std::uint8_t>(divisor_ >> 8) : ier_;
    case kIir:
      return (ier_ & kIerReceivedData) && data_ready_ ? kIirReceivedData : kIirNoInterrupt;
    case kLcr: return lcr_;
    case kMcr: return mcr_;
    case kLsr: return read_lsr();
    case kMsr: return read_msr();
    case kScr: return scr_;
    default: return 0xFF;
  }
}

void Uart8250::out(std::uint16_t port, std::uint8_t value) {
  open_line();
  const bool dlab = (lcr_ & kLcrDlab) != 0;
  switch (static_cast<std::uint16_t>(port - place_.base)) {
    case kThr:
      if (dlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
      } else {
        backend_->transmit(value);
      }
      return;
    case kIer:
      if (dlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
      } else {
        ier_ = value & 0x0F;
        update_irq();
      }
      return;
    case kFcr: return;  // no FIFO on an 8250
    case kLcr:
      lcr_ = value;
      if (!(lcr_ & kLcrDlab)) apply_line_format();
      return;
    case kMcr: {
      // The driver writes the same MCR before every byte it sends: no change
      // (the IRQ line follows MCR, and DTR and RTS are where the line has them).
      if ((value & 0x1F) == mcr_ && (mcr_ & kControlLines) == applied_control_) return;
      mcr_ = value & 0x1F;
      update_irq();
      const std::uint8_t control = mcr_ & kControlLines;
      if (control != applied_control_) {
        applied_control_ = control;
        backend_->set_modem_control((control & kMcrDtr) != 0, (control & kMcrRts) != 0);
      }
      return;
    }
    case kLsr:
    case kMsr: return;  // status registers: writes are not meaningful
    case kScr: scr_ = value; return;
    default: return;
  }
}

std::uint8_t Uart8250::read_rbr() {
  if (!data_ready_) return rbr_;  // stale, as the chip's latch keeps it
  if (const auto byte = backend_->receive()) rbr_ = *byte;
  set_data_ready(false);
  poll_line();  // the next byte raises the line anew
  return rbr_;
}

std::uint8_t Uart8250::read_lsr() {
  poll_line();
  if (!line_can_transmit()) backend_->wait_until_writable(kBlockedPollMs);
  std::uint8_t lsr = 0;
  if (data_ready_) lsr |= kLsrDataReady;
  if (line_can_transmit()) lsr |= kLsrThrEmpty;
  if (line_output_empty()) lsr |= kLsrTransmitterEmpty;
  return lsr;
}

std::uint8_t Uart8250::read_msr() {
  ModemStatus status = line_modem_status();
  // Only a live line holds the sender off; a dead one must not stall a CTS poll.
  if (status.carrier && !status.cts) {
    backend_->wait_until_writable(kBlockedPollMs);
    status = line_modem_status();
  }
  const std::uint8_t now = modem_bits(status);
  const std::uint8_t changed = now ^ msr_reported_;
  if (changed == 0) return now;
  std::uint8_t deltas = 0;
  if (changed & kMsrCts) deltas |= kMsrDeltaCts;
  if (changed & kMsrDsr) deltas |= kMsrDeltaDsr;
  if ((changed & kMsrRi) && !(now & kMsrRi)) deltas |= kMsrTrailingRi;
  if (changed & kMsrDcd) deltas |= kMsrDeltaDcd;
  msr_reported_ = now;
  return now | deltas;
}

std::uint8_t Uart8250::modem_bits(const ModemStatus& status) const {
  std::uint8_t bits = 0;
  if (status.cts) bits |= kMsrCts;
  if (status.dsr) bits |= kMsrDsr;
  if (status.ring) bits |= kMsrRi;
  if (status.carrier) bits |= kMsrDcd;
  return bits & kModemLines;
}

void Uart8250::apply_line_format() {
  LineFormat format;
  format.rate_bps = rate_bps();
  // A divisor of 0 stands for no rate at all: keep the one the line has.
  if (format.rate_bps == 0) format.rate_bps = applied_format_ ? applied_format_->rate_bps : 9600;
  format.data_bits = 5 + (lcr_ & kLcrWordLength);
  format.stop_bits = (lcr_ & kLcrTwoStopBits) ? 2 : 1;
  if (!(lcr_ & kLcrParityEnable)) {
    format.parity = Parity::None;
  } else if (lcr_ & kLcrStickParity) {
    format.parity = (lcr_ & kLcrEvenParity) ? Parity::Space : Parity::Mark;
  } else {
    format.parity = (lcr_ & kLcrEvenParity) ? Parity::Even : Parity::Odd;
  }
  if (applied_format_ == format) return;
  applied_format_ = format;
  backend_->set_line_format(format);
}

std::string_view Uart8250::register_name(std::uint16_t port, PortAccess access) const {
  const bool dlab = (lcr_ & kLcrDlab) != 0;
  const bool write = access == PortAccess::Write;
  switch (static_cast<std::uint16_t>(port - place_.base)) {
    case kRbr: return dlab ? "DLL" : write ? "THR" : "RBR";
    case kIer: return dlab ? "DLM" : "IER";
    case kIir: return write ? "FCR" : "IIR";
    case kLcr: return "LCR";
    case kMcr: return "MCR";
    case kLsr: return "LSR";
    case kMsr: return "MSR";
    case kScr: return "SCR";
    default: return "?";
  }
}

}  // namespace platform
