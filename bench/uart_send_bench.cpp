// Cost of one byte sent the way the UART driver sends it (MCR, MSR, LSR, THR:
// four port accesses, each a delivery point) into a host line on a socket
// pair whose far end is drained as it fills.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

#include "platform/io_side.h"
#include "platform/pc/com_ports.h"
#include "platform/pc/uart_8250_registers.h"

namespace {

using namespace platform;
using namespace platform::uart8250;

constexpr std::uint16_t kCom1 = kComPortTable[0].base;

void BM_UartSendByteToSocket(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  HostClock clock;
  Waiter waiter(clock);
  const std::string value = "fd:" + std::to_string(fds[0]);
  IoSide io([&](const std::string& name) -> std::optional<std::string> {
              if (name == "DOORKIT_COM1") return value;
              return std::nullopt;
            },
            waiter, nullptr);
  auto& bus = io.bus();
  char sink[65536];
  std::size_t sent = 0;
  for (auto _ : state) {
    bus.out(kCom1 + kMcr, kMcrDtr | kMcrRts | kMcrOut2);
    // CTS, then THRE; a full line is drained, as a reading caller would.
    while (!(bus.in(kCom1 + kMsr) & kMsrCts) || !(bus.in(kCom1 + kLsr) & kLsrThrEmpty)) {
      while (::read(fds[1], sink, sizeof sink) > 0) {
      }
    }
    bus.out(kCom1 + kThr, 'x');
    if (++sent % HostLine::kOutputBufferBytes == 0) {
      while (::read(fds[1], sink, sizeof sink) > 0) {
      }
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["writes_per_kbyte"] = benchmark::Counter(
      static_cast<double>(io.line(1)->write_calls()) * 1024.0 / static_cast<double>(state.iterations()));
  ::close(fds[1]);
}
BENCHMARK(BM_UartSendByteToSocket);

}  // namespace
