// The record layouts against the byte offsets of the BBS's files. The
// expected images are written here byte by byte at those offsets,
// independently of the field tables they check.
#include "doorkit/records.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

using namespace doorkit;

namespace {

// A zeroed file image and writers for the BBS's field forms.
struct Image {
  std::vector<std::uint8_t> bytes;
  explicit Image(std::size_t size) : bytes(size, 0) {}

  // A length byte, then the characters. The bytes after the text keep their 0, as encode must
  // leave them. The caller sees to it that s has at most 255 characters and fits in the image.
  Image& text(std::size_t at, std::string_view s) {
    bytes.at(at) = static_cast<std::uint8_t>(s.size());
    std::memcpy(&bytes.at(at + 1), s.data(), s.size());
    return *this;
  }
  Image& byte(std::size_t at, std::uint8_t v) {
    bytes.at(at) = v;
    return *this;
  }
  // Writes the lowest byte first: 0x01020304 with width 4 becomes 04 03 02 01.
  Image& le(std::size_t at, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i)
      bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
    return *this;
  }
  // The cast to unsigned comes before the widening, so a negative number keeps its 16-bit pattern:
  // -300 is FED4h and is stored as D4 FE.
  Image& i16(std::size_t at, std::int16_t v) { return le(at, static_cast<std::uint16_t>(v), 2); }
  Image& i32(std::size_t at, std::int32_t v) { return le(at, static_cast<std::uint32_t>(v), 4); }
  // Stores the eight bytes of the IEEE double unchanged: 5.5 is 4016000000000000h, so six zero
  // bytes are followed by 16 40.
  Image& real(std::size_t at, double v) { return le(at, std::bit_cast<std::uint64_t>(v), 8); }
};

// Offset of the first differing byte, or -1 (sizes must match too).
template <class A, class B>
long first_difference(const A& a, const B& b) {
  // Different sizes give -2, which can be mistaken neither for an offset nor for the -1 of equal
  // contents.
  if (a.size() != b.size()) return -2;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return -1;
}

// Checks both directions against the same image. A round trip alone would pass if encode and
// decode shared a wrong offset. The image is compared in full, so bytes that belong to no field
// must come out as 0.
template <class Record>
void expect_layout(const Record& record, const Image& image) {
  EXPECT_EQ(first_difference(encode(record), image.bytes), -1) << "encode differs at this offset";
  EXPECT_TRUE(decode<Record>(image.bytes) == record) << "decode differs";
}

}  // namespace

// Each line sets a field and, beside it, the bytes expected in the file. When you add a field,
// give it a value other than 0, or a missing entry in the field table would go unnoticed.
TEST(Records, BbsConfigAtItsOffsets) {
  BbsConfig c;
  Image img(10000);
  // clang-format off
  c.BoardName = "Velorank Demo";         img.text(0, "Velorank Demo");
  // The name before it takes 31 bytes, a length byte and room for 30 characters, which puts this
  // one at 31.
  c.SysopName = "Sam Sysop";             img.text(31, "Sam Sysop");
  c.BoardLocation = "Kiel";              img.text(62, "Kiel");
  c.SystemPath = "C:\\ORVANE\\";         img.text(113, "C:\\ORVANE\\");
  c.DataPath = "C:\\ORVANE\\DATA";       img.text(174, "C:\\ORVANE\\DATA");
  c.NfoPath = "C:\\NFO";                 img.text(601, "C:\\NFO");
  c.LogPath = "C:\\LOGS";                img.text(723, "C:\\LOGS");
  c.ComIrqOverride = 7;                  img.byte(845, 7);
  c.ComVectorText = "$0F";               img.text(846, "$0F");
  c.ComBaseText = "$3F8";                img.text(850, "$3F8");
  c.CommDriver = 2;                      img.byte(856, 2);
  c.ComPort = 3;                         img.byte(857, 3);
  // 115200 does not fit in 16 bits, so all four bytes of the field are put to use.
  c.Baud = 115200;                       img.i32(858, 115200);
  c.ComParity = 'E';                     img.byte(862, 'E');
  c.ComDataBits = 7;                     img.byte(863, 7);
  c.ComStopBits = 2;                     img.byte(864, 2);
  c.ModemHangupString = "ATH0";          img.text(938, "ATH0");
  c.ModemBusyString = "ATH1";            img.text(1082, "ATH1");
  c.RingFlash = 1;                       img.byte(1532, 1);
  c.RingSound = 2;                       img.byte(1533, 2);
  c.UseSxDoor = 3;                       img.byte(1538, 3);
  c.BlankerOn = 4;                       img.byte(1541, 4);
  // A negative value shows that the two bytes are read back as a signed number.
  c.BlankerDelay = -300;                 img.i16(1542, -300);
  c.StatusFg = 5;                        img.byte(1546, 5);
  c.StatusBg = 6;                        img.byte(1547, 6);
  c.StatusHiFg = 15;                     img.byte(1548, 15);
  c.MonoDisplay = 8;                     img.byte(1553, 8);
  c.ConfNumFromNfo = 9;                  img.byte(1556, 9);
  // This array counts from 0. An entry takes 66 bytes, so the last one, 19, starts at 2313 + 1254
  // = 3567.
  for (std::size_t k = 0; k < 20; ++k) {
    const std::string m = "macro " + std::to_string(k);
    c.SysopMacros[k].assign(m);                img.text(2313 + 66 * k, m);
  }
  // This array counts from 1, and entry 1 starts at 4059 itself. Entry 20 starts at 4648 and ends
  // at 4678.
  for (std::size_t k = 1; k <= 20; ++k) {
    const std::string p = "proto " + std::to_string(k);
    c.ProtocolNames[k].assign(p);              img.text(4059 + 31 * (k - 1), p);
  }
  // Also counted from 1, but with the index not reduced: entry 1 is at 4704 and entry 5 at 4948.
  // The 4643 in the formula lies inside the protocol names, so no entry 0 could be stored there.
  for (std::size_t n = 1; n <= 5; ++n) {
    const std::string d = "C:\\LANG" + std::to_string(n);
    c.LanguageDirs[n].assign(d);               img.text(4643 + 61 * n, d);
  }
  c.Lines25 = 10;                        img.byte(5317, 10);
  c.Lines30 = 11;                        img.byte(5318, 11);
  c.Lines34 = 12;                        img.byte(5319, 12);
  c.Lines43 = 13;                        img.byte(5320, 13);
  c.Lines50 = 14;                        img.byte(5321, 14);
  c.Lines60 = 16;                        img.byte(5322, 16);
  c.RingWatch = 17;                      img.byte(5330, 17);
  // clang-format on
  expect_layout(c, img);

  // The unused entries [0] of the 1-based arrays are never stored.
  BbsConfig with_unused = c;
  // Were these two written, they would overwrite neighbouring fields. The image must stay the same
  // as without them.
  with_unused.ProtocolNames[0] = "none";
  with_unused.LanguageDirs[0] = "C:\\ZERO";
  EXPECT_EQ(first_difference(encode(with_unused), img.bytes), -1);
}

// The overlong strings show where each text is cut: at the byte before the next field, or at 255
// characters if there is more room than that.
TEST(Records, TextsWithoutCapacityTakeTheRoomUpToTheNextField) {
  BbsConfig c;
  c.ModemHangupString.assign(std::string(300, 'h'));  // 938 .. 1081
  c.ModemBusyString.assign(std::string(300, 'b'));    // 1082 .., a text holds 255
  const auto bytes = encode(c);
  // From 938 to 1081 there are 144 bytes. One is the length, which leaves 143 characters.
  EXPECT_EQ(bytes[938], 143);
  EXPECT_EQ(bytes[938 + 143], 'h');
  // The next field is 450 bytes further on, but a single length byte cannot count beyond 255.
  EXPECT_EQ(bytes[1082], 255);
  EXPECT_EQ(bytes[1082 + 255], 'b');
  // The rest of that gap stays 0; the cut characters do not spill into it.
  EXPECT_EQ(bytes[1082 + 256], 0);

  DropRecord d;
  d.LastDateOn.assign(std::string(100, 'd'));  // 323 .. 367
  d.SentBy.assign(std::string(200, 's'));      // 405 .. 505
  d.BaudText.assign(std::string(100, 't'));    // 691 .. 736
  const auto drop = encode(d);
  // 45 bytes up to TimeLeft at 368, so 44 characters. In the same way SentBy gets 100 before 506
  // and BaudText 45 before 737.
  EXPECT_EQ(drop[323], 44);
  EXPECT_EQ(drop[405], 100);
  EXPECT_EQ(drop[691], 45);
  // The last character of each text sits directly before the next field.
  EXPECT_EQ(drop[367], 'd');
  EXPECT_EQ(drop[505], 's');
  EXPECT_EQ(drop[736], 't');
}

TEST(Records, DropRecordAtItsOffsets) {
  DropRecord d;
  Image img(1453);
  // clang-format off
  d.UserName = "Kim Caller";             img.text(0, "Kim Caller");
  d.Location = "Oslo";                   img.text(31, "Oslo");
  d.RealName = "Kim Real";               img.text(62, "Kim Real");
  d.NetName = "kim@net";                 img.text(93, "kim@net");
  d.UserPassword = "SECRET";             img.text(124, "SECRET");
  d.Phone = "555-0100";                  img.text(140, "555-0100");
  d.Computer = "486DX2";                 img.text(171, "486DX2");
  d.ConfAccess = "A01";                  img.text(202, "A01");
  d.CurrentConf = -2;                    img.i32(206, -2);
  d.ScreenLines = 24;                    img.byte(210, 24);
  d.RatioValue = 3;                      img.byte(212, 3);
  d.RatioType = 4;                       img.byte(213, 4);
  // A value above 127 shows that the byte is unsigned.
  d.SecurityLevel = 250;                 img.byte(214, 250);
  d.Calls = 1234;                        img.i32(215, 1234);
  d.UploadFiles = 11;                    img.i32(227, 11);
  d.DownloadFiles = 12;                  img.i32(231, 12);
  // The values of the floating-point fields in these tests have an exact double form, so comparing
  // with == is sound.
  d.UploadBytes = 1.5e9;                 img.real(235, 1.5e9);
  d.DownloadBytes = -0.25;               img.real(243, -0.25);
  d.BytesUsedToday = 13;                 img.i32(251, 13);
  d.DailyByteLimit = 14;                 img.i32(255, 14);
  d.MsgLeft = 15;                        img.i32(259, 15);
  d.MsgRead = 16;                        img.i32(263, 16);
  d.CpsUp = 17;                          img.i32(267, 17);
  d.CpsDown = 18;                        img.i32(271, 18);
  d.LastDateOn = "03-09-24";             img.text(323, "03-09-24");
  d.TimeLeft = 3600;                     img.i32(368, 3600);
  d.NodeLong2 = 19;                      img.i32(384, 19);
  d.ChatSeconds = 20;                    img.i32(392, 20);
  d.LongestChat = 21;                    img.i32(396, 21);
  d.Language = 1;                        img.byte(400, 1);
  d.Protocol = 3;                        img.byte(401, 3);
  d.Hidden = 22;                         img.byte(403, 22);
  d.SentBy = "the sysop";                img.text(405, "the sysop");
  d.FlagF1 = 23;                         img.byte(506, 23);
  d.Who1Flag = 24;                       img.byte(525, 24);
  d.TimeCountedFrom = "00:00:00";        img.text(675, "00:00:00");
  d.OnlineBaud = "38400";                img.text(684, "38400");
  d.BaudText = "38400 baud";             img.text(691, "38400 baud");
  d.ChatHappened = 25;                   img.byte(737, 25);
  d.CarrierLost = 26;                    img.byte(740, 26);
  d.FlagS = 27;                          img.byte(754, 27);
  d.FlagC = 28;                          img.byte(755, 28);
  d.StatusBarOn = 29;                    img.byte(756, 29);
  d.CaptureOn = 30;                      img.byte(757, 30);
  d.FlagF2 = 31;                         img.byte(758, 31);
  d.ChatRequested = 32;                  img.byte(760, 32);
  d.Emulation = "ANS";                   img.text(761, "ANS");
  d.LocalOnly = 33;                      img.byte(765, 33);
  // Negative and beyond 16 bits, so both the sign and the full width of the field are tested.
  d.NodeLong1 = -70000;                  img.i32(1114, -70000);
  d.NodeNumber = 225;                    img.byte(1118, 225);
  d.NodeByte1 = 34;                      img.byte(1119, 34);
  // clang-format on
  expect_layout(d, img);
}

// Covers three shorter records, each with its own image and its own size.
TEST(Records, NodeUserAndStatsRecordsAtTheirOffsets) {
  NodeRecord n;
  // The fields follow one another without gaps: the last is a single byte at 105, which makes 106.
  Image node(106);
  // clang-format off
  n.UserName = "Kim Caller";             node.text(0, "Kim Caller");
  n.Location = "Oslo";                   node.text(31, "Oslo");
  n.Long1 = 1;                           node.i32(62, 1);
  n.Baud = 38400;                        node.i32(66, 38400);
  n.Who1Flag = 2;                        node.byte(70, 2);
  n.Status = 17;                         node.byte(71, 17);
  // 20 characters fill the text completely. With its length byte it ends at 92, and TimeLeft
  // follows at 93.
  n.Activity.assign(std::string(20, ' '));     node.text(72, std::string(20, ' '));
  n.TimeLeft = -1;                       node.i32(93, -1);
  n.Long2 = 3;                           node.i32(97, 3);
  n.CurrentConf = 4;                     node.i32(101, 4);
  n.Byte1 = 5;                           node.byte(105, 5);
  // clang-format on
  expect_layout(n, node);

  // The fields set here have the same offsets as their namesakes in DropRecord, so a change to one
  // layout calls for a look at the other.
  UserRecord u;
  Image user(1000);
  // clang-format off
  u.UserName = "Top Uploader";           user.text(0, "Top Uploader");
  u.Location = "Rome";                   user.text(31, "Rome");
  u.Calls = 77;                          user.i32(215, 77);
  u.UploadBytes = 123456789.0;           user.real(235, 123456789.0);
  u.DownloadBytes = 1e15;                user.real(243, 1e15);
  u.Hidden = 1;                          user.byte(403, 1);
  // clang-format on
  expect_layout(u, user);

  BbsStatsRecord s;
  Image stats(350);
  // clang-format off
  s.Calls = 1;                           stats.i32(156, 1);
  s.Messages = 2;                        stats.i32(164, 2);
  // Downloads stand before uploads here, in the file counts as well as the byte totals. In the
  // user and drop records it is the other way round.
  s.DownloadFiles = 3;                   stats.i32(172, 3);
  s.UploadFiles = 4;                     stats.i32(176, 4);
  s.DownloadBytes = 5.5;                 stats.real(180, 5.5);
  s.UploadBytes = 2500;                  stats.real(188, 2500);
  // clang-format on
  expect_layout(s, stats);
}

TEST(Records, DecodeClampsLengthsIgnoresReservedBytesAndReadsShortInput) {
  Image img(1000);
  img.byte(0, 200);  // UserName: length byte above its 30 characters
  // The letters run on past the 30 characters of the name, so a length that was not limited would
  // bring in bytes of the next field. The location is written afterwards because it overwrites
  // part of them.
  for (std::size_t i = 1; i <= 40; ++i) img.byte(i, static_cast<std::uint8_t>('a' + i % 26));
  img.text(31, "Rome").byte(31 + 5, 'X');  // a byte behind the text's length
  img.byte(500, 0xEE);                     // reserved byte
  const UserRecord u = decode<UserRecord>(img.bytes);
  EXPECT_EQ(u.UserName.size(), 30u);
  // Character 29 is byte 30 of the file, the last one of the field: 'a' + 4, an 'e'.
  EXPECT_EQ(u.UserName[29], 'a' + 30 % 26);
  EXPECT_EQ(u.Location.view(), "Rome");

  // Encoding writes what the fields hold and zeros elsewhere.
  const auto clean = encode(u);
  // The limited length is written back, not the 200 that was read.
  EXPECT_EQ(clean[0], 30);
  EXPECT_EQ(clean[31 + 5], 0);
  EXPECT_EQ(clean[500], 0);

  // A record cut short: what is missing reads as 0.
  Image full(1000);
  full.text(0, "Cut").i32(215, 0x01020304).real(235, 99.0);
  // 217 bytes end in the middle of Calls: 215 and 216 are there with 04 and 03, the upper two are
  // missing. That gives 0x0304, and UploadBytes at 235 is missing altogether.
  const std::vector<std::uint8_t> cut(full.bytes.begin(), full.bytes.begin() + 217);
  const UserRecord partial = decode<UserRecord>(cut);
  EXPECT_EQ(partial.UserName.view(), "Cut");
  EXPECT_EQ(partial.Calls, 0x0304);
  EXPECT_EQ(partial.UploadBytes, 0.0);
}

// A string record is 256 bytes, a length byte and 255 characters, with zeros after a shorter text.
TEST(Records, StringTableRecord) {
  Image img(256);
  img.text(0, "@X0E Sysop");
  EXPECT_EQ(first_difference(encode_string_record("@X0E Sysop"), img.bytes), -1);
  EXPECT_EQ(decode_string_record(img.bytes).view(), "@X0E Sysop");

  Image full(256);
  full.byte(0, 255);
  // Each byte holds its own position, so a shift by one would show. The values also cover
  // everything from 1 to 255, beyond plain text.
  for (std::size_t i = 1; i < 256; ++i) full.byte(i, static_cast<std::uint8_t>(i));
  const support::ShortString s = decode_string_record(full.bytes);
  EXPECT_EQ(s.size(), 255u);
  // byte() counts from 0 without the length byte, so 254 is the last byte of the record.
  EXPECT_EQ(s.byte(254), 255);
  EXPECT_EQ(first_difference(encode_string_record(s), full.bytes), -1);

  const std::vector<std::uint8_t> cut = {5, 'a', 'b'};
  // The length byte says 5 and stays in force; the three characters missing from the input read as
  // 0. The view needs its explicit length because it would otherwise stop at the first zero.
  EXPECT_EQ(decode_string_record(cut), std::string_view("ab\0\0\0", 5));
}
