// DOS error numbers from host failures, and the raised style of file
// operations: every operation returns a DOS error number (0 = done); a caller
// that may not go on without the file passes it through raise_on_error.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/errors.h"

namespace platform {

// What was being done when errno was set: the same errno means different DOS
// errors at an open, a read and a write (EIO is a read or a write error).
enum class IoStep : std::uint8_t { Open, Read, Write };

std::uint16_t dos_error_from_errno(int err, IoStep step);

// Throws RuntimeError{code, what + name}, which ends the program with
// "Runtime error <code> <what><name>". Kept out of line: the text is built
// only here, when an error happened.
[[noreturn]] void raise_error(std::uint16_t code, std::string_view what,
                              std::string_view name = {});

// Nonzero `code`: raise_error. `where` is ours, e.g.
// "reading C:\BBS\DATA\USERS.DAT"; given as `what` and `name`
// ("reading ", file.name()) it is joined only for an error, so a read or a
// write that succeeds builds no text.
inline void raise_on_error(std::uint16_t code, std::string_view where) {
  if (code != dos::kOk) [[unlikely]]
    raise_error(code, where);
}
inline void raise_on_error(std::uint16_t code, std::string_view what, std::string_view name) {
  if (code != dos::kOk) [[unlikely]]
    raise_error(code, what, name);
}

}  // namespace platform
