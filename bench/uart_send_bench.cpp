// Cost of one byte sent the way the UART driver sends it (MCR, MSR, LSR, THR:
// four port accesses, each a delivery point) into a host line on a socket
// pair whose far end is drained as it fills.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

#include "platform/io_side.h"

namespace {

using namespace platform;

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
    bus.out(0x3FC, 0x0B);
    // CTS, then THRE; a full line is drained, as a reading caller would.
    while (!(bus.in(0x3FE) & 0x10) || !(bus.in(0x3FD) & 0x20)) {
      while (::read(fds[1], sink, sizeof sink) > 0) {
      }
    }
    bus.out(0x3F8, 'x');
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
