/*
 * Keeps the command line as owned strings and answers by index, the program's name at 0.
 */
#include "platform/dos/program_args.h"

namespace platform {

ProgramArgs::ProgramArgs(int argc, const char* const* argv) {
  for (int i = 0; i < argc; ++i) args_.emplace_back(argv[i] != nullptr ? argv[i] : "");
}

int ProgramArgs::ParamCount() const {
  // Without the empty test, no arguments at all would give -1.
  return args_.empty() ? 0 : static_cast<int>(args_.size()) - 1;
}

support::ShortString ProgramArgs::ParamStr(int n) const {
  if (n < 0 || static_cast<std::size_t>(n) >= args_.size()) return {};
  return support::ShortString(args_[static_cast<std::size_t>(n)]);
}

}  // namespace platform
