/*
 * Ranks users by uploaded bytes and writes the report in three parts. Each user offered is worked
 * into a table kept in falling order, so all offers must come before the rows are written. The
 * header goes out first because it clears the screen. The totals do not use the table: they are
 * summed anew from the statistics files and share only the colour slots with the rest.
 */
#include "report/top_table.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>

#include "doorkit/kit.h"
#include "doorkit/marked_text.h"
#include "doorkit/output.h"
#include "platform/dos/io_error.h"
#include "platform/dos/record_file.h"
#include "report/report_utils.h"
#include "support/text.h"

namespace report {
namespace {

using doorkit::MarkedText;
using support::ShortString;

constexpr std::string_view kHeader =
    " #  Name/Handle      Group/Location          Upload-Bytes   Dnload-Bytes  Calls";
// A row adds up to the same 79: 2 + 2 + 16 + 1 + 21 + 1 + 14 + 1 + 14 + 1 + 6. If a width in
// WriteTopRows changes, this text must follow.
static_assert(kHeader.size() == 79, "the header is as wide as a row");

// The board totals: the first record of every BBS<n>.DAT added up. Counts
// wrap in 32 bits as the BBS's own did.
struct Totals {
  std::uint32_t Calls = 0;
  std::uint32_t Messages = 0;
  std::uint32_t DownloadFiles = 0;
  std::uint32_t UploadFiles = 0;
  double DownloadBytes = 0;
  double UploadBytes = 0;

  void add(const doorkit::BbsStatsRecord& r) {
    // Added as unsigned, where wrapping is defined; signed overflow would not be.
    Calls += static_cast<std::uint32_t>(r.Calls);
    Messages += static_cast<std::uint32_t>(r.Messages);
    DownloadFiles += static_cast<std::uint32_t>(r.DownloadFiles);
    UploadFiles += static_cast<std::uint32_t>(r.UploadFiles);
    DownloadBytes += r.DownloadBytes;
    UploadBytes += r.UploadBytes;
  }
};

ShortString count(std::uint32_t n) {
  // The sum is shown as signed: 4294967295 comes out as -1.
  return NumToStr(static_cast<std::int32_t>(n));
}

ShortString stats_file(const doorkit::Kit& kit, std::int32_t n) {
  return kit.config.DataPath + "\\BBS" + NumToStr(n) + ".DAT";
}

doorkit::BbsStatsRecord read_first_stats_record(doorkit::Kit& kit, const ShortString& name) {
  platform::RecordFile file(kit.machine.dos());
  // A file that CanOpenFile accepted can still fail here, and the error is raised rather than
  // taken as a gap.
  platform::raise_on_error(file.Reset(name.view(), doorkit::kBbsStatsRecordSize),
                           "opening ", name.view());
  std::array<std::uint8_t, doorkit::kBbsStatsRecordSize> bytes{};
  platform::raise_on_error(file.Read(bytes), "reading ", name.view());
  file.Close();
  return doorkit::decode<doorkit::BbsStatsRecord>(bytes);
}

}  // namespace

void InsertTopEntry(Report& report, const doorkit::UserRecord& user) {
  // w holds whichever entry still has no place. With 900, 500, 300 in three rows, an offer of 700
  // swaps with 500, then 500 with 300, and 300 is left over and dropped.
  TopEntry w{user.UserName, user.Location, user.UploadBytes, user.DownloadBytes, user.Calls};
  const int rows = std::clamp<int>(report.RowCount, 1, kMaxRows);
  // After an exchange the scan goes on from entry 2: the entries before the
  // new one are not smaller than the one it pushed out, so nothing changes there.
  int i = 1;
  while (i != rows + 1) {
    TopEntry& e = report.TopTable[static_cast<std::size_t>(i)];
    // Strict, so an offer of 0 does not enter: unfilled entries hold 0 too.
    if (w.UploadBytes > e.UploadBytes) {
      std::swap(w, e);
      i = 2;
    } else {
      ++i;
    }
  }
}

support::Text<16> GroupDigits(const support::Text<16>& text) {
  support::Text<16> grouped = text;
  // k counts from the left and moves left, so earlier insertions do not shift it: "1234567" gets a
  // dot at 4, then at 1, giving "1.234.567".
  std::size_t k = grouped.size();
  while (k > 3) {
    k -= 3;
    grouped.insert(k, ".");
  }
  return grouped;
}

support::Text<16> ByteCountText(double bytes) {
  return GroupDigits(support::Text<16>(support::DoubleToText(bytes, 0)));
}

void WriteHeader(doorkit::Kit& kit, const Report& report) {
  doorkit::DoorWriteLn(kit, "@CLS@" + report.ColourSlots[7] + kHeader);
  doorkit::DoorWriteLn(kit, "");
}

void WriteTopRows(doorkit::Kit& kit, const Report& report) {
  const auto& slot = report.ColourSlots;
  // Entries that were not filled are written as well, with blank names and zero counts.
  for (std::int16_t i = 1; i <= report.RowCount && i <= kMaxRows; ++i) {
    const TopEntry& e = report.TopTable[static_cast<std::size_t>(i)];
    const ShortString up = ByteCountText(e.UploadBytes);
    const ShortString down = ByteCountText(e.DownloadBytes);
    const ShortString nr = (i < 10 ? ShortString(" ") : ShortString()) + NumToStr(i);

    // Names and locations are the users' own: marked, so that no code in
    // them acts but colour.
    MarkedText left;
    left.append(slot[1]).append(nr).append("  ").append(slot[2]);
    left.append_user(PadRight(e.UserName, 16)).append(" ").append(slot[3]);
    left.append_user(PadRight(e.Location, 21)).append(" ").append(slot[4]).append(PadLeft(up, 14));
    doorkit::DoorWrite(kit, left);

    doorkit::DoorWriteLn(
        kit, " " + slot[5] + PadLeft(down, 14) + " " + slot[6] + PadLeft(NumToStr(e.Calls), 6));
  }
}

void WriteTotals(doorkit::Kit& kit, const Report& report) {
  Totals totals;
  ShortString up_text, down_text;
  platform::DosFileSystem& fs = kit.machine.dos();
  // Without BBS1.DAT both byte texts stay empty and print as 15 blanks, while the file, message
  // and call counts print as 0.
  if (CanOpenFile(fs, stats_file(kit, 1))) {
    // Unbroken from 1: a gap ends the summing.
    for (std::int32_t n = 1; n > 0 && CanOpenFile(fs, stats_file(kit, n)); ++n)
      totals.add(read_first_stats_record(kit, stats_file(kit, n)));
    up_text = ByteCountText(totals.UploadBytes);
    down_text = ByteCountText(totals.DownloadBytes);
  }
  const auto& slot = report.ColourSlots;
  doorkit::DoorWriteLn(kit, "");
  doorkit::DoorWrite(kit, slot[8] + "Upload: " + PadLeft(up_text, 15) + " Bytes / " +
                              PadLeft(count(totals.UploadFiles), 7) + " Files  Messages: ");
  doorkit::DoorWriteLn(
      kit, PadRight(count(totals.Messages), 7) + " Calls: " + PadRight(count(totals.Calls), 7));
  doorkit::DoorWrite(kit, slot[8] + "Dnload: " + PadLeft(down_text, 15) + " Bytes / " +
                              PadLeft(count(totals.DownloadFiles), 7) + " Files " + slot[7]);
  doorkit::DoorWriteLn(kit, " Velorank v1.0");
}

}  // namespace report
