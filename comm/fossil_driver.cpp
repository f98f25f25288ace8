/*
 * Each operation builds a register block with Call, has Run pass it to the interrupt, and reads
 * any answer from that same block. Nothing is remembered between calls: the port number comes in
 * each time, and the line and buffer state is asked for afresh. FossilHangup is the one sequence,
 * built from the DTR, carrier and send operations with waits in between.
 */
#include "comm/fossil_driver.h"

#include <array>
#include <string>

#include "platform/pc/fossil_functions.h"
#include "platform/machine.h"
#include "platform/core/program_exit.h"

namespace comm {

namespace {

using platform::FossilRegs;
namespace fossil = platform::fossil;

struct RateCode {
  std::uint32_t rate_bps;
  std::uint8_t bits;
};
// clang-format off
constexpr std::array<RateCode, 7> kRateCodes = {{
    {150, 0x20}, {300, 0x40}, {600, 0x60}, {1200, 0x80}, {2400, 0xA0}, {4800, 0xC0}, {9600, 0xE0},
}};
// clang-format on

constexpr int kScreenWidth = 76;
constexpr char kBoardBanner[] = "ORVANE BBS System v1.0";
constexpr char kClosedWithErrors[] = "\xFE BBS closed with errors.";
constexpr char kNotLoaded[] = "\xFE Fossil driver is not loaded.";
constexpr int kNotLoadedExit = 1;

// The register block of one call: cleared, then AH, AL and DX.
FossilRegs Call(std::uint8_t function, std::uint8_t port, std::uint8_t al = 0) {
  FossilRegs regs;
  regs.ax = static_cast<std::uint16_t>((function << 8) | al);
  // Port 1 goes out as DX 0, port 2 as DX 1.
  regs.dx = static_cast<std::uint16_t>(port - 1);
  return regs;
}

// The block is handed over in place, never copied: every byte sent is a
// call, and a copy of a block just written costs more than the call.
[[gnu::always_inline]] inline FossilRegs& Run(FossilDriver& f, FossilRegs& regs) {
  if (f.int14) {
    f.int14(regs);
  } else {
    f.machine.io().int14().call(regs);
  }
  // Refers to the caller's own block, so the answer must be read while that block is in scope.
  return regs;
}

}  // namespace

FossilDriver::FossilDriver(platform::Machine& m) : machine(m) {}

// ORs independent fields together: 9600 with 8 data bits, parity 'N' and 1 stop bit gives E0h |
// 03h = E3h. Parity letters other than O and E, in either case, add no bits, and a data bit count
// outside 5 to 8 leaves its field 0, the same as 5.
std::uint8_t FossilLineByte(std::uint32_t rate_bps, std::uint8_t data_bits, char parity,
                            std::uint8_t stop_bits) {
  std::uint8_t line = 0;
  for (const RateCode& r : kRateCodes) {
    if (r.rate_bps == rate_bps) line |= r.bits;
  }
  if (parity == 'O' || parity == 'o') line |= fossil::kParityOdd;
  if (parity == 'E' || parity == 'e') line |= fossil::kParityEven;
  if (stop_bits == 2) line |= fossil::kTwoStopBits;
  if (data_bits >= 5 && data_bits <= 8) line |= static_cast<std::uint8_t>(data_bits - 5);
  return line;
}

void FossilInit(FossilDriver& f, std::uint8_t port) {
  FossilRegs regs = Call(fossil::kInit, port);
  regs.bx = 0;
  if (Run(f, regs).ax == fossil::kSignature) return;

  platform::CrtConsole& c = f.machine.console();
  c.TextMode(platform::VideoMode::kCO80);
  std::string banner = kBoardBanner;
  // Padded to 76 columns, the width of the rule drawn below it.
  banner.resize(kScreenWidth, ' ');
  c.WriteLn(banner);
  c.WriteLn(std::string(kScreenWidth, '\xC4'));
  c.WriteLn(kClosedWithErrors);
  c.WriteLn(kNotLoaded);
  // Leaves by exception, so no caller goes on to set the line or send without a driver.
  throw platform::ProgramExit{kNotLoadedExit};
}

void FossilSetLine(FossilDriver& f, std::uint8_t port, std::uint32_t rate_bps,
                   std::uint8_t data_bits, char parity, std::uint8_t stop_bits) {
  FossilRegs regs =
      Call(fossil::kSetLine, port, FossilLineByte(rate_bps, data_bits, parity, stop_bits));
  Run(f, regs);
}

void FossilSendByte(FossilDriver& f, std::uint8_t port, std::uint8_t byte) {
  FossilRegs regs = Call(fossil::kSendByte, port, byte);
  Run(f, regs);
}

std::uint8_t FossilReadByte(FossilDriver& f, std::uint8_t port) {
  FossilRegs regs = Call(fossil::kReceiveByte, port);
  // Only AL is kept, and no value is set aside for an empty buffer; FossilByteReady is what tells
  // whether a byte waits.
  return Run(f, regs).al();
}

bool FossilByteReady(FossilDriver& f, std::uint8_t port) {
  FossilRegs regs = Call(fossil::kPeek, port);
  // The whole of AX is compared, since AL alone may hold any byte value.
  return Run(f, regs).ax != fossil::kNothingWaiting;
}

bool FossilCarrier(FossilDriver& f, std::uint8_t port) {
  FossilRegs regs = Call(fossil::kStatus, port);
  return (Run(f, regs).al() & fossil::kCarrier) != 0;
}

void FossilSetDtr(FossilDriver& f, std::uint8_t port, bool on) {
  FossilRegs regs = Call(fossil::kSetDtr, port, on ? 1 : 0);
  Run(f, regs);
}

void FossilFlushOutput(FossilDriver& f, std::uint8_t port) {
  FossilRegs regs = Call(fossil::kFlushOutput, port);
  Run(f, regs);
}

bool FossilRinging(FossilDriver& f, std::uint8_t port) {
  FossilRegs regs = Call(fossil::kPeek, port);
  Run(f, regs);
  // Both tests read the one peek's answer, which Run left in regs.
  return regs.ax != fossil::kNothingWaiting && regs.al() == '\r';
}

void FossilSendString(FossilDriver& f, std::uint8_t port, std::string_view text) {
  // A replacement handler must see every byte, so this path goes through FossilSendByte and Run.
  if (f.int14) {
    for (const char c : text) FossilSendByte(f, port, static_cast<std::uint8_t>(c));
    return;
  }
  // The same call per byte as FossilSendByte's, with the interrupt found once.
  platform::Int14Fossil& int14 = f.machine.io().int14();
  for (const char c : text) {
    FossilRegs regs = Call(fossil::kSendByte, port, static_cast<std::uint8_t>(c));
    int14.call(regs);
  }
}

void FossilSendLine(FossilDriver& f, std::uint8_t port, std::string_view text) {
  FossilSendString(f, port, text);
  FossilSendByte(f, port, '\r');
  FossilSendByte(f, port, '\n');
}

// With a carrier that never drops, this blocks for 600 ms plus three attempts of two 3000 ms
// pauses, 18.6 seconds in all.
bool FossilHangup(FossilDriver& f, std::uint8_t port) {
  platform::Waiter& waiter = f.machine.waiter();
  FossilSetDtr(f, port, false);
  waiter.delay(kFossilDtrDropMs);
  FossilSetDtr(f, port, true);
  // Read after the pulse: if dropping DTR was enough, the loop is skipped and no modem command is
  // sent.
  bool carrier = FossilCarrier(f, port);
  for (int attempt = 0; carrier && attempt < kFossilHangupAttempts; ++attempt) {
    // Sent without a line end, as a Hayes modem wants silence after the escape before it takes
    // commands.
    FossilSendString(f, port, kFossilEscape);
    waiter.delay(kFossilModemPauseMs);
    FossilSendLine(f, port, kFossilHangupCommand);
    waiter.delay(kFossilModemPauseMs);
    carrier = FossilCarrier(f, port);
  }
  return !carrier;
}

}  // namespace comm
