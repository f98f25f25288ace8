// Velorank: shows the caller the board's top uploaders.
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>

#include "platform/machine.h"
#include "platform/tty_front_end.h"

int main(int argc, char** argv) {
  try {
    platform::Machine machine(platform::HostEnvironment::from_process(argc, argv, environ),
                              platform::tty_front_end_factory(std::getenv("TERM")));
    return machine.run([] {
      // The door itself follows in later steps.
    });
  } catch (const std::exception& e) {
    // Only the machine's own set-up can get here (the guard catches the rest).
    std::cerr << "velorank: " << e.what() << std::endl;
    return 1;
  }
}
