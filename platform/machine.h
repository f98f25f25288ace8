// The Machine: the PC and DOS the door runs on, as one object. It owns the
// clock, the Waiter, the text screen with the console and the video BIOS,
// the keyboard, the BIOS data area, the speaker, the key script, the signals,
// the screen dump, the exit guard and the I/O side (ports, interrupts, serial
// chips, the caller's lines, INT 14h). A plain aggregate: parts are members
// with accessors, so further devices join as further members.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/bios_data_area.h"
#include "platform/dos/crt_console.h"
#include "platform/host/console/front_end.h"
#include "platform/core/door_clock.h"
#include "platform/dos/file_system.h"
#include "platform/exit_guard.h"
#include "platform/core/host_env.h"
#include "platform/io_side.h"
#include "platform/host/console/key_script.h"
#include "platform/pc/keyboard.h"
#include "platform/dos/program_args.h"
#include "platform/host/console/screen_dump.h"
#include "platform/core/signals.h"
#include "platform/pc/speaker.h"
#include "platform/pc/text_screen.h"
#include "platform/pc/video_bios.h"
#include "platform/core/waiter.h"

namespace platform {

// What the host hands the program: command line, environment, terminal.
struct HostEnvironment {
  std::vector<std::string> args;  // args[0] is the program
  std::map<std::string, std::string, std::less<>> variables;
  bool stdout_is_terminal = false;

  static HostEnvironment from_process(int argc, char** argv, char** envp);
  // nullptr when the variable is not set.
  const char* variable(std::string_view name) const;
};

class Machine {
 public:
  // The host's machine, set up from the DOORKIT_ variables of `host`; a
  // malformed setting gets one line on `errors` and counts as unset.
  // `front_end` makes the terminal front-end; without one, tty mode runs headless.
  explicit Machine(HostEnvironment host, FrontEndFactory front_end = {});

  // A test's machine: a fake clock, no environment, headless; keys are
  // pushed into keyboard() directly.
  struct TestSetup {
    support::DateTime start{1999, 12, 31, 10, 0, 0, 0};
    std::ostream* errors = nullptr;  // notices and setting errors; nullptr: std::cerr
    std::string screen_dump;         // DOORKIT_SCREEN_DUMP; empty: none
    // The door's command line and environment (drives, ORVANE, ...).
    std::vector<std::string> args{"door"};
    std::map<std::string, std::string, std::less<>> variables;
  };
  explicit Machine(const TestSetup& setup);

  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const HostEnvironment& host() const { return host_; }
  const HostEnv& env() const { return env_; }
  const ProgramArgs& args() const { return args_; }
  DosFileSystem& dos() { return dos_; }
  DoorClock& clock() { return *clock_; }
  FakeClock* fake_clock() { return fake_clock_; }  // nullptr on the host's machine
  Waiter& waiter() { return waiter_; }
  BiosDataArea& bios_data() { return bios_data_; }
  TextScreen& screen() { return screen_; }
  VideoBios& video_bios() { return video_bios_; }
  Speaker& speaker() { return speaker_; }
  CrtConsole& console() { return console_; }
  Keyboard& keyboard() { return keyboard_; }
  Signals& signals() { return signals_; }
  ScreenDump& screen_dump() { return dump_; }
  ExitGuard& exit_guard() { return exit_guard_; }
  KeyScript* key_script() { return key_script_.get(); }  // nullptr without DOORKIT_KEYS
  IoSide& io() { return *io_; }
  ConsoleMode console_mode() const { return console_mode_; }
  std::ostream& errors() { return *errors_; }

  // Runs the program body under the exit guard; the exit code for main.
  int run(const std::function<void()>& body) { return exit_guard_.run(body); }

 private:
  Machine(HostEnvironment host, FrontEndFactory front_end, std::string clock_error);
  // `clock_error`: what was wrong with DOORKIT_CLOCK, told once the signals
  // are in place.
  Machine(HostEnvironment host, std::unique_ptr<DoorClock> clock, FakeClock* fake,
          std::ostream& errors, const std::string& clock_error = {});
  void set_up_console(FrontEndFactory front_end);
  void open_key_script(const std::string& path);
  void restore_terminal();

  // First: SIGPIPE and SIGXFSZ are ignored before anything is written.
  Signals signals_;
  HostEnvironment host_;
  std::ostream* errors_;
  HostEnv env_;
  ProgramArgs args_;
  DosFileSystem dos_;
  std::unique_ptr<DoorClock> clock_;
  FakeClock* fake_clock_ = nullptr;
  Waiter waiter_;
  BiosDataArea bios_data_;
  TextScreen screen_;
  VideoBios video_bios_;
  Speaker speaker_;
  CrtConsole console_;
  Keyboard keyboard_;
  ScreenDump dump_;
  ExitGuard exit_guard_;
  std::unique_ptr<KeyScript> key_script_;
  // Made after the signals joined the waiter: in each pass a signal is seen
  // before the lines' input and the interrupts it brings. Gone before the waiter.
  std::unique_ptr<IoSide> io_;
  std::unique_ptr<ConsoleFrontEnd> front_end_;
  bool terminal_restored_ = false;
  ConsoleMode console_mode_ = ConsoleMode::kHeadless;
};

}  // namespace platform
