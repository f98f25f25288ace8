// typefile: a door that shows one file to the caller through DoorWrite, in
// the chunks the file display makes (a chunk ends before each ESC and at 255
// characters; CR ends a line, LF is dropped, Ctrl-Z ends the file), with no
// more prompts. Used to measure the caller's line.
//
//   typefile NODE HOSTFILE
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "doorkit/kit.h"
#include "doorkit/output.h"
#include "doorkit/startup.h"
#include "platform/core/program_options.h"
#include "platform/machine.h"
#include "support/ascii.h"
#include "platform/core/program_exit.h"
#include "platform/host/console/tty_front_end.h"

namespace {

using support::ascii::kEsc;
using support::ascii::kSub;  // Ctrl-Z, the end of the file
constexpr std::size_t kChunkLimit = 255;

// Characters that end a run of the chunk: the end of the file, line ends and ESC.
bool special(char c) {
  return c == kSub || c == '\n' || c == '\r' || c == kEsc;
}

void ShowFile(doorkit::Kit& kit, std::FILE* file) {
  kit.session().PauseOn = 0;
  // Built in place: DoorWrite takes the door's own text as it stands.
  doorkit::MarkedText chunk;
  bool line_pending = false;  // a line has ended and another follows
  const doorkit::MarkedText line_end;
  const auto flush = [&] {
    doorkit::DoorWrite(kit, chunk);
    chunk.text.clear();
  };
  std::vector<char> block(1 << 16);
  for (;;) {
    const std::size_t n = std::fread(block.data(), 1, block.size(), file);
    if (n == 0) break;
    std::size_t i = 0;
    while (i < n) {
      const char c = block[i];
      if (c == kSub) {
        flush();
        return;
      }
      if (c == '\n') {
        ++i;
        continue;
      }
      if (line_pending) {
        doorkit::DoorWriteLn(kit, line_end);
        line_pending = false;
      }
      if (c == '\r') {
        flush();
        line_pending = true;
        ++i;
        continue;
      }
      if (c == kEsc || chunk.text.size() == kChunkLimit) flush();
      // The ordinary characters up to the next special one or the chunk's end.
      std::size_t end = i + 1;
      const std::size_t limit = std::min(n, i + (kChunkLimit - chunk.text.size()));
      while (end < limit && !special(block[end])) ++end;
      chunk.text += std::string_view(block.data() + i, end - i);
      i = end;
    }
  }
  flush();
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = platform::answer_program_option(argc, argv, "typefile",
        "usage: typefile NODE HOSTFILE\n", std::cout))
    return *answered;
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
