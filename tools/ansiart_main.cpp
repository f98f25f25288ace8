// ansiart: writes a made-up ANSI-art stream of BYTES bytes (the same every
// time), for timing the local terminal on a real terminal
// (scripts/bench-tty.sh, which shows it with showfile).
//   ansiart BYTES FILE
#include <exception>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "platform/core/program_options.h"
#include "tools/ansi_art.h"

int main(int argc, char** argv) {
  if (const auto answered = platform::answer_program_option(argc, argv, "ansiart",
        "usage: ansiart BYTES FILE\n", std::cout))
    return *answered;
  std::size_t bytes = 0;
  try {
    if (argc != 3) throw std::invalid_argument("arguments");
    bytes = std::stoull(argv[1]);
  } catch (const std::exception&) {
    std::cerr << "usage: ansiart BYTES FILE\n";
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << tools::ansi_art_stream(bytes);
  if (!out.flush()) {
    std::cerr << "ansiart: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
