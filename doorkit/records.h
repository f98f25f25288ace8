// The BBS's record files as plain structs, and their byte layouts.
//
// Each record has ONE field table (records.cpp): name, offset and member;
// a field's kind and text capacity follow from the member's type. Encoding
// and decoding go through that table only, little-endian, so the door and
// the board-file tool can never disagree on an offset. Bytes that no field
// describes are reserved: decoding ignores them, encoding writes 0 there and
// after the last character of every text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "support/short_string.h"

namespace doorkit {

// clang-format off
inline constexpr std::size_t kBbsConfigSize      = 10000;  // CONFIG.<node>
inline constexpr std::size_t kDropRecordSize     = 1453;   // ORVDOOR.<node>, SXDOOR.<node>
inline constexpr std::size_t kNodeRecordSize     = 106;    // NODE.<node>
inline constexpr std::size_t kUserRecordSize     = 1000;   // USERS.DAT
inline constexpr std::size_t kBbsStatsRecordSize = 350;    // BBS<n>.DAT
inline constexpr std::size_t kStringRecordSize   = 256;    // STRS<language>.<node>

inline constexpr std::size_t kSysopMacroCount    = 20;     // Shift-F1..F10, Ctrl-F1..F10
inline constexpr std::size_t kProtocolNameCount  = 20;     // all that fit before LanguageDirs[1]
inline constexpr std::size_t kLanguageCount      = 5;
// clang-format on

// CONFIG.<node> in the ORVANE home directory.
struct BbsConfig {
  support::Text<30> BoardName;
  support::Text<30> SysopName;
  support::Text<50> BoardLocation;
  support::Text<60> SystemPath;
  support::Text<60> DataPath;
  support::Text<60> NfoPath;
  support::Text<60> LogPath;
  std::uint8_t ComIrqOverride = 0;
  support::Text<3> ComVectorText;
  support::Text<5> ComBaseText;
  std::uint8_t CommDriver = 0;  // 1 FOSSIL, 2 direct UART, other: none
  std::uint8_t ComPort = 0;
  std::int32_t Baud = 0;  // 0: local session, no comm port
  char ComParity = '\0';
  std::uint8_t ComDataBits = 0;
  std::uint8_t ComStopBits = 0;
  support::Text<143> ModemHangupString;  // room up to ModemBusyString
  support::Text<255> ModemBusyString;    // 449 bytes of room; a text holds 255
  std::uint8_t RingFlash = 0;
  std::uint8_t RingSound = 0;
  std::uint8_t UseSxDoor = 0;
  std::uint8_t BlankerOn = 0;
  std::int16_t BlankerDelay = 0;  // seconds
  std::uint8_t StatusFg = 0;
  std::uint8_t StatusBg = 0;
  std::uint8_t StatusHiFg = 0;
  std::uint8_t MonoDisplay = 0;
  std::uint8_t ConfNumFromNfo = 0;
  std::array<support::Text<65>, kSysopMacroCount> SysopMacros{};  // [0..19]
  // Indexed by DropRecord.Protocol, 1..20: entry [0] is unused, never stored.
  std::array<support::Text<30>, kProtocolNameCount + 1> ProtocolNames{};
  // Indexed by DropRecord.Language, 1..5: entry [0] is unused, never stored.
  std::array<support::Text<60>, kLanguageCount + 1> LanguageDirs{};
  std::uint8_t Lines25 = 0;
  std::uint8_t Lines30 = 0;
  std::uint8_t Lines34 = 0;
  std::uint8_t Lines43 = 0;
  std::uint8_t Lines50 = 0;
  std::uint8_t Lines60 = 0;
  std::uint8_t RingWatch = 0;

  friend bool operator==(const BbsConfig&, const BbsConfig&) = default;
};

// ORVDOOR.<node> / SXDOOR.<node>: the caller, as the BBS hands it over.
struct DropRecord {
  support::Text<30> UserName;
  support::Text<30> Location;
  support::Text<30> RealName;
  support::Text<30> NetName;
  support::Text<15> UserPassword;
  support::Text<30> Phone;
  support::Text<30> Computer;
  support::Text<3> ConfAccess;
  std::int32_t CurrentConf = 0;
  std::uint8_t ScreenLines = 0;
  std::uint8_t RatioValue = 0;
  std::uint8_t RatioType = 0;
  std::uint8_t SecurityLevel = 0;
  std::int32_t Calls = 0;
  std::int32_t UploadFiles = 0;
  std::int32_t DownloadFiles = 0;
  double UploadBytes = 0;
  double DownloadBytes = 0;
  std::int32_t BytesUsedToday = 0;
  std::int32_t DailyByteLimit = 0;
  std::int32_t MsgLeft = 0;
  std::int32_t MsgRead = 0;
  std::int32_t CpsUp = 0;
  std::int32_t CpsDown = 0;
  support::Text<44> LastDateOn;  // room up to TimeLeft
  std::int32_t TimeLeft = 0;     // seconds
  std::int32_t NodeLong2 = 0;
  std::int32_t ChatSeconds = 0;
  std::int32_t LongestChat = 0;
  std::uint8_t Language = 0;  // 1..5
  std::uint8_t Protocol = 0;  // 0 none, k: BbsConfig.ProtocolNames[k]
  std::uint8_t Hidden = 0;
  support::Text<100> SentBy;  // room up to FlagF1
  std::uint8_t FlagF1 = 0;
  std::uint8_t Who1Flag = 0;
  support::Text<8> TimeCountedFrom;  // "HH:MM:SS"
  support::Text<6> OnlineBaud;
  support::Text<45> BaudText;  // room up to ChatHappened
  std::uint8_t ChatHappened = 0;
  std::uint8_t CarrierLost = 0;
  std::uint8_t FlagS = 0;
  std::uint8_t FlagC = 0;
  std::uint8_t StatusBarOn = 0;
  std::uint8_t CaptureOn = 0;
  std::uint8_t FlagF2 = 0;
  std::uint8_t ChatRequested = 0;
  support::Text<3> Emulation;  // "ANS" or "ASC"
  std::uint8_t LocalOnly = 0;
  std::int32_t NodeLong1 = 0;
  std::uint8_t NodeNumber = 0;
  std::uint8_t NodeByte1 = 0;

  friend bool operator==(const DropRecord&, const DropRecord&) = default;
};

// NODE.<node>, written by the door.
struct NodeRecord {
  support::Text<30> UserName;
  support::Text<30> Location;
  std::int32_t Long1 = 0;
  std::int32_t Baud = 0;
  std::uint8_t Who1Flag = 0;
  std::uint8_t Status = 0;  // 0 door closing, 17 sysop chat
  support::Text<20> Activity;
  std::int32_t TimeLeft = 0;
  std::int32_t Long2 = 0;
  std::int32_t CurrentConf = 0;
  std::uint8_t Byte1 = 0;

  friend bool operator==(const NodeRecord&, const NodeRecord&) = default;
};

// One record of USERS.DAT: the fields the report reads. The record starts
// with the layout of DropRecord, so the bytes between them hold the rest of
// the user (password included) and are reserved here.
struct UserRecord {
  support::Text<30> UserName;
  support::Text<30> Location;
  std::int32_t Calls = 0;
  double UploadBytes = 0;
  double DownloadBytes = 0;
  std::uint8_t Hidden = 0;

  friend bool operator==(const UserRecord&, const UserRecord&) = default;
};

// The first record of BBS<n>.DAT: the fields the report adds up.
struct BbsStatsRecord {
  std::int32_t Calls = 0;
  std::int32_t Messages = 0;
  std::int32_t DownloadFiles = 0;
  std::int32_t UploadFiles = 0;
  double DownloadBytes = 0;
  double UploadBytes = 0;

  friend bool operator==(const BbsStatsRecord&, const BbsStatsRecord&) = default;
};

// ---------------------------------------------------------------------------
// Field tables.

enum class FieldKind : std::uint8_t {
  Text,   // length byte + capacity characters
  Byte,   // std::uint8_t
  Char,   // one character
  Int16,  // 16-bit signed
  Int32,  // 32-bit signed
  Real,   // 64-bit IEEE double
};

// One row of a record's field table. An array field is one row whose
// elements `first_index` .. `first_index + count - 1` lie `stride` bytes
// apart from `offset` on. Values are reached through the accessors of the
// row's kind: text for Text, integer for Byte, Char, Int16 and Int32 (a Char
// as its byte value), real for Real.
template <class Record>
struct FieldDef {
  std::string_view name;
  std::size_t offset = 0;
  FieldKind kind = FieldKind::Byte;
  std::size_t capacity = 0;  // characters of a text field, else 0
  std::size_t count = 1;
  std::size_t stride = 0;
  std::size_t first_index = 0;
  std::string_view (*get_text)(const Record&, std::size_t index) = nullptr;
  void (*set_text)(Record&, std::size_t index, std::string_view) = nullptr;  // cuts at capacity
  std::int64_t (*get_integer)(const Record&, std::size_t index) = nullptr;
  void (*set_integer)(Record&, std::size_t index, std::int64_t) = nullptr;  // keeps the low bits
  double (*get_real)(const Record&, std::size_t index) = nullptr;
  void (*set_real)(Record&, std::size_t index, double) = nullptr;

  bool is_array() const { return stride != 0; }
  std::size_t element_offset(std::size_t index) const {
    return offset + (index - first_index) * stride;
  }
  // Bytes one element takes in the file.
  std::size_t width() const {
    switch (kind) {
      case FieldKind::Text:
        return capacity + 1;
      case FieldKind::Byte:
      case FieldKind::Char:
        return 1;
      case FieldKind::Int16:
        return 2;
      case FieldKind::Int32:
        return 4;
      case FieldKind::Real:
        return 8;
    }
    return 0;
  }
};

namespace records_detail {

template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using record = R;
  using type = T;
};

template <class T>
struct Slot {
  using element = T;
  static constexpr std::size_t size = 1;
};
template <class T, std::size_t N>
struct Slot<std::array<T, N>> {
  using element = T;
  static constexpr std::size_t size = N;
};

template <class T>
struct TextCapacity : std::integral_constant<std::size_t, 0> {};
template <std::size_t N>
struct TextCapacity<support::Text<N>> : std::integral_constant<std::size_t, N> {};

template <auto M>
using RecordOf = typename MemberOf<decltype(M)>::record;
template <auto M>
using TypeOf = typename MemberOf<decltype(M)>::type;
template <auto M>
using ElementOf = typename Slot<TypeOf<M>>::element;

template <auto M, class R>
decltype(auto) element(R& r, std::size_t i) {
  if constexpr (Slot<TypeOf<M>>::size > 1) {
    return (r.*M)[i];
  } else {
    (void)i;
    return (r.*M);
  }
}

template <class T>
constexpr FieldKind kind_of() {
  if constexpr (TextCapacity<T>::value > 0)
    return FieldKind::Text;
  else if constexpr (std::is_same_v<T, std::uint8_t>)
    return FieldKind::Byte;
  else if constexpr (std::is_same_v<T, char>)
    return FieldKind::Char;
  else if constexpr (std::is_same_v<T, std::int16_t>)
    return FieldKind::Int16;
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return FieldKind::Int32;
  else {
    static_assert(std::is_same_v<T, double>, "no file form for this member type");
    return FieldKind::Real;
  }
}

}  // namespace records_detail

// A table row for member `M`; for an array member, `stride` and the index
// of its first stored element.
template <auto M>
constexpr FieldDef<records_detail::RecordOf<M>> Field(std::string_view name, std::size_t offset,
                                                      std::size_t stride = 0,
                                                      std::size_t first_index = 0) {
  namespace d = records_detail;
  using R = d::RecordOf<M>;
  using E = d::ElementOf<M>;
  FieldDef<R> f;
  f.name = name;
  f.offset = offset;
  f.kind = d::kind_of<E>();
  f.capacity = d::TextCapacity<E>::value;
  f.count = d::Slot<d::TypeOf<M>>::size - first_index;
  f.stride = stride;
  f.first_index = first_index;
  if constexpr (d::kind_of<E>() == FieldKind::Text) {
    f.get_text = [](const R& r, std::size_t i) { return d::element<M>(r, i).view(); };
    f.set_text = [](R& r, std::size_t i, std::string_view s) { d::element<M>(r, i).assign(s); };
  } else if constexpr (d::kind_of<E>() == FieldKind::Real) {
    f.get_real = [](const R& r, std::size_t i) { return d::element<M>(r, i); };
    f.set_real = [](R& r, std::size_t i, double v) { d::element<M>(r, i) = v; };
  } else if constexpr (d::kind_of<E>() == FieldKind::Char) {
    f.get_integer = [](const R& r, std::size_t i) {
      return static_cast<std::int64_t>(static_cast<std::uint8_t>(d::element<M>(r, i)));
    };
    f.set_integer = [](R& r, std::size_t i, std::int64_t v) {
      d::element<M>(r, i) = static_cast<char>(static_cast<std::uint8_t>(v));
    };
  } else {
    f.get_integer = [](const R& r, std::size_t i) {
      return static_cast<std::int64_t>(d::element<M>(r, i));
    };
    f.set_integer = [](R& r, std::size_t i, std::int64_t v) {
      d::element<M>(r, i) = static_cast<E>(v);
    };
  }
  return f;
}

template <class Record>
struct RecordLayout;

// clang-format off
template <> struct RecordLayout<BbsConfig>      { static constexpr std::size_t kSize = kBbsConfigSize;      static std::span<const FieldDef<BbsConfig>> fields(); };
template <> struct RecordLayout<DropRecord>     { static constexpr std::size_t kSize = kDropRecordSize;     static std::span<const FieldDef<DropRecord>> fields(); };
template <> struct RecordLayout<NodeRecord>     { static constexpr std::size_t kSize = kNodeRecordSize;     static std::span<const FieldDef<NodeRecord>> fields(); };
template <> struct RecordLayout<UserRecord>     { static constexpr std::size_t kSize = kUserRecordSize;     static std::span<const FieldDef<UserRecord>> fields(); };
template <> struct RecordLayout<BbsStatsRecord> { static constexpr std::size_t kSize = kBbsStatsRecordSize; static std::span<const FieldDef<BbsStatsRecord>> fields(); };
// clang-format on

template <class Record>
using RecordBytes = std::array<std::uint8_t, RecordLayout<Record>::kSize>;

// The record's file form: every field at its offset, every other byte 0.
template <class Record>
RecordBytes<Record> encode(const Record& record);

// A record from its file form. A text's length byte above the field's
// capacity counts as the capacity. Bytes missing from a short `bytes` read
// as 0; bytes beyond the record size are ignored.
template <class Record>
Record decode(std::span<const std::uint8_t> bytes);

// A string table record: length byte and up to 255 characters, rest 0.
std::array<std::uint8_t, kStringRecordSize> encode_string_record(const support::ShortString& text);
// Bytes missing from a short record read as 0.
support::ShortString decode_string_record(std::span<const std::uint8_t> bytes);

}  // namespace doorkit
