// Velorank: shows the caller the board's top uploaders.
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>

#include "doorkit/kit.h"
#include "platform/machine.h"
#include "platform/host/console/tty_front_end.h"
#include "report/velorank.h"

int main(int argc, char** argv) {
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
