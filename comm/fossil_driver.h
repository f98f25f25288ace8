// The FOSSIL binding: every comm operation on a FOSSIL node is one INT 14h
// call to the resident driver, which owns the port, its buffers and its
// interrupt. Plus the door's presence check and its modem hang-up.
//
// Each call gets a fresh register block: cleared, AH the function, DX the
// FOSSIL port (the door's 1-based port minus one), AL the argument.
//
// Rates are 32-bit; the line byte's rate bits are 00h for every rate not in
// its table (19200, 38400, 115200 ...), which leaves the driver's own rate.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/pc/int14_fossil.h"

namespace platform {
class Machine;
}

namespace comm {

// clang-format off
inline constexpr std::int64_t kFossilDtrDropMs      = 600;
inline constexpr std::int64_t kFossilModemPauseMs   = 3000;  // after "+++" and after "ATH0"
inline constexpr int          kFossilHangupAttempts = 3;
inline constexpr char         kFossilEscape[]       = "+++";
inline constexpr char         kFossilHangupCommand[] = "ATH0";
// clang-format on

// INT 14h: the machine's substitute, or what a test puts in its place.
using Int14Call = std::function<void(platform::FossilRegs& regs)>;

struct FossilDriver {
  explicit FossilDriver(platform::Machine& m);
  FossilDriver(const FossilDriver&) = delete;
  FossilDriver& operator=(const FossilDriver&) = delete;

  platform::Machine& machine;
  // Empty: the machine's INT 14h substitute, called directly (every byte sent
  // is a call).
  Int14Call int14;
};

// The line byte of function 00h.
std::uint8_t FossilLineByte(std::uint32_t rate_bps, std::uint8_t data_bits, char parity,
                            std::uint8_t stop_bits);

// Presence check: returns only when a FOSSIL driver answers; otherwise the
// error screen and exit code 1.
void FossilInit(FossilDriver& f, std::uint8_t port);
void FossilSetLine(FossilDriver& f, std::uint8_t port, std::uint32_t rate_bps,
                   std::uint8_t data_bits, char parity, std::uint8_t stop_bits);
void FossilSendByte(FossilDriver& f, std::uint8_t port, std::uint8_t byte);
std::uint8_t FossilReadByte(FossilDriver& f, std::uint8_t port);
bool FossilByteReady(FossilDriver& f, std::uint8_t port);
bool FossilCarrier(FossilDriver& f, std::uint8_t port);
void FossilSetDtr(FossilDriver& f, std::uint8_t port, bool on);
void FossilFlushOutput(FossilDriver& f, std::uint8_t port);
// A CR waiting at the head of the receive buffer (a modem's verbose result
// code starts so): peeked at, not taken.
bool FossilRinging(FossilDriver& f, std::uint8_t port);
void FossilSendString(FossilDriver& f, std::uint8_t port, std::string_view text);
// The text, then CR, then LF.
void FossilSendLine(FossilDriver& f, std::uint8_t port, std::string_view text);
// DTR pulse, then up to three "+++" / "ATH0" attempts while the carrier holds;
// true when it is gone.
bool FossilHangup(FossilDriver& f, std::uint8_t port);

}  // namespace comm
