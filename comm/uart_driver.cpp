#include "comm/uart_driver.h"

#include <algorithm>
#include <chrono>

#include "platform/machine.h"
#include "platform/pc/com_ports.h"
#include "platform/pc/pic_8259_registers.h"
#include "platform/pc/uart_8250.h"
#include "platform/pc/uart_8250_registers.h"
#include "support/ascii.h"

namespace comm {

namespace {

using namespace platform::uart8250;
namespace pic = platform::pic8259;

// clang-format off
constexpr std::uint8_t kSendMcr       = kMcrDtr | kMcrRts | kMcrOut2;  // 0Bh
constexpr std::uint8_t kHangupMcr     = 0x00;
constexpr std::uint8_t kAfterHangupMcr = kMcrDtr | kMcrRts;            // OUT2 waits for a send
constexpr auto         kXoffCarrierPoll = std::chrono::milliseconds(250);
// clang-format on

// A pending SIGTERM is not raised while the chip and the vector are half set
// up or half restored: a signal end closes the port, and that needs the saved
// values and PortOpen to agree with the hardware.
class SignalHold {
 public:
  explicit SignalHold(platform::Signals& signals) : signals_(signals), was_armed_(signals.armed()) {
    signals_.set_armed(false);
  }
  ~SignalHold() { signals_.set_armed(was_armed_); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  platform::Signals& signals_;
  bool was_armed_;
};

// Makes the XOFF wait poll the carrier now and then: a serial device's DCD
// gives no descriptor event.
class CarrierPoll final : public platform::WakeSource {
 public:
  explicit CarrierPoll(platform::Waiter& waiter) : waiter_(waiter) { waiter_.add(*this); }
  ~CarrierPoll() override { waiter_.remove(*this); }
  CarrierPoll(const CarrierPoll&) = delete;
  CarrierPoll& operator=(const CarrierPoll&) = delete;
  std::optional<RealTime> deadline() const override {
    return RealTime::clock::now() + kXoffCarrierPoll;
  }

 private:
  platform::Waiter& waiter_;
};

platform::PortBus& Bus(UartState& u) {
  return u.bus;
}
// With the chip known, the port is spelt from the chip's own base (the same
// as BaseAddress): the compiler then sees which register it is.
[[gnu::always_inline]] inline std::uint8_t In(UartState& u, std::uint16_t offset) {
  if (u.chip) return Bus(u).in_from(*u.chip, static_cast<std::uint16_t>(u.chip->base() + offset));
  return Bus(u).in(static_cast<std::uint16_t>(u.BaseAddress + offset));
}
[[gnu::always_inline]] inline void Out(UartState& u, std::uint16_t offset, std::uint8_t value) {
  if (u.chip) {
    Bus(u).out_to(*u.chip, static_cast<std::uint16_t>(u.chip->base() + offset), value);
  } else {
    Bus(u).out(static_cast<std::uint16_t>(u.BaseAddress + offset), value);
  }
}
std::uint8_t VectorIndex(const UartState& u) {
  return static_cast<std::uint8_t>(u.VectorNumber & 0xFF);
}

void RunHandler(void* state) {
  UartReceiveInterrupt(*static_cast<UartState*>(state));
}

// The LCR byte of a line format (DLAB clear).
std::uint8_t LcrFor(std::uint8_t data_bits, char parity, std::uint8_t stop_bits) {
  std::uint8_t lcr = 0;
  if (parity == 'E') lcr |= kLcrParityEnable | kLcrEvenParity;  // 18h
  if (parity == 'O') lcr |= kLcrParityEnable;                   // 08h
  if (stop_bits == 2) lcr |= kLcrTwoStopBits;
  lcr |= data_bits == 7 ? kLcrSevenBits : kLcrEightBits;
  return lcr;
}

// How a held send ended.
enum class Hold { kReleased, kTimedOut, kGivenUp };

bool GivesUp(const UartState& u, std::int64_t held_since_ms) {
  return u.hold_check && u.hold_check(held_since_ms);
}

// Polls a status bit after a read found it clear, bounded on the door's
// clock. Register reads never wait: between two reads the door waits through
// the Waiter (servicing the other sources), woken by the line's own events
// and at least at each change of the clock's minute, when the kit's check
// can change.
Hold WaitForStatus(UartState& u, std::uint16_t offset, std::uint8_t bit) {
  platform::DoorClock& clock = u.machine.clock();
  const std::int64_t start_ms = clock.now_ms();
  const auto set = [&u, offset, bit] { return (In(u, offset) & bit) != 0; };
  for (;;) {
    const std::int64_t left_ms = kSendWaitBoundMs - (clock.now_ms() - start_ms);
    if (left_ms <= 0) return Hold::kTimedOut;
    if (GivesUp(u, start_ms)) return Hold::kGivenUp;
    const bool done = u.machine.waiter().wait_until(
        [&] { return set() || GivesUp(u, start_ms); },
        std::min(left_ms, clock.ms_to_next_minute()));
    if (done && set()) return Hold::kReleased;
  }
}

Hold WaitWhileXoff(UartState& u) {
  platform::DoorClock& clock = u.machine.clock();
  const std::int64_t start_ms = clock.now_ms();
  CarrierPoll poll(u.machine.waiter());
  const auto released = [&u] { return !u.XoffReceived || !UartCarrier(u); };
  for (;;) {
    if (released()) return Hold::kReleased;
    if (GivesUp(u, start_ms)) return Hold::kGivenUp;
    u.machine.waiter().wait_until([&] { return released() || GivesUp(u, start_ms); },
                                  clock.ms_to_next_minute());
  }
}

// A wait that did not end with the line ready: the byte is dropped, and so is
// everything after it.
void GiveUp(UartState& u, Hold end) {
  if (end == Hold::kTimedOut) u.line_stalled = true;
  if (end == Hold::kGivenUp) u.sends_given_up = true;
}

}  // namespace

UartState::UartState(platform::Machine& m)
    : machine(m), bus(m.io().bus()), interrupts(m.io().interrupts()) {}

void UartReset(UartState& u) {
  u.PortOpen = false;
  u.Head = 0;
  u.Tail = 0;
  u.Count = 0;
  u.XoffReceived = false;
  u.CtsHandshake = true;
  u.line_stalled = false;
  u.sends_given_up = false;
  u.sent_since_poll = 0;
}

void UartOpen(UartState& u, std::uint8_t port, std::uint32_t rate_bps, std::uint16_t base,
              std::uint8_t irq_override, std::uint16_t vector, std::uint8_t data_bits, char parity,
              std::uint8_t stop_bits) {
  if (u.PortOpen) UartClose(u);

  // Outside the table there is no port: base 0 and IRQ 0, as unvalidated as the rest.
  const platform::ComPortPlace* place = platform::com_port_place(port);
  u.BaseAddress = place ? place->base : 0;
  u.IrqNumber = place ? static_cast<std::uint16_t>(place->irq) : 0;
  u.VectorNumber = static_cast<std::uint16_t>(u.IrqNumber + pic::kBiosVectorBase);
  if (irq_override != 0) {
    u.IrqNumber = irq_override;
    u.BaseAddress = base;
    u.VectorNumber = vector;
  }

  // Only a chip whose eight registers all lie at BaseAddress on: another
  // device may sit over part of them.
  auto* chip = dynamic_cast<platform::Uart8250*>(Bus(u).device_at(u.BaseAddress));
  u.chip = chip && chip->base() == u.BaseAddress ? chip : nullptr;

  // The first access opens the host line; a listener waits for its caller
  // here, where a signal may still end the door: nothing is hooked yet.
  u.SavedLcr = In(u, kLcr);
  const std::uint8_t format = LcrFor(data_bits, parity, stop_bits);
  Out(u, kLcr, format);

  SignalHold hold(u.machine.signals());
  platform::InterruptVectorTable& vectors = u.machine.io().vectors();
  if (!u.handler_made) {
    u.handler_address = vectors.add_routine(&RunHandler, &u);
    u.handler_made = true;
  }
  u.SavedVector = vectors.get(VectorIndex(u));
  vectors.set(VectorIndex(u), u.handler_address);

  platform::Interrupts& interrupts = u.machine.io().interrupts();
  interrupts.disable();
  Out(u, kLcr, In(u, kLcr) & ~kLcrDlab);
  (void)In(u, kLsr);
  (void)In(u, kRbr);
  u.SavedPicMask = Bus(u).in(pic::kDataPort);
  // The mask register has 8 bits: IRQs 8 and up have no bit here.
  const std::uint8_t irq_bit = u.IrqNumber < 8 ? static_cast<std::uint8_t>(1u << u.IrqNumber) : 0;
  Bus(u).out(pic::kDataPort, static_cast<std::uint8_t>(u.SavedPicMask & ~irq_bit));
  u.SavedIer = In(u, kIer);
  Out(u, kIer, kIerReceivedData);
  Out(u, kMcr, In(u, kMcr) | kMcrOut2);
  interrupts.enable();

  const std::uint32_t divisor = rate_bps == 0 ? 0 : kDivisorBaseBps / rate_bps;
  Out(u, kLcr, In(u, kLcr) | kLcrDlab);
  Out(u, kDll, static_cast<std::uint8_t>(divisor & 0xFF));
  Out(u, kDlm, static_cast<std::uint8_t>((divisor >> 8) & 0xFF));
  Out(u, kLcr, In(u, kLcr) & ~kLcrDlab);

  u.PortOpen = true;
}

void UartClose(UartState& u) {
  if (!u.PortOpen) return;
  SignalHold hold(u.machine.signals());
  platform::Interrupts& interrupts = u.machine.io().interrupts();
  interrupts.disable();
  Out(u, kIer, u.SavedIer);
  Out(u, kLcr, u.SavedLcr);
  Bus(u).out(pic::kDataPort, u.SavedPicMask);
  interrupts.enable();
  u.machine.io().vectors().set(VectorIndex(u), u.SavedVector);
  u.PortOpen = false;
}

bool UartByteReady(const UartState& u) {
  return u.Count != 0;
}

std::uint8_t UartReadByte(UartState& u) {
  // Called only when a byte is held; an empty ring must not wrap Count to
  // 65535, which would stop reception for good.
  if (u.Count == 0) return 0;
  const std::uint8_t byte = u.ReceiveRing[u.Tail];
  u.Tail = u.Tail + 1 > kReceiveRingLimit ? 0 : static_cast<std::uint16_t>(u.Tail + 1);
  // One step: the handler runs only at port accesses and waits, and there is
  // neither between reading Count and writing it back.
  --u.Count;
  return byte;
}

void UartPurge(UartState& u) {
  while (UartByteReady(u)) (void)UartReadByte(u);
}

namespace {

// The chip and the bus as one byte's accesses reach them: read once per byte
// (no access changes them, and the compiler cannot tell, as the transmit
// buffer's byte stores may alias anything).
struct SendPorts {
  platform::PortBus& bus;
  platform::Uart8250* chip;
  std::uint16_t base;  // the driver's base address, for a port without the chip

  [[gnu::always_inline]] std::uint8_t in(std::uint16_t offset, std::uint8_t kept) {
    if (chip) return bus.in_from(*chip, static_cast<std::uint16_t>(chip->base() + offset), kept);
    return bus.in(static_cast<std::uint16_t>(base + offset));
  }
  [[gnu::always_inline]] void out(std::uint16_t offset, std::uint8_t value) {
    if (chip) {
      bus.out_to(*chip, static_cast<std::uint16_t>(chip->base() + offset), value);
    } else {
      bus.out(static_cast<std::uint16_t>(base + offset), value);
    }
  }
};

// Where a byte's steps start: all of them, or the rest after an access whose
// delivery point ran the hook.
enum class Step { kMcr, kCts, kThre, kXoff, kThr };

// A byte's steps from `from` on: MCR, CTS, THR empty, XOFF, then THR, each
// access through `ports`; false when a wait gave up (the call ends: this byte
// and the rest are dropped).
template <class Ports>
bool SendSteps(UartState& u, Ports ports, std::uint8_t byte, Step from) {
  switch (from) {
    case Step::kMcr:
      ports.out(kMcr, kSendMcr);
      [[fallthrough]];
    case Step::kCts:
      if (u.CtsHandshake && !(ports.in(kMsr, kMsrCts) & kMsrCts)) {
        if (const Hold end = WaitForStatus(u, kMsr, kMsrCts); end != Hold::kReleased) {
          GiveUp(u, end);
          return false;
        }
      }
      [[fallthrough]];
    case Step::kThre:
      if (!(ports.in(kLsr, kLsrThrEmpty) & kLsrThrEmpty)) {
        if (const Hold end = WaitForStatus(u, kLsr, kLsrThrEmpty); end != Hold::kReleased) {
          GiveUp(u, end);
          return false;
        }
      }
      [[fallthrough]];
    case Step::kXoff:
      if (u.XoffReceived) {
        if (const Hold end = WaitWhileXoff(u); end != Hold::kReleased) {
          GiveUp(u, end);
          return false;
        }
      }
      [[fallthrough]];
    case Step::kThr:
      u.interrupts.disable();
      ports.out(kThr, byte);
      u.interrupts.enable();
  }
  return true;
}

// Every step for each byte: MCR, CTS, THR empty, XOFF, then THR.
[[gnu::always_inline]] inline void SendOne(UartState& u, std::uint8_t byte) {
  if (u.line_stalled || u.sends_given_up) return;
  if (++u.sent_since_poll >= kSendPollBytes) {
    u.sent_since_poll = 0;
    u.machine.waiter().poll_now();
  }
  SendPorts ports{u.bus, u.chip, u.BaseAddress};
  SendSteps(u, ports, byte, Step::kMcr);
}

}  // namespace

void UartSendByte(UartState& u, std::uint8_t byte) {
  SendOne(u, byte);
}


void UartSendBytes(UartState& u, std::string_view bytes) {
  // The same steps as SendOne, the chip reached straight through the bus; a
  // port without the chip or with a trace on takes SendOne's way.
  if (!u.chip || !u.bus.reaches_directly(*u.chip)) {
    for (const char c : bytes) SendOne(u, static_cast<std::uint8_t>(c));
    return;
  }
  // Only a given-up wait below sets these, and it ends the call.
  if (u.line_stalled || u.sends_given_up) return;
  platform::Uart8250& chip = *u.chip;
  platform::PortBus::Direct<platform::Uart8250> ports(u.bus, chip);
  platform::Interrupts& interrupts = u.interrupts;
  const bool cts_handshake = u.CtsHandshake;
  const auto* next = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* const end = next + bytes.size();
  while (next != end) {
    // From the chip's state now, until something else reaches it, its own
    // account of a byte's accesses: MCR changes nothing, MSR shows CTS as it
    // shows it now, LSR THRE while there is room, and XOFF stays clear, as
    // only the handler sets it and it runs only where a delivery point ran the
    // hook. The run stops short of the next poll of the line, a wait. Its four
    // delivery points are the four accesses of a byte with the handshake on.
    // The bus's work word follows the 8259's lines and requests, which none of
    // these accesses touch: a run starts with it 0, and its points look only
    // at the signal word.
    const std::size_t before_poll = kSendPollBytes - 1 - u.sent_since_poll;
    std::optional<platform::Uart8250::SteadySend> steady;
    if (cts_handshake && before_poll != 0 && !u.XoffReceived && !ports.has_work())
      steady = chip.steady_send(kSendMcr);
    if (steady && (steady->msr() & kMsrCts)) {
      const auto* const run_end =
          next + std::min(static_cast<std::size_t>(end - next), before_poll);
      // Each byte of the run counts once its steps begin, as a byte's poll
      // step counts it, also when a delivery point ends the door.
      struct RunCount {
        UartState& u;
        const std::uint8_t* const& next;
        const std::uint8_t* const start;
        ~RunCount() {
          u.sent_since_poll = static_cast<std::uint16_t>(u.sent_since_poll + (next - start));
        }
      } count{u, next, next};
      bool sent = true;
      while (next != run_end) {
        const std::uint8_t byte = *next++;
        if (ports.delivered_without_work()) {  // MCR
          sent = SendSteps(u, ports, byte, Step::kCts);
          break;
        }
        if (!steady->has_room()) {
          sent = SendSteps(u, ports, byte, Step::kCts);
          break;
        }
        if (ports.delivered_without_work()) {  // MSR
          sent = SendSteps(u, ports, byte, Step::kThre);
          break;
        }
        if (ports.delivered_without_work()) {  // LSR
          sent = SendSteps(u, ports, byte, Step::kXoff);
          break;
        }
        interrupts.disable();
        steady->write_thr(byte);
        const bool hook_ran = ports.delivered_without_work();
        interrupts.enable();
        if (hook_ran) break;
      }
      if (!sent || next == end) return;
    }
    // A byte with every access made, and the poll when it is due.
    if (++u.sent_since_poll >= kSendPollBytes) {
      u.sent_since_poll = 0;
      u.machine.waiter().poll_now();
    }
    if (!SendSteps(u, ports, *next++, Step::kMcr)) return;
  }
}

bool UartCarrier(UartState& u) {
  if (u.line_stalled) return false;
  for (int i = 0; i < kCarrierReads; ++i) {
    if (In(u, kMsr) & kMsrDcd) return true;
  }
  return false;
}

bool UartRinging(UartState& u) {
  return (In(u, kMsr) & kMsrRi) != 0;
}

void UartHangup(UartState& u) {
  Out(u, kMcr, kHangupMcr);
  u.machine.waiter().delay(kHangupDropMs);
  Out(u, kMcr, kAfterHangupMcr);
}

void UartReceiveInterrupt(UartState& u) {
  platform::Interrupts& interrupts = u.machine.io().interrupts();
  interrupts.enable();
  // A full ring leaves the byte in the chip; the controller offers it again
  // once the main flow has taken one.
  if (u.Count < kReceiveRingLimit) {
    const std::uint8_t byte = In(u, kRbr);
    if (byte == support::ascii::kXoff) {
      u.XoffReceived = true;
    } else if (byte == support::ascii::kXon) {
      u.XoffReceived = false;
    } else {
      u.XoffReceived = false;
      u.ReceiveRing[u.Head] = byte;
      u.Head = u.Head >= kReceiveRingLimit ? 0 : static_cast<std::uint16_t>(u.Head + 1);
      ++u.Count;
    }
  }
  interrupts.disable();
  Bus(u).out(pic::kCommandPort, pic::kOcw2NonSpecificEoi);
}

}  // namespace comm
