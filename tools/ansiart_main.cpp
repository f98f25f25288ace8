// ansiart: a made-up ANSI-art stream, and a door that draws a file on the
// sysop's screen, for timing the local terminal on a real terminal
// (scripts/bench-tty.sh).
//   ansiart write BYTES FILE   writes BYTES of ANSI art (the same every time)
//   ansiart draw NODE FILE     a door on the board of the environment: start-up,
//                              FILE through DoorWrite in pieces of 255
//                              characters, no more prompts, normal close
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "doorkit/kit.h"
#include "doorkit/output.h"
#include "doorkit/startup.h"
#include "platform/machine.h"
#include "platform/tty_front_end.h"
#include "tools/ansi_art.h"

namespace {

constexpr std::size_t kPiece = 255;

int usage() {
  std::cerr << "usage: ansiart write BYTES FILE\n"
               "       ansiart draw NODE FILE\n";
  return 2;
}

int write_art(const std::string& bytes_text, const std::string& path) {
  std::size_t bytes = 0;
  try {
    bytes = std::stoull(bytes_text);
  } catch (const std::exception&) {
    return usage();
  }
  std::ofstream out(path, std::ios::binary);
  out << tools::ansi_art_stream(bytes);
  if (!out.flush()) {
    std::cerr << "ansiart: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}

int draw(char* program, char* node, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "ansiart: cannot read " << path << "\n";
    return 1;
  }
  const std::string art((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char* args[] = {program, node, nullptr};
  platform::Machine machine(platform::HostEnvironment::from_process(2, args, environ),
                            platform::tty_front_end_factory(std::getenv("TERM")));
  doorkit::Kit kit(machine);
  return machine.run([&kit, &art] {
    doorkit::DoorStartup(kit);
    kit.session().PauseOn = 0;
    const std::string_view bytes = art;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece)
      doorkit::DoorWrite(kit, bytes.substr(at, kPiece));
    doorkit::DoorClose(kit);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string mode = argv[1];
  if (mode == "write") return write_art(argv[2], argv[3]);
  if (mode == "draw") {
    try {
      return draw(argv[0], argv[2], argv[3]);
    } catch (const std::exception& e) {
      std::cerr << "ansiart: " << e.what() << "\n";
      return 1;
    }
  }
  return usage();
}
