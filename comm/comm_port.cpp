#include "comm/comm_port.h"

#include "support/text.h"

namespace comm {

namespace {

// The UART driver ends a line with LF CR; the FOSSIL binding with CR LF.
constexpr char kUartLineEnd[] = {'\n', '\r'};

std::uint32_t Rate(const ComSettings& s) {
  return static_cast<std::uint32_t>(s.Baud);
}

void UartSendText(CommPort& port, std::string_view text) {
  for (const char c : text) UartSendByte(port.uart, static_cast<std::uint8_t>(c));
}

}  // namespace

CommPort::CommPort(platform::Machine& machine) : uart(machine), fossil(machine), machine_(machine) {
  UartReset(uart);
}

CommDriverKind CommPort::driver() const {
  if (settings.Baud == 0) return CommDriverKind::kNone;
  switch (settings.CommDriver) {
    case 1:
      return CommDriverKind::kFossil;
    case 2:
      return CommDriverKind::kUart;
    default:
      return CommDriverKind::kNone;
  }
}

bool ComCharReady(CommPort& port) {
  switch (port.driver()) {
    case CommDriverKind::kFossil:
      return FossilByteReady(port.fossil, port.settings.ComPort);
    case CommDriverKind::kUart:
      return UartByteReady(port.uart);
    case CommDriverKind::kNone:
      break;
  }
  return false;
}

bool ComRinging(CommPort& port) {
  switch (port.driver()) {
    case CommDriverKind::kFossil:
      return FossilRinging(port.fossil, port.settings.ComPort);
    case CommDriverKind::kUart:
      return UartRinging(port.uart);
    case CommDriverKind::kNone:
      break;
  }
  return false;
}

bool ComCarrier(CommPort& port) {
  switch (port.driver()) {
    case CommDriverKind::kFossil:
      return FossilCarrier(port.fossil, port.settings.ComPort);
    case CommDriverKind::kUart:
      return UartCarrier(port.uart);
    case CommDriverKind::kNone:
      break;
  }
  return false;
}

void ComSendString(CommPort& port, std::string_view text) {
  switch (port.driver()) {
    case CommDriverKind::kFossil:
      FossilSendString(port.fossil, port.settings.ComPort, text);
      return;
    case CommDriverKind::kUart:
      UartSendText(port, text);
      return;
    case CommDriverKind::kNone:
      return;
  }
}

void ComSendLine(CommPort& port, std::string_view text) {
  switch (port.driver()) {
    case CommDriverKind::kFossil:
      FossilSendLine(port.fossil, port.settings.ComPort, text);
      return;
    case CommDriverKind::kUart:
      UartSendText(port, text);
      UartSendText(port, std::string_view(kUartLineEnd, sizeof kUartLineEnd));
      return;
    case CommDriverKind::kNone:
      return;
  }
}

std::uint8_t ComReadChar(CommPort& port) {
  switch (port.driver()) {
    case CommDriverKind::kFossil:
      return FossilReadByte(port.fossil, port.settings.ComPort);
    case CommDriverKind::kUart:
      return UartReadByte(port.uart);
    case CommDriverKind::kNone:
      break;
  }
  return 0;
}

void ComPurgeInput(CommPort& port) {
  switch (port.driver()) {
    case CommDriverKind::kFossil:
      FossilFlushOutput(port.fossil, port.settings.ComPort);
      return;
    case CommDriverKind::kUart:
      UartPurge(port.uart);
      return;
    case CommDriverKind::kNone:
      return;
  }
}

void ComFossilCheck(CommPort& port) {
  if (port.driver() == CommDriverKind::kFossil) FossilInit(port.fossil, port.settings.ComPort);
}

void ComOpen(CommPort& port) {
  const ComSettings& s = port.settings;
  switch (port.driver()) {
    case CommDriverKind::kFossil:
      FossilSetLine(port.fossil, s.ComPort, Rate(s), s.ComDataBits, s.ComParity, s.ComStopBits);
      return;
    case CommDriverKind::kUart:
      UartOpen(port.uart, s.ComPort, Rate(s),
               static_cast<std::uint16_t>(support::TextToInt(s.ComBaseText)), s.ComIrqOverride,
               static_cast<std::uint16_t>(support::TextToInt(s.ComVectorText)), s.ComDataBits,
               s.ComParity, s.ComStopBits);
      return;
    case CommDriverKind::kNone:
      return;
  }
}

void ComClose(CommPort& port) {
  if (port.driver() == CommDriverKind::kUart) UartClose(port.uart);
}

void ComHangup(CommPort& port) {
  switch (port.driver()) {
    case CommDriverKind::kFossil:
      (void)FossilHangup(port.fossil, port.settings.ComPort);
      return;
    case CommDriverKind::kUart:
      UartHangup(port.uart);
      return;
    case CommDriverKind::kNone:
      return;
  }
}

}  // namespace comm
