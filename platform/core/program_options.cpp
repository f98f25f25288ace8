/*
 * Answers a leading --help or --version on the given stream and tells the caller whether to exit
 * or carry on.
 */
#include "platform/core/program_options.h"

#include <string_view>

namespace platform {

std::optional<int> answer_program_option(int argc, char* const* argv, std::string_view program,
                                         std::string_view usage, std::ostream& out) {
  // argc can be 0 or 1, so argv[1] is read only after the count check.
  if (argc < 2 || argv[1] == nullptr) return std::nullopt;
  const std::string_view first = argv[1];
  if (first == "--help") {
    out << usage;
    if (!usage.ends_with('\n')) out << '\n';
  } else if (first == "--version") {
    out << program << ' ' << kKitVersion << " (ORVANE door kit)\n";
  } else {
    return std::nullopt;
  }
  out.flush();
  return 0;
}

}  // namespace platform
