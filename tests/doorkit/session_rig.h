// A started door on the small test board, with a fake line behind COM1
// and the fake clock set where the test wants it. The door's program runs
// through the exit guard, so a shutdown ends it as it ends the real door.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/comm_rig.h"
#include "doorkit/kit.h"
#include "doorkit/startup.h"
#include "common/startup_board.h"
#include "support/clock.h"

namespace session_test {

// clang-format off
inline constexpr char kUartNode[] =
    "Baud = 38400\nCommDriver = 2\nComPort = 1\nModemHangupString = \"ATH0\"\n";
inline constexpr char kScreens[] =
    "[text C:\\BBS\\TEXT\\LOGOFF.ANS]\n|Logged off by the event\n"
    "[text C:\\BBS\\TEXT\\NOTIME.ANS]\n|No time left\n";
// clang-format on

inline std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

inline std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

class SessionRig {
 public:
  // `more`: further board sections (screens, strings, files).
  explicit SessionRig(const std::string& config_extra = "", const std::string& drop_extra = "",
                      support::DateTime start = {1999, 12, 31, 10, 0, 0, 0},
                      const std::string& more = "")
      : board_(startup_test::small_board("LanguageDirs[1] = \"C:\\BBS\\TEXT\"\n" + config_extra,
                                         drop_extra, kScreens + more)) {
    machine().io().chip(1).set_backend(line);
    machine().fake_clock()->set(start);
  }

  // The start-up, then `body`, as the door's program; the exit code.
  int door(const std::function<void()>& body) {
    return machine().run([&] {
      doorkit::DoorStartup(kit());
      body();
    });
  }

  platform::Machine& machine() { return board_.machine(); }
  doorkit::Kit& kit() { return board_.kit(); }
  platform::FakeClock& clock() { return *machine().fake_clock(); }
  std::string errors() const { return board_.errors(); }
  std::filesystem::path host(std::string_view dos_path) const { return board_.host(dos_path); }
  std::string row(int r) { return trimmed(board_.row(r)); }
  // HH:MM:SS of the clock.
  std::string time() {
    const support::DateTime t = clock().now();
    char text[9];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return text;
  }
  void push_key(std::uint8_t ascii, std::uint8_t scan = 0) {
    machine().keyboard().push_key({ascii, scan});
  }
  // The caller's bytes, taken in by the chip at a delivery point.
  void caller_types(std::string_view bytes) {
    line.arrive(bytes);
    machine().io().bus().in(0x3FF);
  }

  test_common::FakeSerialLine line;  // outlives the machine's chip that points at it

 private:
  startup_test::BoardMachine board_;
};

}  // namespace session_test
