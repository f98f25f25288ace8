// The direct UART driver: one 8250/16550 serial port programmed through its
// registers, received bytes taken by its own interrupt handler into a ring,
// bytes sent by polling the chip with CTS and XON/XOFF flow control. The chip
// is driven in plain 8250 fashion: FCR is never written, only the
// received-data interrupt is enabled.
//
// Flows: the main flow (every operation) and UartReceiveInterrupt, which the
// machine runs at its delivery points (port accesses and waits). The handler
// alone writes Head and the slots it fills, the main flow alone writes Tail;
// Count is changed by both, one step each.
//
// Waiting limits, our own choice: the waits for CTS and for THRE give up
// after kSendWaitBoundMs of the door's clock each. The byte is then dropped
// and the line counts as a lost carrier from then on (line_stalled), so the
// watchdog ends the door instead of the door hanging on a caller who stopped
// reading. The XOFF wait has no bound of its own: it ends with XON, another
// byte, or the carrier. Every one of these waits also ends when the kit's
// `hold_check` says the session cannot wait any longer (its time is up, five
// clock-minute changes passed, the sysop pressed a key): the byte is dropped,
// and so is every later one (sends_given_up), while the carrier stays as the
// line has it, so the next key wait can act.
//
// Rates are 32-bit: 115200 gives divisor 1. A rate above 115200 gives
// divisor 0, which the chip takes as "keep the current rate".
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/pc/interrupts.h"
#include "platform/pc/serial_backend.h"

namespace platform {
class Machine;
class Uart8250;
class PortBus;
}

namespace comm {

// clang-format off
inline constexpr std::size_t   kReceiveRingSlots = 8193;  // slots 0 to 8192
inline constexpr std::uint16_t kReceiveRingLimit = 8192;  // bytes held at most
inline constexpr std::int64_t  kSendWaitBoundMs  = platform::kSendHoldBoundMs;  // CTS, THRE
inline constexpr std::int64_t  kSendPollMs       = 10;    // between two "busy" status reads
inline constexpr std::int64_t  kHangupDropMs     = 1000;  // DTR and RTS down
inline constexpr int           kCarrierReads     = 1000;  // MSR reads before DCD counts as lost
// While output streams, the caller's line is polled once per this many
// bytes sent: received bytes (XOFF above all) reach the chip only in waits.
inline constexpr std::uint16_t kSendPollBytes    = 1024;
// clang-format on

struct UartState {
  explicit UartState(platform::Machine& m);
  UartState(const UartState&) = delete;
  UartState& operator=(const UartState&) = delete;

  bool PortOpen = false;
  bool XoffReceived = false;  // written by the handler, read by UartSendByte
  bool CtsHandshake = true;
  std::uint16_t BaseAddress = 0;
  std::uint16_t IrqNumber = 0;
  std::uint16_t VectorNumber = 0;
  platform::FarAddress SavedVector;
  std::uint8_t SavedLcr = 0;
  std::uint8_t SavedIer = 0;
  std::uint8_t SavedPicMask = 0;
  std::uint16_t Count = 0;
  std::uint16_t Head = 0;
  std::uint16_t Tail = 0;
  std::array<std::uint8_t, kReceiveRingSlots> ReceiveRing{};

  // A CTS or THRE wait ran out: sends are dropped and the carrier reads as
  // lost until UartReset.
  bool line_stalled = false;
  // A held send was given up for the session (hold_check): sends are dropped
  // until UartReset.
  bool sends_given_up = false;
  // The kit's say in a held send; empty: only the bounds end it.
  platform::SendHoldCheck hold_check;

  platform::Machine& machine;
  // The chip at BaseAddress, when one sits there with exactly that base: its
  // registers are then reached through the bus without a virtual call.
  platform::Uart8250* chip = nullptr;
  // The machine's port bus and CPU interrupt flag: every byte sent uses both.
  platform::PortBus& bus;
  platform::Interrupts& interrupts;
  // The handler's code address, made on the first open and kept.
  platform::FarAddress handler_address;
  bool handler_made = false;
  std::uint16_t sent_since_poll = 0;
};

// Program start: closed, empty ring, no XOFF, CTS handshake on.
void UartReset(UartState& u);
// Programs the chip and hooks its interrupt. `base` and `vector` count only
// when `irq_override` is not 0; only "E" and "O" (upper case) give parity,
// 7 data bits give seven, anything else eight; 2 stop bits give two.
void UartOpen(UartState& u, std::uint8_t port, std::uint32_t rate_bps, std::uint16_t base,
              std::uint8_t irq_override, std::uint16_t vector, std::uint8_t data_bits, char parity,
              std::uint8_t stop_bits);
// Undoes UartOpen (MCR untouched: DTR stays up); nothing when not open.
void UartClose(UartState& u);
bool UartByteReady(const UartState& u);
// The earliest byte still held; only when UartByteReady.
std::uint8_t UartReadByte(UartState& u);
void UartPurge(UartState& u);
void UartSendByte(UartState& u, std::uint8_t byte);
// UartSendByte for each byte in turn, in one loop.
void UartSendBytes(UartState& u, std::string_view bytes);
bool UartCarrier(UartState& u);
bool UartRinging(UartState& u);
// DTR, RTS and OUT2 off for a second; then DTR and RTS on again.
void UartHangup(UartState& u);
// The interrupt handler; the machine runs it, nobody calls it directly.
void UartReceiveInterrupt(UartState& u);

}  // namespace comm
