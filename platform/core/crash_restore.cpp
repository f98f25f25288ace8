#include "platform/core/crash_restore.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace platform::crash_restore {
namespace {

constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGABRT, SIGQUIT};

struct Slot {
  std::atomic<bool> used{false};
  int modes_fd = -1;
  int out_fd = -1;
  bool has_modes = false;
  termios modes{};
  char reset[kMaxResetBytes] = {};
  std::size_t reset_len = 0;
};

std::array<Slot, kSlots> g_slots;
std::array<struct sigaction, std::size(kFatal)> g_previous{};
bool g_installed = false;  // changed on the main flow only
// A stack for the handler: a stack overflow leaves none on the normal one.
alignas(16) char g_alt_stack[64 * 1024];

extern "C" void on_fatal_signal(int sig) {
  for (Slot& s : g_slots) {
    if (!s.used.load()) continue;
    if (s.has_modes) ::tcsetattr(s.modes_fd, TCSANOW, &s.modes);
    for (std::size_t done = 0; done < s.reset_len;) {
      const ssize_t n = ::write(s.out_fd, s.reset + done, s.reset_len - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  // SA_RESETHAND has put the default action back and SA_NODEFER lets this
  // raise end the process at once, by the signal it got.
  ::raise(sig);
}

void install() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t alt{};
    alt.ss_sp = g_alt_stack;
    alt.ss_size = sizeof g_alt_stack;
    ::sigaltstack(&alt, nullptr);
  }
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  for (std::size_t i = 0; i < std::size(kFatal); ++i) ::sigaction(kFatal[i], &action, &g_previous[i]);
  g_installed = true;
}

void uninstall() {
  for (std::size_t i = 0; i < std::size(kFatal); ++i) ::sigaction(kFatal[i], &g_previous[i], nullptr);
  g_installed = false;
}

}  // namespace

int add(int modes_fd, const termios* modes, int out_fd, std::string_view reset_bytes) {
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = g_slots[static_cast<std::size_t>(i)];
    if (s.used.load()) continue;
    s.modes_fd = modes_fd;
    s.out_fd = out_fd;
    s.has_modes = modes != nullptr;
    if (modes) s.modes = *modes;
    s.reset_len = std::min(reset_bytes.size(), kMaxResetBytes);
    // An empty view may have no data at all.
    if (s.reset_len > 0) std::memcpy(s.reset, reset_bytes.data(), s.reset_len);
    s.used.store(true);  // published last: the handler sees the slot whole
    if (!g_installed) install();
    return i;
  }
  return -1;
}

void remove(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  g_slots[static_cast<std::size_t>(slot)].used.store(false);
  if (g_installed &&
      std::none_of(g_slots.begin(), g_slots.end(), [](const Slot& s) { return s.used.load(); }))
    uninstall();
}

}  // namespace platform::crash_restore
