// The table of the users with the most uploaded bytes, and the three pieces
// of the report made from it and from the board's statistics files: the
// column header, the ranked rows and the board totals.
#pragma once

#include <array>
#include <cstdint>

#include "doorkit/records.h"
#include "support/short_string.h"

namespace doorkit {
struct Kit;
}

namespace report {

inline constexpr std::int16_t kMaxRows = 30;
inline constexpr std::int16_t kDefaultRows = 15;
inline constexpr std::size_t kColourSlotCount = 8;

struct TopEntry {
  support::Text<30> UserName;
  support::Text<30> Location;
  double UploadBytes = 0;
  double DownloadBytes = 0;
  std::int32_t Calls = 0;
};

// The report's state for one run. Slots and entries are numbered from 1 as
// the report counts them; element [0] of each array is unused.
struct Report {
  std::int16_t RowCount = kDefaultRows;  // 1..30
  std::array<support::Text<4>, kColourSlotCount + 1> ColourSlots{};
  std::array<TopEntry, kMaxRows + 1> TopTable{};
};

// Offers one user to the table: placed before the first entry it strictly
// exceeds, the entries behind it pushed down, the one past RowCount dropped.
void InsertTopEntry(Report& report, const doorkit::UserRecord& user);

// "." between groups of three characters from the right, in a text that
// keeps at most 16 characters (an insertion beyond drops the last one).
support::Text<16> GroupDigits(const support::Text<16>& text);

// A byte count as the report shows it: rounded, at most 16 characters, grouped.
support::Text<16> ByteCountText(double bytes);

// The header line (after a clear screen) and an empty line.
void WriteHeader(doorkit::Kit& kit, const Report& report);
// Rows 1 to RowCount, each as one DoorWrite and one DoorWriteLn.
void WriteTopRows(doorkit::Kit& kit, const Report& report);
// The board totals from BBS1.DAT, BBS2.DAT, ... and the closing line.
void WriteTotals(doorkit::Kit& kit, const Report& report);

}  // namespace report
