/*
 * Splits a path after its last separator and the rest at its last dot: "C:\DIR\A.TXT" gives
 * "C:\DIR\", "A" and ".TXT".
 */
#include "platform/dos/file_name.h"

namespace platform {

SplitName FSplit(std::string_view path) {
  path = path.substr(0, support::ShortString::kCapacity);
  const auto dir_end = path.find_last_of("\\/:");
  const std::size_t name_start = dir_end == std::string_view::npos ? 0 : dir_end + 1;
  const std::string_view file = path.substr(name_start);
  const auto dot = file.find_last_of('.');
  SplitName split;
  split.dir = path.substr(0, name_start);
  // Without a dot the count is npos, which takes the whole file part.
  split.name = file.substr(0, dot);
  if (dot != std::string_view::npos) split.ext = file.substr(dot);
  return split;
}

}  // namespace platform
