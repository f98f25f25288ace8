// The host-side options every program answers before it reads its own
// arguments: "--help" and "--version" as the first argument. A door's own
// arguments (a node number, a row count) never start with "--", so taking
// these first cannot shadow one of them.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

namespace platform {

// The kit's version; CMakeLists.txt reads the project version from this line.
inline constexpr std::string_view kKitVersion = "1.0.0";

// When the first argument is "--help" or "--version", writes the answer
// (`usage` for --help, "<program> <version>" for --version) to `out` and
// returns the exit code 0; otherwise nullopt and nothing is written.
std::optional<int> answer_program_option(int argc, char* const* argv, std::string_view program,
                                         std::string_view usage, std::ostream& out);

}  // namespace platform
