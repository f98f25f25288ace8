/*
 * Puts the machine together from the host's environment or a test's setup, and takes it apart
 * again. Both public paths end in one private constructor that builds the devices, adds the
 * signals to the waiter and then makes the I/O side. The host's path goes on to choose between the
 * terminal front-end and a headless console, while the test's path skips that choice and stays
 * headless. The exit guard and the destructor both lead to restore_terminal(), which acts once.
 */
#include "platform/machine.h"

#include <unistd.h>

#include <iostream>

#include "platform/core/host_settings.h"
#include "platform/host/line/line_files.h"

namespace platform {

HostEnvironment HostEnvironment::from_process(int argc, char** argv, char** envp) {
  HostEnvironment host;
  for (int i = 0; i < argc; ++i) host.args.emplace_back(argv[i]);
  for (char** e = envp; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // Splits at the first '=', so A=b=c gives A the value b=c; emplace keeps the first of two
    // entries with the same name.
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    host.variables.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  host.stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  return host;
}

// The pointer is into the map's own string, so it lasts only while that entry stays unchanged. A
// variable set to nothing gives an empty string, not nullptr.
const char* HostEnvironment::variable(std::string_view name) const {
  const auto it = variables.find(name);
  return it == variables.end() ? nullptr : it->second.c_str();
}

// The members are built in the order the class declares them, and this list relies on it: env_ and
// args_ read host_, waiter_ needs clock_, and screen_ needs bios_data_.
Machine::Machine(HostEnvironment host, std::unique_ptr<DoorClock> clock, FakeClock* fake,
                 std::ostream& errors, const std::string& clock_error)
    : host_(std::move(host)),
      errors_(&errors),
      env_(host_.variables),
      args_(host_.args),
      dos_(env_, [this](std::string_view line) { *errors_ << line << std::endl; }),
      clock_(std::move(clock)),
      fake_clock_(fake),
      waiter_(*clock_),
      screen_(bios_data_),
      video_bios_(screen_),
      speaker_(*clock_),
      console_(screen_, speaker_),
      keyboard_(waiter_),
      dump_(screen_, console_, errors),
      exit_guard_(console_, signals_, dump_, errors) {
  if (!clock_error.empty()) *errors_ << clock_error << std::endl;
  for (const auto& [name, value] : host_.variables) {
    if (name.starts_with(host_settings::kPrefix) && !host_settings::is_known(name))
      *errors_ << host_settings::unknown_line(name) << std::endl;
  }
  waiter_.add(signals_);
  signals_.set_snapshot_handler([this] { dump_.write(std::nullopt); });
  NoticeSink notices = stderr_lines();
  if (errors_ != &std::cerr)
    notices = [this](std::string_view line) { *errors_ << line << std::endl; };
  // Looks the lines up in host_ rather than with getenv(), so a TestSetup's variables apply to
  // them too.
  io_ = std::make_unique<IoSide>(
      [this](const std::string& name) -> std::optional<std::string> {
        const char* value = host_.variable(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      waiter_, std::move(notices));
  // Port accesses and the lines' own waits are where a pending SIGTERM ends the door.
  io_->set_signal_check([] { deliver_pending_signal(); }, &signal_state::deliverable);
  exit_guard_.set_terminal_restore([this] { restore_terminal(); });
  exit_guard_.set_failure_explainer([this](std::string_view where) { dos_.explain_failure(where); });
}

namespace {

std::unique_ptr<DoorClock> host_clock(const HostEnvironment& host, std::string& error) {
  return std::make_unique<HostClock>(make_host_clock(host.variable(host_settings::kClock), &error));
}

}  // namespace

Machine::Machine(HostEnvironment host, FrontEndFactory front_end)
    : Machine(host, front_end, std::string()) {}

// `host` is copied, not moved, because the arguments may be evaluated in any order and
// host_clock() reads it as well. `clock_error` is passed on by reference, so the private
// constructor sees what host_clock() put there whichever argument came first.
Machine::Machine(HostEnvironment host, FrontEndFactory front_end, std::string clock_error)
    : Machine(host, host_clock(host, clock_error), nullptr, std::cerr, clock_error) {
  set_up_console(std::move(front_end));
  if (const char* dump = host_.variable(host_settings::kScreenDump)) {
    if (*dump == '\0')
      *errors_ << "DOORKIT_SCREEN_DUMP is empty; no screen dump is written" << std::endl;
    else
      dump_.set_path(dump);
  }
}

Machine::Machine(const TestSetup& setup)
    : Machine(HostEnvironment{setup.args, setup.variables, false},
              std::make_unique<FakeClock>(setup.start), nullptr,
              setup.errors ? *setup.errors : std::cerr) {
  // The clock is made inside the delegating call, so its pointer can only be fetched here; the
  // cast holds because this constructor made a FakeClock.
  fake_clock_ = static_cast<FakeClock*>(clock_.get());
  console_.set_notice_mirror(errors_);
  dump_.set_path(setup.screen_dump);
}

Machine::~Machine() {
  restore_terminal();
  if (key_script_) waiter_.remove(*key_script_);
  waiter_.remove(signals_);
}

namespace {

// What the DOORKIT_COM<n> values say about the host's own terminal and
// standard error, before any line opens.
struct CallerLineFiles {
  bool on_console = false;  // some line is stdio or the controlling terminal
  bool on_stderr = false;   // some line is the file standard error writes to
};

CallerLineFiles caller_line_files(const HostEnvironment& host) {
  CallerLineFiles files;
  // The outer optional is empty until the lookup is done, the inner one when there is no
  // controlling terminal, so a lookup that found none is not repeated either.
  std::optional<std::optional<dev_t>> terminal;  // looked up once, when needed
  for (int n = 1; n <= host_settings::kComPorts; ++n) {
    const char* value = host.variable(host_settings::com_variable(n));
    if (value == nullptr) continue;
    // Even a malformed stdio value means the board runs the door on stdio.
    if (is_stdio_line(value)) files.on_console = true;
    std::string error;
    const auto setting = parse_line_setting(value, error);
    if (!setting) continue;  // reported by the I/O side, and no line
    if (setting->form == LineForm::Descriptor || setting->form == LineForm::Device) {
      if (!terminal) terminal = controlling_terminal();
      if (*terminal && line_on_terminal(*setting, **terminal)) files.on_console = true;
    }
    if (line_shares_file(*setting, STDERR_FILENO)) files.on_stderr = true;
  }
  return files;
}

}  // namespace

void Machine::set_up_console(FrontEndFactory front_end) {
  // Both sources are still null at this point, so the lambda tests them at each call instead of
  // capturing an answer.
  keyboard_.set_feed([this] {
    return (front_end_ && front_end_->keys_open()) || (key_script_ && !key_script_->finished());
  });
  std::string error;
  const CallerLineFiles lines = caller_line_files(host_);
  console_mode_ = decide_console_mode(host_.variable(host_settings::kConsole),
                                      host_.stdout_is_terminal, lines.on_console, &error);
  if (!error.empty()) *errors_ << error << std::endl;

  if (console_mode_ == ConsoleMode::kTty) {
    if (!front_end) {
      *errors_ << "DOORKIT_CONSOLE: this build has no terminal front-end; the local screen "
                  "runs headless"
               << std::endl;
    } else {
      front_end_ = front_end(FrontEndContext{screen_, keyboard_, waiter_, *errors_});
      if (front_end_ && front_end_->start()) {
        if (host_.variable(host_settings::kKeys))
          *errors_ << "DOORKIT_KEYS is read only with a headless console; ignored" << std::endl;
        return;
      }
      // Dropping it makes the key feed and restore_terminal() see no front-end, and the code goes
      // on as headless, key script included.
      front_end_.reset();
      *errors_ << "DOORKIT_CONSOLE: the terminal could not be taken over; the local screen "
                  "runs headless"
               << std::endl;
    }
    console_mode_ = ConsoleMode::kHeadless;
  }
  // There they would be the caller's to read; the screen dump still has them.
  if (!lines.on_stderr) console_.set_notice_mirror(errors_);
  if (const char* keys = host_.variable(host_settings::kKeys)) open_key_script(keys);
}

void Machine::open_key_script(const std::string& path) {
  key_script_ = KeyScript::open(path, keyboard_, *errors_);
  if (key_script_) waiter_.add(*key_script_);
}

void Machine::restore_terminal() {
  if (!front_end_ || terminal_restored_) return;
  // Set before the call, so that a restore() that throws or leads back here is not run a second
  // time.
  terminal_restored_ = true;
  front_end_->restore();
}

}  // namespace platform
