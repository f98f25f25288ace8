#include "platform/pc/int14_fossil.h"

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

}  // namespace

void Int14Fossil::call(FossilRegs& regs) {
  if (regs.dx >= lines_.size() || lines_[regs.dx] == nullptr) return;
  SerialBackend& line = *lines_[regs.dx];
  const std::uint8_t function = regs.ah();
  if (function == kInit) {
    // The presence check does not need the line: a listener is not opened here.
    regs.ax = kSignature;
    regs.set_bh(kRevision);
    regs.set_bl(kHighestFunction);
    return;
  }
  switch (function) {
    case kSetLine:
      line.open();
      set_line(line, regs.al());
      regs.ax = status(line);
      return;
    case kSendByte:
      line.open();
      // A wait is a pass of the Waiter (a poll): only when the buffer is full.
      if (!line.can_transmit()) line.wait_for_room();
      line.transmit(regs.al());
      regs.ax = status(line);
      return;
    case kReceiveByte:
      line.open();
      if (!line.peek()) line.wait_for_input();
      if (const auto byte = line.receive()) {
        regs.ax = *byte;
      } else {
        regs.ax = static_cast<std::uint16_t>(kTimeout << 8);
      }
      return;
    case kStatus:
      line.open();
      regs.ax = status(line);
      return;
    case kSetDtr:
      line.open();
      line.set_modem_control(regs.al() == 1, line.rts());
      return;
    case kFlushOutput:
      line.open();
      line.drain();
      return;
    case kPeek:
      line.open();
      if (const auto byte = line.peek()) {
        regs.ax = *byte;
      } else {
        regs.ax = kNothingWaiting;
      }
      return;
    default:
      return;
  }
}

std::uint16_t Int14Fossil::status(SerialBackend& line) {
  // Every byte sent returns the status: read it from the line's cached block.
  const LineStatus& cached = *line.cached_status();
  std::uint8_t line_status = 0;
  if (cached.input_waiting) line_status |= kInputWaiting;
  if (cached.can_transmit) line_status |= kOutputRoom;
  if (cached.output_empty) line_status |= kOutputEmpty;
  const ModemStatus m = cached.modem_cached ? cached.modem : line.modem_status();
  std::uint8_t modem = kAlwaysSet;
  if (m.cts) modem |= kCts;
  if (m.dsr) modem |= kDsr;
  if (m.ring) modem |= kRing;
  if (m.carrier) modem |= kCarrier;
  return static_cast<std::uint16_t>((line_status << 8) | modem);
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
