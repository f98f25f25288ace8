/*
 * Turns host errno values into DOS error numbers and raises such a number as an exception. An
 * errno with a case of its own is decided by that alone; the step matters only for the rest.
 */
#include "platform/dos/io_error.h"

#include <cerrno>
#include <string>
#include <utility>

#include "platform/dos/errors.h"
#include "platform/core/program_exit.h"

namespace platform {

std::uint16_t dos_error_from_errno(int err, IoStep step) {
  switch (err) {
    case 0:
      return dos::kOk;
    case ENOENT:
    case ENXIO:  // a FIFO without a reader, a device that is not there
    case ENODEV:
      return dos::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos::kTooManyOpen;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EEXIST:
    case EBUSY:
      return dos::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EPIPE:
      return dos::kDiskWriteError;
    case EBADF:
      return dos::kFileNotOpen;
    // EIO has no case, so the step decides: kReadPastEof at a read, kDiskWriteError at a write.
    default:
      break;
  }
  switch (step) {
    case IoStep::Open:
      return dos::kAccessDenied;
    case IoStep::Read:
      return dos::kReadPastEof;  // the runtime's "disk read error"
    case IoStep::Write:
      return dos::kDiskWriteError;
  }
  // Reached only by a step value outside the enum.
  return dos::kAccessDenied;
}

void raise_error(std::uint16_t code, std::string_view what, std::string_view name) {
  std::string where(what);
  where += name;
  throw RuntimeError{code, std::move(where)};
}

}  // namespace platform
