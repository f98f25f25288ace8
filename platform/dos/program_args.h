// The command line as DOS hands it to a program (ParamCount, ParamStr) and
// the program's end with an exit code.
#pragma once

#include <string>
#include <vector>

#include "platform/core/program_exit.h"
#include "support/short_string.h"

namespace platform {

class ProgramArgs {
 public:
  ProgramArgs() = default;
  ProgramArgs(int argc, const char* const* argv);
  // args[0] is the program's own name, as argv[0].
  explicit ProgramArgs(std::vector<std::string> args) : args_(std::move(args)) {}

  // Parameters after the program's name.
  int ParamCount() const;
  // 0: the program's name; 1..ParamCount: the parameters; any other n: empty.
  // Cut at 255 characters like every text of the door.
  support::ShortString ParamStr(int n) const;

 private:
  std::vector<std::string> args_;
};

// Ends the program with `code` as its exit code: unwinds to main's guard.
[[noreturn]] inline void Halt(int code) { throw ProgramExit{code}; }

}  // namespace platform
