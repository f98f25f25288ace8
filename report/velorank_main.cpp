// Velorank: shows the caller the board's top uploaders.
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>

#include "doorkit/kit.h"
#include "platform/core/program_options.h"
#include "platform/machine.h"
#include "platform/host/console/tty_front_end.h"
#include "report/velorank.h"

int main(int argc, char** argv) {
  if (const auto answered = platform::answer_program_option(argc, argv, "velorank",
        "usage: velorank NODE [ROWS|QUICK]\n"
        "  Shows the caller the board's top uploaders. NODE 1-225, ROWS 1-30 (15).\n"
        "  Host settings (DOORKIT_*): man 7 orvane-host.\n", std::cout))
    return *answered;
  try {
    platform::Machine machine(platform::HostEnvironment::from_process(argc, argv, environ),
                              platform::tty_front_end_factory(std::getenv("TERM")));
    // Outlives the run: the exit guard's cleanups reach it after the body has unwound.
    doorkit::Kit kit(machine);
    return machine.run([&kit] { report::Velorank(kit); });
  } catch (const std::exception& e) {
    // Only the machine's own set-up can get here (the guard catches the rest).
    std::cerr << "velorank: " << e.what() << std::endl;
    return 1;
  }
}
