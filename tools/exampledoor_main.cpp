// exampledoor: the smallest door on the kit. It takes over the node, shows
// the caller the board's WELCOME screen, and writes back every line the
// caller types until the caller types Q.
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>

#include "doorkit/file_display.h"
#include "doorkit/key_input.h"
#include "doorkit/kit.h"
#include "doorkit/marked_text.h"
#include "doorkit/output.h"
#include "doorkit/startup.h"
#include "platform/core/program_options.h"
#include "platform/machine.h"
#include "platform/host/console/tty_front_end.h"

namespace {

constexpr int kLineLength = 60;

void ExampleDoor(doorkit::Kit& kit) {
  doorkit::DoorStartup(kit);
  kit.session().PauseOn = 1;
  doorkit::DisplayFile(kit, doorkit::LanguageDir(kit) + "\\WELCOME");
  for (;;) {
    doorkit::DoorWrite(kit, "@X0FYour line (Q quits): @X07");
    const support::ShortString line = doorkit::InputLine(kit, kLineLength);
    doorkit::DoorWriteLn(kit, "");
    if (line == "Q" || line == "q") break;
    // The caller's own text: colour codes act in it, no other code does.
    doorkit::DoorWriteLn(kit, doorkit::MarkedText("@X0BYou wrote: @X0E").append_user(line.view()));
  }
  doorkit::DoorClose(kit);
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = platform::answer_program_option(argc, argv, "exampledoor",
        "usage: exampledoor NODE [QUICK]\n"
        "  Shows the WELCOME screen and writes back each line until \"Q\". NODE 1-225.\n"
        "  Host settings (DOORKIT_*): man 7 orvane-host.\n", std::cout))
    return *answered;
  try {
    platform::Machine machine(platform::HostEnvironment::from_process(argc, argv, environ),
                              platform::tty_front_end_factory(std::getenv("TERM")));
    // Outlives the run: the exit guard's cleanups reach it after the body has unwound.
    doorkit::Kit kit(machine);
    return machine.run([&kit] { ExampleDoor(kit); });
  } catch (const std::exception& e) {
    // Only the machine's own set-up can get here (the guard catches the rest).
    std::cerr << "exampledoor: " << e.what() << std::endl;
    return 1;
  }
}
