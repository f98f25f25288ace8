/*
 * Carries out the chip's less frequent work: reset, opening or changing the line, and register
 * writes that alter settings. A write first updates the chip's own registers; the interrupt line
 * is then derived again where it depends on them. The backend is told of a line format or of DTR
 * and RTS only when they differ from what was last applied.
 */
#include "platform/pc/uart_8250.h"

namespace platform {

using namespace uart8250;

namespace {

constexpr std::uint16_t kPowerOnDivisor = 12;  // 9600 bit/s

}  // namespace

Uart8250::Uart8250(Pic8259& pic, unsigned source, ComPortPlace place, SerialBackend& backend)
    : pic_(pic), source_(source), place_(place), backend_(&backend) {
  reset();
}

Uart8250::~Uart8250() {
  // A line that was opened holds this chip as its client and must let go before the chip is gone.
  if (line_opened_) backend_->attach(nullptr);
}

void Uart8250::reset() {
  ier_ = 0;
  lcr_ = kLcrEightBits;
  mcr_ = kMcrDtr | kMcrRts;
  scr_ = 0;
  divisor_ = kPowerOnDivisor;
  applied_format_.reset();
  applied_control_ = kControlLines;  // what a line assumes until told otherwise
  // A byte the line already pushed stays in RBR: the caller typed it.
  update_irq();
}

void Uart8250::set_backend(SerialBackend& backend) {
  // The old line is detached while `backend_` still points to it. Its unread byte is given up
  // below, and update_irq() then lowers the interrupt line.
  if (line_opened_) backend_->attach(nullptr);
  backend_ = &backend;
  line_opened_ = false;
  data_ready_ = false;
  applied_format_.reset();
  applied_control_ = kControlLines;
  update_irq();
}

std::uint32_t Uart8250::rate_bps() const {
  // Divisor 12 gives 9600; 0 gives 0 rather than a division by zero.
  return divisor_ == 0 ? 0 : kDivisorBaseBps / divisor_;
}

void Uart8250::open_line_now() {
  line_opened_ = true;
  backend_->open();
  // Taken as the baseline, so the modem state found at opening does not show up as deltas in the
  // first MSR read.
  msr_reported_ = backend_->modem_bits();
  backend_->attach(this);
}

void Uart8250::out_slowly(std::uint16_t offset, std::uint8_t value) {
  const bool dlab = (lcr_ & kLcrDlab) != 0;
  switch (offset) {
    case kThr:  // with DLAB set (DLAB clear is handled inline)
      // The other half of the divisor is kept: 0Ch written over 0180h gives 010Ch. The line learns
      // the rate at the next LCR write with DLAB clear.
      divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
      return;
    case kIer:
      if (dlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
      } else {
        ier_ = value & 0x0F;
        // Enabling received data while a byte already waits raises the interrupt line at once, if
        // OUT2 is set.
        update_irq();
      }
      return;
    case kFcr: return;  // no FIFO on an 8250
    case kLcr:
      lcr_ = value;
      if (!(lcr_ & kLcrDlab)) apply_line_format();
      return;
    case kMcr: {
      mcr_ = value & 0x1F;
      update_irq();
      const std::uint8_t control = mcr_ & kControlLines;
      // A write that only switches OUT2 affects the interrupt line and does not reach the backend.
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

// Reports each change once, as `msr_reported_` moves on to `now`: with B0h last reported and 30h
// now, carrier has dropped and the read gives 38h, the next one 30h. Ring sets its delta only when
// it ends.
std::uint8_t Uart8250::with_deltas(std::uint8_t now, std::uint8_t changed) {
  std::uint8_t deltas = 0;
  if (changed & kMsrCts) deltas |= kMsrDeltaCts;
  if (changed & kMsrDsr) deltas |= kMsrDeltaDsr;
  if ((changed & kMsrRi) && !(now & kMsrRi)) deltas |= kMsrTrailingRi;
  if (changed & kMsrDcd) deltas |= kMsrDeltaDcd;
  msr_reported_ = now;
  return now | deltas;
}

void Uart8250::apply_line_format() {
  LineFormat format;
  format.rate_bps = rate_bps();
  // A divisor of 0 stands for no rate at all: keep the one the line has.
  if (format.rate_bps == 0) format.rate_bps = backend_->format().rate_bps;
  format.data_bits = 5 + (lcr_ & kLcrWordLength);
  format.stop_bits = (lcr_ & kLcrTwoStopBits) ? 2 : 1;
  if (!(lcr_ & kLcrParityEnable)) {
    format.parity = Parity::None;
  } else if (lcr_ & kLcrStickParity) {
    // With stick parity the even bit selects a constant parity bit, so this case is tested before
    // even and odd.
    format.parity = (lcr_ & kLcrEvenParity) ? Parity::Space : Parity::Mark;
  } else {
    format.parity = (lcr_ & kLcrEvenParity) ? Parity::Even : Parity::Odd;
  }
  // After a reset or a change of line nothing is recorded as applied, so the first format is sent.
  if (applied_format_ == format) return;
  applied_format_ = format;
  backend_->set_line_format(format);
}

std::string_view Uart8250::register_name(std::uint16_t port, PortAccess access) const {
  const bool dlab = (lcr_ & kLcrDlab) != 0;
  const bool write = access == PortAccess::Write;
  // A port below the base wraps to a large offset and ends as "?".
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
