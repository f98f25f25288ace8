/*
 * Dumps binary record files to description text, parses that text again and compares the rebuilt
 * bytes with the originals. The round trip has to be exact even for damaged input, except for
 * passwords, which the dump must hide. For those, with_password_masked computes what should come
 * back. Random input comes from fixed seeds, so a failure repeats on the next run.
 */
#include "board/record_dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "board/description.h"
#include "doorkit/records.h"

using board::DumpKind;

namespace {

// Counted from the start of a record. The same offset serves user and drop records, so both
// layouts must keep the password there.
constexpr std::size_t kPasswordAt = 124;  // length byte of the 15-character password
constexpr std::size_t kPasswordBytes = 16;

// The standard fixes the output of mt19937 for a given seed, so the bytes are the same on each
// platform. Only the low eight bits of each draw are used.
std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// What a dump brings back: the bytes rebuilt from it at `path`.
std::vector<std::uint8_t> rebuild(DumpKind kind, const std::vector<std::uint8_t>& bytes,
                                  const char* path) {
  // Dump and parser must agree on the path, as the file is looked up again under the name given to
  // the dump.
  const std::string dump = board::dump_records(kind, bytes, path);
  const board::Board b = board::parse_board(dump);
  const board::BoardFile* f = b.find(path);
  // Reports the failure and returns no bytes, so the caller's comparison fails as well instead of
  // reading through a null pointer.
  if (f == nullptr) {
    ADD_FAILURE() << "the dump names no file " << path;
    return {};
  }
  return f->bytes;
}

// The password of each record comes back as one "*" per character, and
// nothing of the bytes behind it.
std::vector<std::uint8_t> with_password_masked(std::vector<std::uint8_t> bytes,
                                               std::size_t record_size, bool as_text) {
  // Steps record by record and also handles a last record that is cut short, as long as its length
  // byte is still there.
  for (std::size_t at = 0; at + kPasswordAt < bytes.size(); at += record_size) {
    const std::size_t base = at + kPasswordAt;
    // The length byte may be damaged, so it is capped at what the field holds: 200 counts as 15.
    const std::size_t len = std::min<std::size_t>(bytes[base], kPasswordBytes - 1);
    if (as_text) bytes[base] = static_cast<std::uint8_t>(len);
    // With as_text and length 8, bytes 1 to 8 become stars and 9 to 15 zero, which also removes
    // remnants behind the password. Without as_text the 16 bytes, length included, become zero.
    for (std::size_t i = 1; i < kPasswordBytes && base + i < bytes.size(); ++i) {
      bytes[base + i] = as_text && i <= len ? '*' : 0;
    }
    if (!as_text) bytes[base] = 0;
  }
  return bytes;
}

}  // namespace

TEST(RecordDump, DamagedFilesComeBackByteForByte) {
  // Random bytes: oversized length bytes, text remnants, reserved bytes, NaNs
  // and a last record cut short all have to survive dump and rebuild.
  struct Case {
    // Sizes are whole records plus an optional remainder: 350 * 2 + 3 is two records and a
    // three-byte tail. Size 0 checks that an empty file is still named in the dump.
    DumpKind kind;
    std::size_t size;
    const char* path;
  };
  // clang-format off
  const Case cases[] = {
      {DumpKind::Config,  10000 + 17,  "C:\\BBS\\CONFIG.1"},
      {DumpKind::Node,    106 * 3,     "C:\\BBS\\NODE.1"},
      {DumpKind::Stats,   350 * 2 + 3, "C:\\BBS\\BBS1.DAT"},
      {DumpKind::Strings, 256 * 3 + 100, "C:\\BBS\\STRS1.1"},
      {DumpKind::Strings, 0,           "C:\\BBS\\STRS1.2"},
      {DumpKind::Users,   0,           "C:\\BBS\\USERS.DAT"},
  };
  // clang-format on
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    // Each case gets its own seed and so its own bytes.
    const std::vector<std::uint8_t> raw = random_bytes(c.size, seed++);
    EXPECT_EQ(rebuild(c.kind, raw, c.path), raw) << c.path << " of " << c.size << " bytes";
  }
}

TEST(RecordDump, PasswordsAreNeverShown) {
  // Two whole records and half of a third, so masking is also tested on a cut record.
  std::vector<std::uint8_t> users = random_bytes(1000 * 2 + 500, 7);
  // A NaN with a payload and a negative zero keep their exact bits.
  const std::uint8_t nan[8] = {0x01, 0, 0, 0, 0, 0, 0xF8, 0x7F};
  // The bytes are little-endian and read back as 7FF8000000000001, the form expected in the dump
  // below.
  std::copy(std::begin(nan), std::end(nan), users.begin() + 235);
  std::fill(users.begin() + 243, users.begin() + 251, 0);
  // Byte 250 is the top byte of the next eight-byte number, so 0x80 there sets only the sign and
  // makes negative zero.
  users[250] = 0x80;
  const char secret[] = "\x08SECRETPW";
  // Nine bytes are the length byte and eight characters; the terminator of the literal is left
  // out. They go into the second record.
  std::copy(secret, secret + 9, users.begin() + 1000 + kPasswordAt);

  const std::string dump = board::dump_records(DumpKind::Users, users, "C:\\BBS\\USERS.DAT");
  EXPECT_EQ(dump.find("SECRETPW"), std::string::npos);
  EXPECT_NE(dump.find("UploadBytes       = bits:7FF8000000000001"), std::string::npos);
  EXPECT_NE(dump.find("hold the password and are not shown"), std::string::npos);
  // User passwords come back as zeros, length included, while the drop record below keeps its
  // length and shows stars.
  EXPECT_EQ(rebuild(DumpKind::Users, users, "C:\\BBS\\USERS.DAT"),
            with_password_masked(users, 1000, false));

  std::vector<std::uint8_t> drop = random_bytes(1453, 8);
  std::copy(secret, secret + 9, drop.begin() + kPasswordAt);
  const std::string drop_dump = board::dump_records(DumpKind::Drop, drop, "C:\\BBS\\ORVDOOR.1");
  EXPECT_EQ(drop_dump.find("SECRETPW"), std::string::npos);
  EXPECT_NE(drop_dump.find("UserPassword      = \"********\""), std::string::npos);
  EXPECT_EQ(rebuild(DumpKind::Drop, drop, "C:\\BBS\\ORVDOOR.1"),
            with_password_masked(drop, 1453, true));

  // An oversized length byte shows as many stars as the field can hold.
  drop[kPasswordAt] = 200;
  EXPECT_EQ(rebuild(DumpKind::Drop, drop, "C:\\BBS\\ORVDOOR.1"),
            with_password_masked(drop, 1453, true));
}

TEST(RecordDump, ShowsEveryFieldByName) {
  doorkit::BbsConfig c;
  // Byte 0x82 is an accented e in code page 437, so the dump has to show it as the UTF-8 pair C3
  // A9.
  c.BoardName = "Velorank \x82";
  c.LanguageDirs[1] = "C:\\TEXT";
  c.SysopMacros[19] = "bye";
  c.ComParity = 'E';
  c.BlankerDelay = -5;
  const auto bytes = doorkit::encode(c);
  const std::string dump = board::dump_records(DumpKind::Config, bytes, "C:\\BBS\\CONFIG.1");
  // Most patterns include the line break on both sides, so they match a whole line with its
  // padding and not just a part of it.
  for (const char* line :
       {"[config C:\\BBS\\CONFIG.1]\n", "\nBoardName         = \"Velorank \xC3\xA9\"\n",
        "\nLanguageDirs[1]   = \"C:\\TEXT\"\n", "\nLanguageDirs[5]   = \"\"\n",
        "\nSysopMacros[19]   = \"bye\"\n", "\nComParity         = \"E\"\n",
        "\nBlankerDelay      = -5\n", "\nRingWatch         = 0\n"}) {
    EXPECT_NE(dump.find(line), std::string::npos) << line;
  }
  // Index 0 must not be listed, because the parser rejects LanguageDirs[0] and the dump could not
  // be read back.
  EXPECT_EQ(dump.find("LanguageDirs[0]"), std::string::npos);
  // Patch lines start with "@", and a freshly encoded record has no bytes that its field values
  // leave unexplained.
  EXPECT_EQ(dump.find('@'), std::string::npos) << "a clean record needs no patches";
}
