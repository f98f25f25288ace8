#include "report/velorank.h"

#include <algorithm>
#include <bit>
#include <span>
#include <string>

#include "doorkit/kit.h"
#include "doorkit/records.h"
#include "doorkit/startup.h"
#include "platform/dos/io_error.h"
#include "platform/dos/record_file.h"
#include "platform/dos/text_file.h"
#include "report/report_utils.h"

namespace report {
namespace {

using support::ShortString;

// clang-format off
constexpr std::array<std::string_view, kColourSlotCount + 1> kDefaultColours = {
    "",       // unused
    "@X03",   // 1 the rank number
    "@X07",   // 2 the user name
    "@X03",   // 3 the group/location
    "@X02",   // 4 the upload bytes
    "@X05",   // 5 the download bytes
    "@X04",   // 6 the call count
    "@X16",   // 7 the header line, and the end of the second totals line
    "@X13",   // 8 the start of each totals line
};
// clang-format on

// Where a field of the user record lies, from its one field table.
std::size_t user_field_offset(std::string_view name) {
  for (const auto& f : doorkit::RecordLayout<doorkit::UserRecord>::fields())
    if (f.name == name) return f.offset;
  return 0;
}

double real_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 8; ++i) bits |= std::uint64_t{bytes[offset + i]} << (8 * i);
  return std::bit_cast<double>(bits);
}

}  // namespace

std::int16_t RowCountFrom(const ShortString& parameter) {
  const std::int16_t rows = StrToNum(parameter);
  return rows < 1 || rows > kMaxRows ? kDefaultRows : rows;
}

void SetDefaultColours(Report& report) {
  for (std::size_t s = 1; s <= kColourSlotCount; ++s) report.ColourSlots[s] = kDefaultColours[s];
}

void ReadColourFile(platform::DosFileSystem& fs, Report& report, std::string_view name) {
  if (!CanOpenFile(fs, name)) return;
  platform::TextFile file(fs);
  const std::string where = std::string(name);
  platform::raise_on_error(file.Reset(name), "opening ", where);
  // The first line is read before the end is tested: an empty file is one
  // empty line, which empties slot 1.
  std::size_t slot = 1;
  do {
    ShortString line;
    platform::raise_on_error(file.ReadLn(line), "reading ", where);
    if (line.empty() || line[0] != ';')
      report.ColourSlots[slot++] = line;  // the first 4 characters
  } while (slot <= kColourSlotCount && !file.Eof());
  file.Close();
}

bool ScanUserBase(doorkit::Kit& kit, Report& report) {
  platform::DosFileSystem& fs = kit.machine.dos();
  const ShortString path = kit.config.DataPath + "\\USERS.DAT";
  if (!CanOpenFile(fs, path)) {
    ShowFileNotFound(kit.machine.console(), path);
    fs.explain_failure(path.view());
    return false;
  }
  const std::size_t hidden_at = user_field_offset("Hidden");
  const std::size_t upload_at = user_field_offset("UploadBytes");
  const std::string where = path.str();
  platform::RecordFile file(fs);
  platform::raise_on_error(file.Reset(path.view(), doorkit::kUserRecordSize), "opening ", where);
  const TopEntry& last_row =
      report.TopTable[static_cast<std::size_t>(std::clamp<int>(report.RowCount, 1, kMaxRows))];
  while (!file.Eof()) {
    std::span<const std::uint8_t> record;
    // The message is only made when it is needed: this loop runs once per user.
    if (const std::uint16_t error = file.next_record(record); error != 0)
      platform::raise_on_error(error, "reading ", where);
    if (record[hidden_at] != 0) continue;
    // A user who does not beat the last row cannot enter (the table is
    // sorted), so the offer is left out and most records are never decoded.
    if (!(real_at(record, upload_at) > last_row.UploadBytes)) continue;
    InsertTopEntry(report, doorkit::decode<doorkit::UserRecord>(record));
  }
  file.Close();
  return true;
}

void RunReport(doorkit::Kit& kit) {
  Report report;
  report.RowCount = RowCountFrom(kit.machine.args().ParamStr(2));
  SetDefaultColours(report);
  ReadColourFile(kit.machine.dos(), report);
  if (!ScanUserBase(kit, report)) return;
  WriteHeader(kit, report);
  WriteTopRows(kit, report);
  WriteTotals(kit, report);
}

void Velorank(doorkit::Kit& kit) {
  doorkit::DoorStartup(kit);
  RunReport(kit);
  doorkit::DoorClose(kit);
}

}  // namespace report
