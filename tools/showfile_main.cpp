// showfile: a door that shows one of the board's files to the caller with
// DisplayFile, as the example door shows its WELCOME screen, but with paging
// off so that nobody has to answer the more prompt. Used to measure the whole
// display path: the file reader, code expansion, the local screen, the
// capture copy and the caller's line.
//
//   showfile NODE DOSPATH        (e.g. showfile 2 C:\ART\BIG.ANS)
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "doorkit/file_display.h"
#include "doorkit/kit.h"
#include "doorkit/startup.h"
#include "platform/core/program_exit.h"
#include "platform/core/program_options.h"
#include "platform/machine.h"
#include "platform/host/console/tty_front_end.h"

namespace {
constexpr int kNotShown = 2;
}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = platform::answer_program_option(argc, argv, "showfile",
        "usage: showfile NODE DOSPATH\n", std::cout))
    return *answered;
  if (argc != 3) {
    std::cerr << "usage: showfile NODE DOSPATH" << std::endl;
    return 2;
  }
  const std::string name = argv[2];
  try {
    // The door sees only its node number, as a BBS starts it.
    platform::Machine machine(platform::HostEnvironment::from_process(argc - 1, argv, environ),
                              platform::tty_front_end_factory(std::getenv("TERM")));
    doorkit::Kit kit(machine);
    return machine.run([&kit, &name] {
      doorkit::DoorStartup(kit);
      kit.session().PauseOn = 0;
      const bool shown = doorkit::DisplayFile(kit, support::ShortString(name));
      doorkit::DoorClose(kit);
      if (!shown) {
        std::cerr << "showfile: cannot open " << name << std::endl;
        throw platform::ProgramExit{kNotShown};
      }
    });
  } catch (const std::exception& e) {
    std::cerr << "showfile: " << e.what() << std::endl;
    return 1;
  }
}
