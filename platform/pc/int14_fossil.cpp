#include "platform/pc/int14_fossil.h"

#include <algorithm>
#include <utility>

#include "platform/pc/fossil_functions.h"

namespace platform {

using namespace fossil;

namespace {

// Bits 7-5 of the line byte; code 0 names no rate the door can send.
// clang-format off
constexpr std::array<std::uint32_t, 8> kRateOfCode = {
    0, 150, 300, 600, 1200, 2400, 4800, 9600,
};
// clang-format on

// How often a wait for input looks at a line whose modem lines change without
// telling (a serial device's DCD), in door time.
constexpr std::int64_t kModemPollMs = 250;

}  // namespace

Int14Fossil::Int14Fossil(std::array<SerialBackend*, 8> lines, Waiter& waiter) : waiter_(waiter) {
  for (std::size_t i = 0; i < lines.size(); ++i) ports_[i].line = lines[i];
}

Int14Fossil::~Int14Fossil() {
  for (Port& port : ports_) {
    if (port.opened) port.line->attach(nullptr);
  }
}

void Int14Fossil::call_slowly(FossilRegs& regs) {
  const std::uint8_t function = regs.ah();
  if (regs.dx >= ports_.size() || ports_[regs.dx].line == nullptr) {
    if (function == kInit) note_missing_line(regs.dx);
    return;
  }
  Port& port = ports_[regs.dx];
  SerialBackend& line = *port.line;
  if (function == kInit) {
    // The presence check does not need the line: a listener is not opened here.
    regs.ax = kSignature;
    regs.set_bh(kRevision);
    regs.set_bl(kHighestFunction);
    return;
  }
  switch (function) {
    case kSetLine:
      open(port);
      set_line(line, regs.al());
      regs.ax = status(port);
      return;
    case kSendByte:
      open(port);
      // A wait is a pass of the Waiter (a poll): only when the buffer is full.
      if (!port.stalled && !line.can_transmit()) hold(port, [&line] { return line.can_transmit(); });
      if (!port.stalled) line.output().push(regs.al());
      regs.ax = status(port);
      return;
    case kReceiveByte:
      open(port);
      if (!port.latch) wait_for_input(port);
      if (const auto byte = take(port)) {
        regs.ax = *byte;
      } else {
        regs.ax = static_cast<std::uint16_t>(kTimeout << 8);
      }
      return;
    case kStatus:
      open(port);
      regs.ax = status(port);
      return;
    case kSetDtr:
      open(port);
      line.set_modem_control(regs.al() == 1, line.rts());
      return;
    case kFlushOutput:
      open(port);
      if (!port.stalled && !line.output_empty()) hold(port, [&line] { return line.output_empty(); });
      return;
    case kPeek:
      open(port);
      regs.ax = port.latch ? *port.latch : kNothingWaiting;
      return;
    default:
      return;
  }
}

void Int14Fossil::note_missing_line(std::uint16_t dx) {
  bool& noticed = missing_noticed_[std::min<std::size_t>(dx, ports_.size())];
  if (noticed || !missing_line_notice_) return;
  noticed = true;
  missing_line_notice_(dx);
}

void Int14Fossil::open(Port& port) {
  if (port.opened) return;
  port.opened = true;
  port.line->open();
  port.line->attach(&port);
}

std::optional<std::uint8_t> Int14Fossil::take(Port& port) {
  const std::optional<std::uint8_t> byte = std::exchange(port.latch, std::nullopt);
  if (byte) port.line->accept_input();
  return byte;
}

void Int14Fossil::check_signal() const {
  if (signal_check_) signal_check_();
}

void Int14Fossil::wait_for_input(Port& port) {
  const auto arrived = [this, &port] {
    check_signal();
    return port.latch.has_value() || port.lost || !port.line->modem_status().carrier;
  };
  // Looked at now and then: a serial device's DCD gives no descriptor event.
  while (!waiter_.wait_until(arrived, kModemPollMs)) {
  }
}

void Int14Fossil::hold(Port& port, const std::function<bool()>& ready) {
  DoorClock& clock = waiter_.clock();
  const std::int64_t start = clock.now_ms();
  const auto gives_up = [this, start] { return hold_check_ && hold_check_(start); };
  for (;;) {
    const std::int64_t left = kSendHoldBoundMs - (clock.now_ms() - start);
    if (left <= 0) {
      // The caller took nothing for the whole bound: gone, as far as the door can tell.
      port.stalled = true;
      port.lost = true;
      return;
    }
    if (gives_up()) {
      port.stalled = true;
      return;
    }
    // Woken by the line's own events; the kit's check changes with the clock's
    // minute, so the wait ends there at the latest.
    if (waiter_.wait_until(
            [&] {
              check_signal();
              return ready() || gives_up();
            },
            std::min(left, clock.ms_to_next_minute())) &&
        ready())
      return;
  }
}

void Int14Fossil::set_line(SerialBackend& line, std::uint8_t line_byte) {
  LineFormat format = line.format();
  if (const std::uint32_t rate = kRateOfCode[(line_byte & kRateMask) >> 5]; rate != 0) {
    format.rate_bps = rate;
  }
  switch (line_byte & kParityMask) {
    case kParityOdd: format.parity = Parity::Odd; break;
    case kParityEven: format.parity = Parity::Even; break;
    default: format.parity = Parity::None; break;
  }
  format.stop_bits = (line_byte & kTwoStopBits) ? 2 : 1;
  format.data_bits = 5 + (line_byte & kDataBitsMask);
  line.set_line_format(format);
}

}  // namespace platform
