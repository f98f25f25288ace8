// A small file rewritten whole without ever being seen torn: a reader that
// opens it by name finds either the old contents or the new ones complete,
// never a short file, also when the write fails half-way (a full disk, the
// process's file-size limit) or the process dies in it.
//
// The file keeps its inode, owner and mode: it is written in place, not
// replaced by a rename, so a file without write permission stays as it is
// (error 5). A file that does not exist yet appears with its contents whole.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/dos/file_system.h"

namespace platform {

// 0, or the DOS error of the open or the write (101 for a full disk or a
// file-size limit below the new contents); on an error the old contents stay.
std::uint16_t replace_whole_file(DosFileSystem& fs, std::string_view dos_path,
                                 std::span<const std::uint8_t> contents);

}  // namespace platform
