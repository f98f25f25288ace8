// DOS path resolution: a path on a mapped drive never leaves the drive's
// directory, as the host will open it (up to a NUL, where the host stops
// reading a name); an unmapped drive is "path not found".
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/core/host_env.h"
#include "platform/dos/errors.h"
#include "platform/dos/file_system.h"

namespace {

// A drive with a few directories for the case-insensitive walk to find.
const std::string& drive_root() {
  static const std::string root = [] {
    char pattern[] = "/tmp/dos-path-fuzz-XXXXXX";
    std::string dir = ::mkdtemp(pattern) ? pattern : "/tmp";
    for (const char* sub : {"/BBS", "/BBS/Data", "/bbs2", "/BBS/Data/users.dat"}) {
      ::mkdir((dir + sub).c_str(), 0755);
    }
    return dir;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::HostEnv env({{"DOORKIT_DRIVE_C", drive_root()}});
  static platform::DosFileSystem fs(env, nullptr);
  const std::string path(reinterpret_cast<const char*>(data), size);
  const auto host = fs.resolve(path);

  const bool on_drive = path.size() >= 2 && path[1] == ':' &&
                        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (!on_drive) return 0;
  if (path[0] != 'C' && path[0] != 'c') {
    FUZZ_CHECK(host.error == platform::dos::kPathNotFound);
    return 0;
  }
  if (host.error != platform::dos::kOk) return 0;
  const std::string opened(host.path.c_str());  // what open() and stat() see
  const std::string& root = drive_root();
  FUZZ_CHECK(opened == root || opened.compare(0, root.size() + 1, root + "/") == 0);
  std::size_t at = root.size();
  while (at < opened.size()) {
    const std::size_t next = opened.find('/', at + 1);
    const std::string name = opened.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    FUZZ_CHECK(name != "..");
    if (next == std::string::npos) break;
    at = next;
  }
  return 0;
}
