// DOS error numbers from host failures, and the raised style of file
// operations: every operation returns a DOS error number (0 = done); a caller
// that may not go on without the file passes it through raise_on_error.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// What was being done when errno was set: the same errno means different DOS
// errors at an open, a read and a write (EIO is a read or a write error).
enum class IoStep : std::uint8_t { Open, Read, Write };

std::uint16_t dos_error_from_errno(int err, IoStep step);

// Nonzero `code`: throws RuntimeError{code, where}, which ends the program
// with "Runtime error <code> <where>". `where` is ours, e.g.
// "reading C:\BBS\DATA\USERS.DAT".
void raise_on_error(std::uint16_t code, std::string_view where);

}  // namespace platform
