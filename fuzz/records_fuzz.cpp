// The record loaders: any bytes decode to a record whose file form decodes
// to itself again (encode after decode is a fixed point), for every record
// kind and the string table's records; and a record file read through the
// DOS layer hands out exactly its whole records, then 100 for a short tail.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "doorkit/records.h"
#include "fuzz_check.h"
#include "platform/core/host_env.h"
#include "platform/dos/errors.h"
#include "platform/dos/file_system.h"
#include "platform/dos/record_file.h"

namespace {

template <class Record>
void check_fixed_point(std::span<const std::uint8_t> bytes) {
  const auto first = doorkit::encode(doorkit::decode<Record>(bytes));
  const auto second = doorkit::encode(doorkit::decode<Record>(first));
  FUZZ_CHECK(first == second);
}

const std::string& drive_root() {
  static const std::string root = [] {
    char pattern[] = "/tmp/records-fuzz-XXXXXX";
    return std::string(::mkdtemp(pattern) ? pattern : "/tmp");
  }();
  return root;
}

void check_record_file(std::span<const std::uint8_t> bytes, std::size_t record_size) {
  static platform::HostEnv env({{"DOORKIT_DRIVE_C", drive_root()}});
  static platform::DosFileSystem fs(env, nullptr);
  {
    std::ofstream out(drive_root() + "/RECORDS.DAT", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  platform::RecordFile file(fs);
  FUZZ_CHECK(file.Reset("C:\\records.dat", record_size) == platform::dos::kOk);
  std::vector<std::uint8_t> record(record_size);
  std::size_t at = 0;
  while (!file.Eof()) {
    const std::uint16_t error = file.Read(record);
    if (at + record_size > bytes.size()) {
      FUZZ_CHECK(error == platform::dos::kReadPastEof);
      break;
    }
    FUZZ_CHECK(error == platform::dos::kOk);
    FUZZ_CHECK(std::memcmp(record.data(), bytes.data() + at, record_size) == 0);
    at += record_size;
  }
  FUZZ_CHECK(at + record_size > bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t kind = data[0];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  switch (kind % 6) {
    case 0: check_fixed_point<doorkit::BbsConfig>(bytes); break;
    case 1: check_fixed_point<doorkit::DropRecord>(bytes); break;
    case 2: check_fixed_point<doorkit::NodeRecord>(bytes); break;
    case 3: check_fixed_point<doorkit::UserRecord>(bytes); break;
    case 4: check_fixed_point<doorkit::BbsStatsRecord>(bytes); break;
    case 5: {
      const auto first = doorkit::encode_string_record(doorkit::decode_string_record(bytes));
      FUZZ_CHECK(doorkit::encode_string_record(doorkit::decode_string_record(first)) == first);
      break;
    }
  }
  check_record_file(bytes, 1 + kind % 97);
  return 0;
}
