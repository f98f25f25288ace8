// userbase: writes a large USERS.DAT of made-up users, for timing the
// report's scan.
//   userbase COUNT FILE
// Every user gets a name, a location, calls and byte counts from a fixed
// pseudo-random sequence (the same file on every run); one in eight is hidden.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "doorkit/records.h"
#include "platform/core/program_options.h"

namespace {

int usage() {
  std::cerr << "usage: userbase COUNT FILE\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = platform::answer_program_option(argc, argv, "userbase",
        "usage: userbase COUNT FILE\n", std::cout))
    return *answered;
  if (argc != 3) return usage();
  std::uint64_t count = 0;
  try {
    count = std::stoull(argv[1]);
  } catch (const std::exception&) {
    return usage();
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::cerr << "userbase: cannot create " << argv[2] << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  constexpr std::size_t kRecordsPerWrite = 4096;
  std::vector<std::uint8_t> chunk;
  chunk.reserve(kRecordsPerWrite * doorkit::kUserRecordSize);
  std::mt19937_64 random(1994);
  for (std::uint64_t n = 1; n <= count; ++n) {
    doorkit::UserRecord u;
    u.UserName = "User " + std::to_string(n);
    u.Location = "Town " + std::to_string(random() % 5000);
    u.Calls = static_cast<std::int32_t>(random() % 10000);
    // Mostly small uploaders, now and then a big one, many ties.
    u.UploadBytes = static_cast<double>((random() % 1000) * (random() % 1000) * 1000);
    u.DownloadBytes = static_cast<double>(random() % 100000000);
    u.Hidden = random() % 8 == 0 ? 1 : 0;
    const auto bytes = doorkit::encode(u);
    chunk.insert(chunk.end(), bytes.begin(), bytes.end());
    if (chunk.size() == chunk.capacity() || n == count) {
      if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) {
        std::cerr << "userbase: writing " << argv[2] << ": " << std::strerror(errno) << "\n";
        std::fclose(out);
        return 1;
      }
      chunk.clear();
    }
  }
  if (std::fclose(out) != 0) {
    std::cerr << "userbase: writing " << argv[2] << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  return 0;
}
