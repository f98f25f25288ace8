/*
 * Converts the record structs to and from fixed-size byte images, driven by one constexpr table
 * per record type. A table row ties a byte offset to a struct member and carries typed accessors
 * for it, so the conversion code never names a member itself. encode walks the rows and lets
 * encode_element write each element into a zeroed array; decode walks the same rows and lets
 * decode_element fill a fresh struct. The small byte helpers below them handle byte order and
 * length-prefixed text. Reading tolerates input that ends early, while writing relies on the table
 * offsets lying inside the record size.
 */
#include "doorkit/records.h"

#include <algorithm>
#include <bit>

namespace doorkit {
namespace {

// The row's name is the member's own name, so the two cannot drift apart.
#define ROW(Record, member, ...) Field<&Record::member>(#member, __VA_ARGS__)

// clang-format off
constexpr FieldDef<BbsConfig> kBbsConfigFields[] = {
    //  record     member             offset  stride  first index
    ROW(BbsConfig, BoardName,         0),
    ROW(BbsConfig, SysopName,         31),
    ROW(BbsConfig, BoardLocation,     62),
    ROW(BbsConfig, SystemPath,        113),
    ROW(BbsConfig, DataPath,          174),
    ROW(BbsConfig, NfoPath,           601),
    ROW(BbsConfig, LogPath,           723),
    ROW(BbsConfig, ComIrqOverride,    845),
    ROW(BbsConfig, ComVectorText,     846),
    ROW(BbsConfig, ComBaseText,       850),
    ROW(BbsConfig, CommDriver,        856),
    ROW(BbsConfig, ComPort,           857),
    ROW(BbsConfig, Baud,              858),
    ROW(BbsConfig, ComParity,         862),
    ROW(BbsConfig, ComDataBits,       863),
    ROW(BbsConfig, ComStopBits,       864),
    ROW(BbsConfig, ModemHangupString, 938),
    ROW(BbsConfig, ModemBusyString,   1082),
    ROW(BbsConfig, RingFlash,         1532),
    ROW(BbsConfig, RingSound,         1533),
    ROW(BbsConfig, UseSxDoor,         1538),
    ROW(BbsConfig, BlankerOn,         1541),
    ROW(BbsConfig, BlankerDelay,      1542),
    ROW(BbsConfig, StatusFg,          1546),
    ROW(BbsConfig, StatusBg,          1547),
    ROW(BbsConfig, StatusHiFg,        1548),
    ROW(BbsConfig, MonoDisplay,       1553),
    ROW(BbsConfig, ConfNumFromNfo,    1556),
    ROW(BbsConfig, SysopMacros,       2313,   66,     0),
    ROW(BbsConfig, ProtocolNames,     4059,   31,     1),
    ROW(BbsConfig, LanguageDirs,      4704,   61,     1),   // 4643 + 61 x n
    ROW(BbsConfig, Lines25,           5317),
    ROW(BbsConfig, Lines30,           5318),
    ROW(BbsConfig, Lines34,           5319),
    ROW(BbsConfig, Lines43,           5320),
    ROW(BbsConfig, Lines50,           5321),
    ROW(BbsConfig, Lines60,           5322),
    ROW(BbsConfig, RingWatch,         5330),
};

// Gaps between rows are bytes the struct does not carry: CpsDown ends at 275 and LastDateOn starts
// at 323. Decoding a record and encoding it again therefore zeroes them, as it does all bytes from
// 1120 to the end. Some text capacities run right up to the next field: SentBy takes 1 + 100 bytes
// from 405, ending at FlagF1 at 506.
constexpr FieldDef<DropRecord> kDropRecordFields[] = {
    ROW(DropRecord, UserName,         0),
    ROW(DropRecord, Location,         31),
    ROW(DropRecord, RealName,         62),
    ROW(DropRecord, NetName,          93),
    ROW(DropRecord, UserPassword,     124),
    ROW(DropRecord, Phone,            140),
    ROW(DropRecord, Computer,         171),
    ROW(DropRecord, ConfAccess,       202),
    ROW(DropRecord, CurrentConf,      206),
    ROW(DropRecord, ScreenLines,      210),
    ROW(DropRecord, RatioValue,       212),
    ROW(DropRecord, RatioType,        213),
    ROW(DropRecord, SecurityLevel,    214),
    ROW(DropRecord, Calls,            215),
    ROW(DropRecord, UploadFiles,      227),
    ROW(DropRecord, DownloadFiles,    231),
    ROW(DropRecord, UploadBytes,      235),
    ROW(DropRecord, DownloadBytes,    243),
    ROW(DropRecord, BytesUsedToday,   251),
    ROW(DropRecord, DailyByteLimit,   255),
    ROW(DropRecord, MsgLeft,          259),
    ROW(DropRecord, MsgRead,          263),
    ROW(DropRecord, CpsUp,            267),
    ROW(DropRecord, CpsDown,          271),
    ROW(DropRecord, LastDateOn,       323),
    ROW(DropRecord, TimeLeft,         368),
    ROW(DropRecord, NodeLong2,        384),
    ROW(DropRecord, ChatSeconds,      392),
    ROW(DropRecord, LongestChat,      396),
    ROW(DropRecord, Language,         400),
    ROW(DropRecord, Protocol,         401),
    ROW(DropRecord, Hidden,           403),
    ROW(DropRecord, SentBy,           405),
    ROW(DropRecord, FlagF1,           506),
    ROW(DropRecord, Who1Flag,         525),
    ROW(DropRecord, TimeCountedFrom,  675),
    ROW(DropRecord, OnlineBaud,       684),
    ROW(DropRecord, BaudText,         691),
    ROW(DropRecord, ChatHappened,     737),
    ROW(DropRecord, CarrierLost,      740),
    ROW(DropRecord, FlagS,            754),
    ROW(DropRecord, FlagC,            755),
    ROW(DropRecord, StatusBarOn,      756),
    ROW(DropRecord, CaptureOn,        757),
    ROW(DropRecord, FlagF2,           758),
    ROW(DropRecord, ChatRequested,    760),
    ROW(DropRecord, Emulation,        761),
    ROW(DropRecord, LocalOnly,        765),
    ROW(DropRecord, NodeLong1,        1114),
    ROW(DropRecord, NodeNumber,       1118),
    ROW(DropRecord, NodeByte1,        1119),
};

// These rows leave no gaps: Activity takes 1 + 20 bytes from 72, so TimeLeft starts at 93, and
// Byte1 at 105 is the last of the 106 bytes.
constexpr FieldDef<NodeRecord> kNodeRecordFields[] = {
    ROW(NodeRecord, UserName,         0),
    ROW(NodeRecord, Location,         31),
    ROW(NodeRecord, Long1,            62),
    ROW(NodeRecord, Baud,             66),
    ROW(NodeRecord, Who1Flag,         70),
    ROW(NodeRecord, Status,           71),
    ROW(NodeRecord, Activity,         72),
    ROW(NodeRecord, TimeLeft,         93),
    ROW(NodeRecord, Long2,            97),
    ROW(NodeRecord, CurrentConf,      101),
    ROW(NodeRecord, Byte1,            105),
};

// The offsets equal those of the same members in the DropRecord table, so a change to one must be
// made in the other. An encoded UserRecord has zeros for the rest of the user's data and cannot
// stand in for a full record on disk.
constexpr FieldDef<UserRecord> kUserRecordFields[] = {
    ROW(UserRecord, UserName,         0),
    ROW(UserRecord, Location,         31),
    ROW(UserRecord, Calls,            215),
    ROW(UserRecord, UploadBytes,      235),
    ROW(UserRecord, DownloadBytes,    243),
    ROW(UserRecord, Hidden,           403),
};

// Downloads come before uploads here, the reverse of DropRecord, so rows cannot be copied from one
// table to the other.
constexpr FieldDef<BbsStatsRecord> kBbsStatsRecordFields[] = {
    ROW(BbsStatsRecord, Calls,         156),
    ROW(BbsStatsRecord, Messages,      164),
    ROW(BbsStatsRecord, DownloadFiles, 172),
    ROW(BbsStatsRecord, UploadFiles,   176),
    ROW(BbsStatsRecord, DownloadBytes, 180),
    ROW(BbsStatsRecord, UploadBytes,   188),
};
// clang-format on

#undef ROW

// Little-endian integers of `width` bytes.
void put_le(std::span<std::uint8_t> out, std::size_t at, std::uint64_t value, std::size_t width) {
  // Lowest byte first, and the cast drops the higher bits: 0x1234 with width 2 gives 34 12. There
  // is no bounds check, so at + width must not pass the end of `out`.
  for (std::size_t i = 0; i < width; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Bytes past the end of `in` count as 0, so a cut-off integer keeps the low bytes that are
// present.
std::uint64_t get_le(std::span<const std::uint8_t> in, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t pos = at + i;
    // Widened to 64 bits before the shift, since a double's last byte is shifted by 56.
    const std::uint64_t b = pos < in.size() ? in[pos] : 0;
    value |= b << (8 * i);
  }
  return value;
}

std::uint8_t get_byte(std::span<const std::uint8_t> in, std::size_t at) {
  return at < in.size() ? in[at] : 0;
}

// Writes no padding: the zeros after the text are those already in `out`. The text must fit its
// field, which the capacity of the member's type ensures, and 255 is the most the length byte can
// hold.
void put_text(std::span<std::uint8_t> out, std::size_t at, std::string_view text) {
  out[at] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

std::string get_text(std::span<const std::uint8_t> in, std::size_t at, std::size_t capacity) {
  // The cap keeps a damaged length byte from pulling in the next field: 200 in a 30-character
  // field reads 30 characters. Input that ends early does not shorten the text; the missing
  // characters become NUL.
  const std::size_t len = std::min<std::size_t>(get_byte(in, at), capacity);
  std::string text(len, '\0');
  for (std::size_t i = 0; i < len; ++i) text[i] = static_cast<char>(get_byte(in, at + 1 + i));
  return text;
}

// `index` is the member's own array index, not a position counted from 0: element 2 of
// LanguageDirs, whose first stored index is 1, lies at 4704 + 61 = 4765. The switch matters
// because a row sets just the accessors of its kind and leaves the others null.
template <class Record>
void encode_element(const FieldDef<Record>& f, const Record& r, std::size_t index,
                    std::span<std::uint8_t> out) {
  const std::size_t at = f.element_offset(index);
  switch (f.kind) {
    case FieldKind::Text:
      put_text(out, at, f.get_text(r, index));
      break;
    case FieldKind::Byte:
    case FieldKind::Char:
    case FieldKind::Int16:
    case FieldKind::Int32:
      // A negative value converts to its two's complement pattern, which put_le cuts to the width:
      // -2 as Int32 becomes FE FF FF FF.
      put_le(out, at, static_cast<std::uint64_t>(f.get_integer(r, index)), f.width());
      break;
    case FieldKind::Real:
      // Stores the bit pattern of the double; a numeric conversion would lose the fraction.
      put_le(out, at, std::bit_cast<std::uint64_t>(f.get_real(r, index)), 8);
      break;
  }
}

template <class Record>
void decode_element(const FieldDef<Record>& f, std::span<const std::uint8_t> in, std::size_t index,
                    Record& r) {
  const std::size_t at = f.element_offset(index);
  switch (f.kind) {
    case FieldKind::Text:
      f.set_text(r, index, get_text(in, at, f.capacity));
      break;
    case FieldKind::Byte:
    case FieldKind::Char:
      f.set_integer(r, index, get_byte(in, at));
      break;
    case FieldKind::Int16:
      // Going through the signed 16-bit type restores the sign: FE FF reads as 65534 and becomes
      // -2.
      f.set_integer(r, index,
                    static_cast<std::int16_t>(static_cast<std::uint16_t>(get_le(in, at, 2))));
      break;
    case FieldKind::Int32:
      f.set_integer(r, index,
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(get_le(in, at, 4))));
      break;
    case FieldKind::Real:
      // The sign and exponent lie in the last two bytes, so a double cut off before them decodes
      // to a value at or next to zero.
      f.set_real(r, index, std::bit_cast<double>(get_le(in, at, 8)));
      break;
  }
}

}  // namespace

// clang-format off
std::span<const FieldDef<BbsConfig>>      RecordLayout<BbsConfig>::fields()      { return kBbsConfigFields; }
std::span<const FieldDef<DropRecord>>     RecordLayout<DropRecord>::fields()     { return kDropRecordFields; }
std::span<const FieldDef<NodeRecord>>     RecordLayout<NodeRecord>::fields()     { return kNodeRecordFields; }
std::span<const FieldDef<UserRecord>>     RecordLayout<UserRecord>::fields()     { return kUserRecordFields; }
std::span<const FieldDef<BbsStatsRecord>> RecordLayout<BbsStatsRecord>::fields() { return kBbsStatsRecordFields; }
// clang-format on

template <class Record>
RecordBytes<Record> encode(const Record& record) {
  // The zero fill is needed: the element writers touch neither reserved bytes nor the tail of a
  // text.
  RecordBytes<Record> out{};
  for (const FieldDef<Record>& f : RecordLayout<Record>::fields()) {
    // A plain field has first index 0 and count 1, so it takes one pass. ProtocolNames has 21
    // entries but starts at 1, so its count is 20 and indexes 1 to 20 are stored.
    for (std::size_t i = f.first_index; i < f.first_index + f.count; ++i)
      encode_element(f, record, i, out);
  }
  return out;
}

// Struct members without a row, and the unused entry 0 of the arrays that start at 1, keep their
// default values. Empty input is accepted and gives zero numbers and empty texts.
template <class Record>
Record decode(std::span<const std::uint8_t> bytes) {
  Record record;
  for (const FieldDef<Record>& f : RecordLayout<Record>::fields()) {
    for (std::size_t i = f.first_index; i < f.first_index + f.count; ++i)
      decode_element(f, bytes, i, record);
  }
  return record;
}

// The header only declares encode and decode, so other source files link against these
// instantiations. A new record type needs a line in both groups, besides its table and
// RecordLayout.
template RecordBytes<BbsConfig> encode(const BbsConfig&);
template RecordBytes<DropRecord> encode(const DropRecord&);
template RecordBytes<NodeRecord> encode(const NodeRecord&);
template RecordBytes<UserRecord> encode(const UserRecord&);
template RecordBytes<BbsStatsRecord> encode(const BbsStatsRecord&);
template BbsConfig decode(std::span<const std::uint8_t>);
template DropRecord decode(std::span<const std::uint8_t>);
template NodeRecord decode(std::span<const std::uint8_t>);
template UserRecord decode(std::span<const std::uint8_t>);
template BbsStatsRecord decode(std::span<const std::uint8_t>);

// A full 255-character text and its length byte fill the 256 bytes exactly.
std::array<std::uint8_t, kStringRecordSize> encode_string_record(const support::ShortString& text) {
  std::array<std::uint8_t, kStringRecordSize> out{};
  put_text(out, 0, text.view());
  return out;
}

// With a capacity of 255, no value of the length byte is cut.
support::ShortString decode_string_record(std::span<const std::uint8_t> bytes) {
  return support::ShortString(get_text(bytes, 0, kStringRecordSize - 1));
}

}  // namespace doorkit
