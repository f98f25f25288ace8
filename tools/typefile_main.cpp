// typefile: a door that shows one file to the caller through DoorWrite, in
// the chunks the file display makes (a chunk ends before each ESC and at 255
// characters; CR ends a line, LF is dropped, Ctrl-Z ends the file), with no
// more prompts. Used to measure the caller's line.
//
//   typefile NODE HOSTFILE
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "doorkit/kit.h"
#include "doorkit/output.h"
#include "doorkit/startup.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/tty_front_end.h"

namespace {

constexpr char kEsc = 27;
constexpr char kCtrlZ = 26;
constexpr std::size_t kChunkLimit = 255;

void ShowFile(doorkit::Kit& kit, std::FILE* file) {
  kit.session().PauseOn = 0;
  std::string chunk;
  bool line_pending = false;  // a line has ended and another follows
  std::vector<char> block(1 << 16);
  for (;;) {
    const std::size_t n = std::fread(block.data(), 1, block.size(), file);
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = block[i];
      if (c == kCtrlZ) {
        doorkit::DoorWrite(kit, std::string_view(chunk));
        return;
      }
      if (c == '\n') continue;
      if (line_pending) {
        doorkit::DoorWriteLn(kit, std::string_view());
        line_pending = false;
      }
      if (c == '\r') {
        doorkit::DoorWrite(kit, std::string_view(chunk));
        chunk.clear();
        line_pending = true;
        continue;
      }
      if (c == kEsc || chunk.size() == kChunkLimit) {
        doorkit::DoorWrite(kit, std::string_view(chunk));
        chunk.clear();
      }
      chunk += c;
    }
  }
  doorkit::DoorWrite(kit, std::string_view(chunk));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: typefile NODE HOSTFILE" << std::endl;
    return 2;
  }
  std::FILE* file = std::fopen(argv[2], "rb");
  if (file == nullptr) {
    std::perror(argv[2]);
    return 2;
  }
  try {
    platform::Machine machine(platform::HostEnvironment::from_process(argc - 1, argv, environ),
                              platform::tty_front_end_factory(std::getenv("TERM")));
    doorkit::Kit kit(machine);
    const int code = machine.run([&kit, file] {
      doorkit::DoorStartup(kit);
      ShowFile(kit, file);
      doorkit::DoorClose(kit);
    });
    std::fclose(file);
    return code;
  } catch (const std::exception& e) {
    std::cerr << "typefile: " << e.what() << std::endl;
    return 1;
  }
}
