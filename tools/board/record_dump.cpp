/*
 * Writes binary record files as description text that can be read and edited. Each record is
 * decoded, its fields are listed by name, and the record is encoded again; bytes that this round
 * trip does not reproduce follow as "@OFF = hex" patches. A closing [file] section restores a
 * length that whole records cannot give. The password is the exception: its text is masked and its
 * differing bytes are left out, so a dump does not carry it.
 */
#include "board/record_dump.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "board/field_text.h"
#include "doorkit/records.h"

namespace board {
namespace {

using doorkit::FieldDef;
using doorkit::RecordLayout;

// A half-open range; the default one is empty and contains no offset, which is how callers say
// that nothing is hidden.
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past
  bool contains(std::size_t i) const { return i >= begin && i < end; }
};

// Where DropRecord keeps the password; USERS.DAT records share that layout.
ByteRange password_bytes() {
  // Looked up in the layout so that the range follows the field if it moves. It spans the full
  // stored width, not just the length of the current text.
  for (const auto& f : RecordLayout<doorkit::DropRecord>::fields()) {
    if (f.name == "UserPassword") return {f.offset, f.offset + f.width()};
  }
  return {};
}

std::string hex_bytes(std::span<const std::uint8_t> bytes) {
  std::string out;
  char buf[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

// "@OFF = hex" lines for every byte of `raw` that `rebuilt` lacks, outside
// `hidden`; true when a difference lay inside `hidden`.
bool append_patches(std::string& out, std::span<const std::uint8_t> raw,
                    std::span<const std::uint8_t> rebuilt, ByteRange hidden) {
  constexpr std::size_t kPerLine = 16;
  bool hid = false;
  std::size_t i = 0;
  while (i < raw.size()) {
    if (raw[i] == rebuilt[i]) {
      ++i;
      continue;
    }
    if (hidden.contains(i)) {
      hid = true;
      ++i;
      continue;
    }
    const std::size_t start = i;
    // A run ends at a matching byte, at a hidden byte or after 16 bytes. If 20 bytes differ from
    // offset 0, the result is one line "@0" with 16 bytes and one line "@16" with 4.
    while (i < raw.size() && i - start < kPerLine && raw[i] != rebuilt[i] && !hidden.contains(i))
      ++i;
    out += "@" + std::to_string(start) + " = " + hex_bytes(raw.subspan(start, i - start)) + "\n";
  }
  return hid;
}

std::string padded_key(std::string key) {
  constexpr std::size_t kKeyWidth = 18;
  // Longer keys are kept whole; resize would cut them without this check.
  if (key.size() < kKeyWidth) key.resize(kKeyWidth, ' ');
  return key;
}

template <class Record>
void dump_record_file(std::string& out, std::string_view section,
                      std::span<const std::uint8_t> bytes, std::string_view dos_path,
                      ByteRange hidden) {
  constexpr std::size_t kSize = RecordLayout<Record>::kSize;
  // Rounds up so that a partial last record counts: with records of 100 bytes, a file of 250 bytes
  // has 3.
  const std::size_t count = (bytes.size() + kSize - 1) / kSize;
  out += "; " + std::to_string(bytes.size()) + " bytes: " + std::to_string(count) + " record" +
         (count == 1 ? "" : "s") + " of " + std::to_string(kSize) + " bytes";
  out += bytes.size() % kSize != 0 ? ", the last one cut short\n" : "\n";
  for (std::size_t r = 0; r < count; ++r) {
    const std::span<const std::uint8_t> raw =
        bytes.subspan(r * kSize, std::min(kSize, bytes.size() - r * kSize));
    const Record record = doorkit::decode<Record>(raw);
    // Each record gets its own section on the same path. Content sections append, so their order
    // here is the order of the records in the file.
    out += "\n[" + std::string(section) + " " + std::string(dos_path) + "]\n";
    out += "; record " + std::to_string(r + 1) +
           (raw.size() < kSize ? ", " + std::to_string(raw.size()) + " bytes" : "") + "\n";
    for (const FieldDef<Record>& f : RecordLayout<Record>::fields()) {
      // Shows the length of the password but not its characters. A board built from the dump gets
      // the asterisks themselves as the password.
      const bool masked = f.name == "UserPassword";
      for (std::size_t i = f.first_index; i < f.first_index + f.count; ++i) {
        out += padded_key(field_key(f, i)) + "= " + format_field(f, record, i, masked) + "\n";
      }
    }
    const auto rebuilt = doorkit::encode(record);
    // The note appears only when bytes in the hidden range differ from the encoded record, not for
    // each masked password.
    if (append_patches(out, raw, rebuilt, hidden)) {
      out += "; bytes " + std::to_string(hidden.begin) + " to " + std::to_string(hidden.end - 1) +
             " hold the password and are not shown\n";
    }
  }
  // The sections above always produce whole records, so Size cuts the last one back: 250 bytes
  // instead of 300. An empty file has no record section at all and needs this one to be created.
  if (bytes.empty() || bytes.size() % kSize != 0) {
    out += "\n[file " + std::string(dos_path) + "]\nSize = " + std::to_string(bytes.size()) + "\n";
  }
}

void dump_strings(std::string& out, std::span<const std::uint8_t> bytes,
                  std::string_view dos_path) {
  constexpr std::size_t kSize = doorkit::kStringRecordSize;
  const std::size_t count = (bytes.size() + kSize - 1) / kSize;
  out += "; " + std::to_string(bytes.size()) + " bytes: " + std::to_string(count) + " strings of " +
         std::to_string(kSize) + " bytes";
  out += bytes.size() % kSize != 0 ? ", the last one cut short\n" : "\n";
  // The count is written out because empty strings get no line; without it, empty strings at the
  // end of the file would be lost.
  out += "\n[strings " + std::string(dos_path) + "]\nRecords = " + std::to_string(count) + "\n";
  std::vector<std::uint8_t> rebuilt;
  for (std::size_t k = 0; k < count; ++k) {
    const auto raw = bytes.subspan(k * kSize, std::min(kSize, bytes.size() - k * kSize));
    const support::ShortString s = doorkit::decode_string_record(raw);
    if (!s.empty()) out += std::to_string(k + 1) + " = " + quoted_text(s.view(), false) + "\n";
    // Empty strings are encoded as well, to keep every later record at its offset. Bytes left over
    // behind a text then show up as patches.
    const auto record = doorkit::encode_string_record(s);
    rebuilt.insert(rebuilt.end(), record.begin(), record.end());
  }
  // Compared over the whole file and not record by record, since a single [strings] section covers
  // all of it and its offsets count from the section's start.
  append_patches(out, bytes, rebuilt, {});
  if (bytes.size() % kSize != 0) {
    out += "\n[file " + std::string(dos_path) + "]\nSize = " + std::to_string(bytes.size()) + "\n";
  }
}

}  // namespace

// The match is exact, letter case included. The names are those of the dump kinds, not of the
// sections: "users" here leads to [user] sections.
std::optional<DumpKind> dump_kind_from_name(std::string_view name) {
  // clang-format off
  constexpr std::pair<std::string_view, DumpKind> kKinds[] = {
      {"config", DumpKind::Config}, {"drop",  DumpKind::Drop},  {"node",    DumpKind::Node},
      {"users",  DumpKind::Users},  {"stats", DumpKind::Stats}, {"strings", DumpKind::Strings},
  };
  // clang-format on
  for (const auto& [n, kind] : kKinds) {
    if (n == name) return kind;
  }
  return std::nullopt;
}

std::string dump_records(DumpKind kind, std::span<const std::uint8_t> bytes,
                         std::string_view dos_path) {
  std::string out;
  switch (kind) {
    case DumpKind::Config:
      dump_record_file<doorkit::BbsConfig>(out, "config", bytes, dos_path, {});
      break;
    case DumpKind::Drop:
      // Drop and user records both hold a password at the same place, so these two kinds pass the
      // hidden range and the others pass an empty one.
      dump_record_file<doorkit::DropRecord>(out, "drop", bytes, dos_path, password_bytes());
      break;
    case DumpKind::Node:
      dump_record_file<doorkit::NodeRecord>(out, "node", bytes, dos_path, {});
      break;
    case DumpKind::Users:
      dump_record_file<doorkit::UserRecord>(out, "user", bytes, dos_path, password_bytes());
      break;
    case DumpKind::Stats:
      dump_record_file<doorkit::BbsStatsRecord>(out, "stats", bytes, dos_path, {});
      break;
    case DumpKind::Strings:
      dump_strings(out, bytes, dos_path);
      break;
  }
  return out;
}

}  // namespace board
