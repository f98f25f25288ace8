// A test machine (fake clock, headless) with a fake line behind COM1's
// chip and the port bus traced, and a recorder standing in for INT 14h.
#pragma once

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "comm/comm_port.h"
#include "common/fake_serial_line.h"
#include "platform/pc/fossil_functions.h"
#include "platform/machine.h"

namespace comm_test {

inline platform::Machine::TestSetup TestSetup(std::ostream& errors) {
  platform::Machine::TestSetup s;
  s.errors = &errors;
  return s;
}

struct CommRig {
  CommRig() { machine.io().chip(1).set_backend(line); }

  platform::PortBus& bus() { return machine.io().bus(); }
  platform::FakeClock& clock() { return *machine.fake_clock(); }
  // Accesses made with interrupts disabled are marked " cli".
  void trace_on() {
    bus().set_trace([this](std::string_view l) {
      trace.emplace_back(l);
      if (!machine.io().interrupts().enabled()) trace.back() += " cli";
    });
  }
  // Accesses traced since the last call, and the trace cleared.
  std::vector<std::string> take_trace() { return std::exchange(trace, {}); }
  // A delivery point of the main flow.
  void deliver() { bus().in(0x3FF); }

  test_common::FakeSerialLine line;  // outlives the machine's chip that points at it
  std::ostringstream errors;
  platform::Machine machine{TestSetup(errors)};
  std::vector<std::string> trace;
};

// INT 14h answered by a small FOSSIL of the test's own; every register block
// handed in is kept as it came.
struct FossilRecorder {
  void operator()(platform::FossilRegs& regs) {
    calls.push_back(regs);
    namespace f = platform::fossil;
    switch (regs.ah()) {
      case f::kInit:
        if (loaded) regs.ax = f::kSignature;
        break;
      case f::kSendByte:
        sent += static_cast<char>(regs.al());
        break;
      case f::kReceiveByte:
        regs.ax = input.empty() ? 0 : static_cast<std::uint8_t>(input.front());
        if (!input.empty()) input.erase(0, 1);
        break;
      case f::kStatus:
        ++status_calls;
        regs.ax = carrier_calls < 0 || status_calls <= carrier_calls ? 0x6088 : 0x6008;
        break;
      case f::kSetDtr:
        dtr.push_back(regs.al());
        if (regs.al() == 0 && carrier_drops_with_dtr) carrier_calls = 0;
        break;
      case f::kPeek:
        regs.ax = peek_ax;
        break;
      default:
        break;
    }
  }

  std::vector<platform::FossilRegs> calls;
  bool loaded = true;
  std::string sent;
  std::string input;
  std::vector<std::uint8_t> dtr;
  std::uint16_t peek_ax = 0xFFFF;
  int carrier_calls = -1;  // status calls 1..n show the carrier; -1: all of them
  bool carrier_drops_with_dtr = false;
  int status_calls = 0;
};

}  // namespace comm_test
