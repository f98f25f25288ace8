// The 8250/16450 UART as a PC program sees it: register offsets from the
// chip's base address and their bits (National Semiconductor INS8250A /
// NS16450 data sheet). The chip has no FIFO: writes to FCR are ignored.
#pragma once

#include <cstdint>

namespace platform::uart8250 {

// clang-format off
// Register offsets from the base address.
inline constexpr std::uint16_t kRbr = 0;  // receiver buffer (read, DLAB 0)
inline constexpr std::uint16_t kThr = 0;  // transmitter holding (write, DLAB 0)
inline constexpr std::uint16_t kDll = 0;  // divisor latch low byte (DLAB 1)
inline constexpr std::uint16_t kIer = 1;  // interrupt enable (DLAB 0)
inline constexpr std::uint16_t kDlm = 1;  // divisor latch high byte (DLAB 1)
inline constexpr std::uint16_t kIir = 2;  // interrupt identification (read)
inline constexpr std::uint16_t kFcr = 2;  // FIFO control (write; no FIFO here)
inline constexpr std::uint16_t kLcr = 3;  // line control
inline constexpr std::uint16_t kMcr = 4;  // modem control
inline constexpr std::uint16_t kLsr = 5;  // line status
inline constexpr std::uint16_t kMsr = 6;  // modem status
inline constexpr std::uint16_t kScr = 7;  // scratch
inline constexpr std::uint16_t kRegisterCount = 8;

// IER: interrupt enable.
inline constexpr std::uint8_t kIerReceivedData  = 0x01;  // received data available
inline constexpr std::uint8_t kIerTransmitEmpty = 0x02;  // THR empty (not raised by this chip)
inline constexpr std::uint8_t kIerLineStatus    = 0x04;  // receiver line status (not raised)
inline constexpr std::uint8_t kIerModemStatus   = 0x08;  // modem status (not raised)

// IIR: interrupt identification.
inline constexpr std::uint8_t kIirNoInterrupt   = 0x01;  // nothing pending
inline constexpr std::uint8_t kIirReceivedData  = 0x04;  // received data available

// LCR: line control.
inline constexpr std::uint8_t kLcrWordLength    = 0x03;  // mask: 00 5 bits .. 11 8 bits
inline constexpr std::uint8_t kLcrSevenBits     = 0x02;
inline constexpr std::uint8_t kLcrEightBits     = 0x03;
inline constexpr std::uint8_t kLcrTwoStopBits   = 0x04;  // 1.5 with 5 data bits
inline constexpr std::uint8_t kLcrParityEnable  = 0x08;  // odd parity unless even is set
inline constexpr std::uint8_t kLcrEvenParity    = 0x10;
inline constexpr std::uint8_t kLcrStickParity   = 0x20;  // mark (odd) or space (even)
inline constexpr std::uint8_t kLcrBreak         = 0x40;
inline constexpr std::uint8_t kLcrDlab          = 0x80;  // divisor latch access

// MCR: modem control.
inline constexpr std::uint8_t kMcrDtr           = 0x01;  // data terminal ready
inline constexpr std::uint8_t kMcrRts           = 0x02;  // request to send
inline constexpr std::uint8_t kMcrOut1          = 0x04;
inline constexpr std::uint8_t kMcrOut2          = 0x08;  // gates the interrupt line onto the bus
inline constexpr std::uint8_t kMcrLoop          = 0x10;  // loopback (not modelled)

// LSR: line status.
inline constexpr std::uint8_t kLsrDataReady     = 0x01;  // DR: a byte waits in RBR
inline constexpr std::uint8_t kLsrOverrun       = 0x02;
inline constexpr std::uint8_t kLsrParityError   = 0x04;
inline constexpr std::uint8_t kLsrFramingError  = 0x08;
inline constexpr std::uint8_t kLsrBreak         = 0x10;
inline constexpr std::uint8_t kLsrThrEmpty      = 0x20;  // THRE: THR can take a byte
inline constexpr std::uint8_t kLsrTransmitterEmpty = 0x40;  // TEMT: everything sent

// MSR: modem status; the low nibble are the deltas since the last MSR read.
inline constexpr std::uint8_t kMsrDeltaCts      = 0x01;
inline constexpr std::uint8_t kMsrDeltaDsr      = 0x02;
inline constexpr std::uint8_t kMsrTrailingRi    = 0x04;  // RI went from on to off
inline constexpr std::uint8_t kMsrDeltaDcd      = 0x08;
inline constexpr std::uint8_t kMsrCts           = 0x10;  // clear to send
inline constexpr std::uint8_t kMsrDsr           = 0x20;  // data set ready
inline constexpr std::uint8_t kMsrRi            = 0x40;  // ring indicator
inline constexpr std::uint8_t kMsrDcd           = 0x80;  // data carrier detect

// The PC's 1.8432 MHz crystal over 16: the rate of divisor 1.
inline constexpr std::uint32_t kDivisorBaseBps  = 115200;
// clang-format on

}  // namespace platform::uart8250
