/*
 * Sends each Com call on a port to one of three tables of functions: local, FOSSIL or UART.
 * CommPort::configure stores the settings and picks the table from them, and the Com functions at
 * the end go through that table, so their callers need not know the driver. configure has to come
 * before ComOpen, because a new port starts on the local table, where opening does nothing. The
 * FOSSIL entries look up the port number in the settings at each call, while the UART entries hand
 * the settings over only when the port is opened.
 */
#include "comm/comm_port.h"

#include "platform/machine.h"
#include "support/text.h"

namespace comm {

// Texts reach a driver whole (one call per text, not per byte), so a driver
// can send a text in one go.
struct CommDriverOps {
  CommDriverKind kind;
  // The Com functions call these pointers without a null test, so a table has to fill them all;
  // Nothing, NothingSent and No serve where a driver has nothing to do.
  bool (*char_ready)(CommPort& port);
  bool (*ringing)(CommPort& port);
  bool (*carrier)(CommPort& port);
  void (*send_string)(CommPort& port, std::string_view text);
  void (*send_line)(CommPort& port, std::string_view text);
  std::uint8_t (*read_char)(CommPort& port);
  void (*purge_input)(CommPort& port);
  void (*fossil_check)(CommPort& port);
  void (*open)(CommPort& port);
  void (*close)(CommPort& port);
  void (*hangup)(CommPort& port);
};

namespace {

// The UART driver ends a line with LF CR; the FOSSIL binding with CR LF.
constexpr std::string_view kUartLineEnd = "\n\r";

std::uint32_t Rate(const ComSettings& s) {
  return static_cast<std::uint32_t>(s.Baud);
}

void UartSendText(CommPort& port, std::string_view text) {
  UartSendBytes(port.uart, text);
}

void UartOpenPort(CommPort& port) {
  // The base address and the vector are kept as text and converted at each open, and the casts
  // keep only their low 16 bits. Settings changed later reach the UART at the next ComOpen.
  const ComSettings& s = port.settings();
  UartOpen(port.uart, s.ComPort, Rate(s),
           static_cast<std::uint16_t>(support::TextToInt(s.ComBaseText)), s.ComIrqOverride,
           static_cast<std::uint16_t>(support::TextToInt(s.ComVectorText)), s.ComDataBits,
           s.ComParity, s.ComStopBits);
}

void Nothing(CommPort&) {}
void NothingSent(CommPort&, std::string_view) {}
bool No(CommPort&) {
  return false;
}

// The FOSSIL driver is always given ComPort; the UART driver works on the
// port that UartOpen programmed.
std::uint8_t FossilPort(const CommPort& port) {
  return port.settings().ComPort;
}

// clang-format off
constexpr CommDriverOps kLocal = {
    .kind         = CommDriverKind::kNone,
    .char_ready   = No,
    .ringing      = No,
    .carrier      = No,
    .send_string  = NothingSent,
    .send_line    = NothingSent,
    .read_char    = [](CommPort&) -> std::uint8_t { return 0; },
    .purge_input  = Nothing,
    .fossil_check = Nothing,
    .open         = Nothing,
    .close        = Nothing,
    .hangup       = Nothing,
};

constexpr CommDriverOps kFossil = {
    .kind         = CommDriverKind::kFossil,
    .char_ready   = [](CommPort& p) { return FossilByteReady(p.fossil, FossilPort(p)); },
    .ringing      = [](CommPort& p) { return FossilRinging(p.fossil, FossilPort(p)); },
    .carrier      = [](CommPort& p) { return FossilCarrier(p.fossil, FossilPort(p)); },
    .send_string  = [](CommPort& p, std::string_view t) { FossilSendString(p.fossil, FossilPort(p), t); },
    .send_line    = [](CommPort& p, std::string_view t) { FossilSendLine(p.fossil, FossilPort(p), t); },
    .read_char    = [](CommPort& p) { return FossilReadByte(p.fossil, FossilPort(p)); },
    // Waits until the driver's transmit buffer has gone out; input stays.
    .purge_input  = [](CommPort& p) { FossilFlushOutput(p.fossil, FossilPort(p)); },
    .fossil_check = [](CommPort& p) { FossilInit(p.fossil, FossilPort(p)); },
    .open         = [](CommPort& p) {
                      // Sets only speed and format; FossilInit is run by the fossil_check entry,
                      // not here.
                      const ComSettings& s = p.settings();
                      FossilSetLine(p.fossil, FossilPort(p), Rate(s), s.ComDataBits,
                                    s.ComParity, s.ComStopBits);
                    },
    // The BBS keeps using the driver after the door.
    .close        = Nothing,
    .hangup       = [](CommPort& p) { (void)FossilHangup(p.fossil, FossilPort(p)); },
};

constexpr CommDriverOps kUart = {
    .kind         = CommDriverKind::kUart,
    .char_ready   = [](CommPort& p) { return UartByteReady(p.uart); },
    .ringing      = [](CommPort& p) { return UartRinging(p.uart); },
    .carrier      = [](CommPort& p) { return UartCarrier(p.uart); },
    .send_string  = UartSendText,
    .send_line    = [](CommPort& p, std::string_view t) {
                      // The line end is a second send that does not depend on the text: "AB" goes
                      // out as 41 42 0A 0D hex, and an empty text still gets its LF CR.
                      UartSendText(p, t);
                      UartSendText(p, kUartLineEnd);
                    },
    .read_char    = [](CommPort& p) { return UartReadByte(p.uart); },
    .purge_input  = [](CommPort& p) { UartPurge(p.uart); },
    .fossil_check = Nothing,
    .open         = UartOpenPort,
    .close        = [](CommPort& p) { UartClose(p.uart); },
    .hangup       = [](CommPort& p) { UartHangup(p.uart); },
};
// clang-format on

// Baud 0 is a local node whatever the driver; so is a driver other than 1 or 2.
const CommDriverOps& ColumnFor(const ComSettings& s) {
  // Tested before the driver number: Baud 0 with CommDriver 2 gives kLocal, Baud 38400 with
  // CommDriver 2 gives kUart.
  if (s.Baud == 0) return kLocal;
  switch (s.CommDriver) {
    case 1:
      return kFossil;
    case 2:
      return kUart;
    default:
      return kLocal;
  }
}

}  // namespace

CommPort::CommPort(platform::Machine& machine)
    : uart(machine), fossil(machine), ops_(&kLocal), machine_(machine) {
  UartReset(uart);
}

// Neither opens nor closes anything. Close the port before changing drivers: after a switch from
// UART to local, ComClose would reach Nothing and UartClose would not run.
void CommPort::configure(const ComSettings& settings) {
  settings_ = settings;
  ops_ = &ColumnFor(settings_);
}

// The INT 14h check is held by the machine, which must outlive the port; clearing it keeps a check
// from staying behind once the port is gone.
CommPort::~CommPort() { machine_.io().int14().set_hold_check({}); }

// Both drivers get the check whichever table is in use, so it may be set before or after
// configure.
void CommPort::set_hold_check(const platform::SendHoldCheck& check) {
  uart.hold_check = check;
  machine_.io().int14().set_hold_check(check);
}

CommDriverKind CommPort::driver() const {
  // Tells the table in use, not the CommDriver setting: with Baud 0 it is kNone.
  return ops_->kind;
}

// clang-format off
bool ComCharReady(CommPort& port)                         { return port.ops().char_ready(port); }
bool ComRinging(CommPort& port)                           { return port.ops().ringing(port); }
bool ComCarrier(CommPort& port)                           { return port.ops().carrier(port); }
void ComSendString(CommPort& port, std::string_view text) { port.ops().send_string(port, text); }
void ComSendLine(CommPort& port, std::string_view text)   { port.ops().send_line(port, text); }
// A local port returns 0, the same as a received zero byte; ComCharReady tells them apart.
std::uint8_t ComReadChar(CommPort& port)                  { return port.ops().read_char(port); }
// What is purged depends on the driver, so callers cannot count on waiting input being dropped.
void ComPurgeInput(CommPort& port)                        { port.ops().purge_input(port); }
void ComFossilCheck(CommPort& port)                       { port.ops().fossil_check(port); }
void ComOpen(CommPort& port)                              { port.ops().open(port); }
void ComClose(CommPort& port)                             { port.ops().close(port); }
void ComHangup(CommPort& port)                            { port.ops().hangup(port); }
// clang-format on

}  // namespace comm
