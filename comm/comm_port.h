// The comm layer: one small set of operations over the node's comm driver.
// Every operation is safe to call: on a local node (Baud 0), or with no
// known driver, it does nothing and reports false or 0, so no caller tests
// for local mode first.
//
// Rates travel as 32-bit numbers: Baud's value, taken unsigned, reaches both
// drivers whole, so 115200 is a rate like any other.
#pragma once

#include <cstdint>
#include <string_view>

#include "comm/fossil_driver.h"
#include "comm/uart_driver.h"
#include "support/short_string.h"

namespace platform {
class Machine;
}

namespace comm {

// The node's comm settings, read once from the configuration at start-up.
struct ComSettings {
  std::uint8_t CommDriver = 0;  // 1 FOSSIL, 2 UART, other: none
  std::uint8_t ComPort = 0;     // 1-based
  std::int32_t Baud = 0;        // 0: local node
  std::uint8_t ComIrqOverride = 0;
  support::Text<3> ComVectorText{};
  support::Text<5> ComBaseText{};
  char ComParity = 'N';
  std::uint8_t ComDataBits = 8;
  std::uint8_t ComStopBits = 1;
};

enum class CommDriverKind { kNone, kFossil, kUart };

// One column of the dispatch table: what every operation does on one driver
// (the local column for a local node or an unknown driver). Defined with the
// operations; each operation is one call through the port's column.
struct CommDriverOps;

class CommPort {
 public:
  // The UART driver's program start-up (UartReset) happens here, with the one
  // comm port of the program, before any other part of the door runs. Until
  // configure() the port is local.
  explicit CommPort(platform::Machine& machine);
  // Takes its hold check back from the machine, which outlives it.
  ~CommPort();
  CommPort(const CommPort&) = delete;
  CommPort& operator=(const CommPort&) = delete;

  // Takes the node's settings and picks the driver every operation dispatches
  // to from then on. The start-up calls it once, before the open sequence.
  void configure(const ComSettings& settings);
  const ComSettings& settings() const { return settings_; }
  // Which driver the operations dispatch to: none for a local node.
  CommDriverKind driver() const;
  const CommDriverOps& ops() const { return *ops_; }
  platform::Machine& machine() { return machine_; }
  // The kit's say in a send the caller's line holds back (XOFF, CTS, no room,
  // a flush), for both drivers: the UART driver and the INT 14h substitute.
  void set_hold_check(const platform::SendHoldCheck& check);

  UartState uart;
  FossilDriver fossil;

 private:
  ComSettings settings_;
  const CommDriverOps* ops_;
  platform::Machine& machine_;
};

bool ComCharReady(CommPort& port);
bool ComRinging(CommPort& port);
bool ComCarrier(CommPort& port);
void ComSendString(CommPort& port, std::string_view text);
void ComSendLine(CommPort& port, std::string_view text);
std::uint8_t ComReadChar(CommPort& port);
void ComPurgeInput(CommPort& port);
void ComFossilCheck(CommPort& port);
void ComOpen(CommPort& port);
void ComClose(CommPort& port);
void ComHangup(CommPort& port);

}  // namespace comm
