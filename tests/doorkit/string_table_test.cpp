// The string table: which records are read, what a short file does, and
// where each string lies in the four blocks.
#include "doorkit/string_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/kit_fixture.h"
#include "common/temp_files.h"
#include "doorkit/kit.h"
#include "doorkit/records.h"
#include "platform/core/program_exit.h"

namespace {

namespace fs = std::filesystem;

// The number in the text makes a string that lands in the wrong slot show up as a wrong value:
// text_of(72) is "S72".
support::ShortString text_of(int k) {
  return "S" + std::to_string(k);
}

// STRS1.1 in C:\BBS with `records` records "S<k>", plus `tail` bytes of a
// record cut short.
class StringTableFile {
 public:
  // root_ is declared before f_, so the temporary directory already exists when its path is passed
  // on here. Swapping the two fields would hand over a path from an object not yet built.
  StringTableFile() : f_(kit_test::on_drive_c(root_.path())) {
    f_.kit.config.SystemPath = "C:\\BBS";
    f_.kit.drop.Language = 1;
    f_.kit.DoorNode = 1;
    fs::create_directories(root_.path() / "BBS");
  }

  // Each call replaces the whole file. write(150, 100) leaves 150 full records followed by 100
  // bytes of 0x02, which is how the tests build a record cut short.
  void write(int records, std::size_t tail = 0) {
    std::ofstream out(path(), std::ios::binary | std::ios::trunc);
    for (int k = 1; k <= records; ++k) {
      const auto r = doorkit::encode_string_record(text_of(k));
      out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    }
    out.write(std::string(tail, '\x02').data(), static_cast<std::streamsize>(tail));
  }
  fs::path path() const { return root_.path() / "BBS" / "STRS1.1"; }
  doorkit::Kit& kit() { return f_.kit; }

  // The result, or the code of the runtime error that ended the load.
  struct Outcome {
    std::optional<int> result;
    std::optional<int> runtime_error;
  };
  // Exactly one of the two fields is set: result when LoadStringTable returns, runtime_error when
  // it throws. The case table can thus list both ways out side by side.
  Outcome load() {
    try {
      return {doorkit::LoadStringTable(f_.kit), std::nullopt};
    } catch (const platform::RuntimeError& e) {
      return {std::nullopt, e.code};
    }
  }

 private:
  test_common::TempDir root_;
  kit_test::KitFixture f_;
};

// The cases pin two limits. From 150 full records on the load returns, with 0 for 200 or more and
// 1 for fewer; below 150 it ends with runtime error 100. A cut-off record counts for nothing: 149
// records and a tail still fail, and 150 with a tail still end at string 150.
TEST(StringTable, RecordCounts) {
  struct Case {
    int records;
    std::size_t tail;
    std::optional<int> result;
    std::optional<int> runtime_error;
    int last_string;  // the highest string that holds its text
  };
  // clang-format off
  const Case cases[] = {
      {210, 0,   0,            std::nullopt, 200},
      {200, 0,   0,            std::nullopt, 200},
      {199, 0,   1,            std::nullopt, 199},
      {150, 100, 1,            std::nullopt, 150},
      {150, 0,   1,            std::nullopt, 150},
      {149, 100, std::nullopt, 100,          0},
      {0,   0,   std::nullopt, 100,          0},
  };
  // clang-format on
  for (const Case& c : cases) {
    StringTableFile t;
    t.write(c.records, c.tail);
    const auto outcome = t.load();
    EXPECT_EQ(outcome.result, c.result) << c.records;
    EXPECT_EQ(outcome.runtime_error, c.runtime_error) << c.records;
    // A 0 here marks the loads that ended in a runtime error; for those nothing is claimed about
    // the strings.
    if (c.last_string == 0) continue;
    EXPECT_EQ(doorkit::GetStr(t.kit(), static_cast<std::int16_t>(c.last_string)),
              text_of(c.last_string))
        << c.records;
    // The string after the last one read must be empty. At 200 this is skipped, because 201 is out
    // of range and gives the error text instead.
    if (c.last_string < 200) {
      EXPECT_EQ(doorkit::GetStr(t.kit(), static_cast<std::int16_t>(c.last_string + 1)), "")
          << c.records;
    }
  }
}

TEST(StringTable, AFileThatDoesNotOpenLeavesEveryStringEmpty) {
  StringTableFile t;
  // The constructor makes only the directory, so no file exists yet at this point.
  EXPECT_EQ(t.load().result, 2);  // file not found
  t.write(200);
  // STRS1.1 is there by now, so a second "not found" shows that the language number picks the file
  // name.
  t.kit().drop.Language = 3;  // STRS3.1
  EXPECT_EQ(t.load().result, 2);
  t.kit().drop.Language = 1;
  fs::permissions(t.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(t.load().result, 5);  // opened by record, so it must be writable
  for (int k : {1, 100, 200}) EXPECT_EQ(doorkit::GetStr(t.kit(), static_cast<std::int16_t>(k)), "");
}

// The blocks start at strings 1, 51, 100 and 151, so they are not equal in size: the second holds
// 49 strings and the third 51. The entry is the number less the block's first one, so 150 is entry
// 50 of block 2 (150 - 100).
TEST(StringTable, EachStringLiesInTheBlockOfItsRange) {
  StringTableFile t;
  t.write(200);
  ASSERT_EQ(t.load().result, 0);
  const auto& blocks = t.kit().blocks.StringBlocks;
  // clang-format off
  const struct { std::size_t block; std::size_t entry; int string; } places[] = {
      {0, 0,  1},   {0, 49, 50},
      {1, 0,  51},  {1, 48, 99},
      {2, 0,  100}, {2, 50, 150},
      {3, 0,  151}, {3, 49, 200},
  };
  // clang-format on
  for (const auto& p : places) {
    EXPECT_EQ((*blocks[p.block])[p.entry], text_of(p.string)) << p.string;
    EXPECT_EQ(doorkit::GetStr(t.kit(), static_cast<std::int16_t>(p.string)), text_of(p.string));
  }
}

TEST(StringTable, NumbersOutsideOneTo200GiveTheErrorText) {
  StringTableFile t;
  t.write(200);
  ASSERT_EQ(t.load().result, 0);
  // The list takes the neighbours of the valid range, 0 and 201, and both ends of the 16-bit
  // number.
  for (int k : {201, 32767, 0, -1, -32768})
    EXPECT_EQ(doorkit::GetStr(t.kit(), static_cast<std::int16_t>(k)),
              "STRINGBASE ERROR! INDEX OUT OF RANGE!")
        << k;
}

TEST(StringTable, AStringOf255CharactersComesOutWhole) {
  StringTableFile t;
  t.write(0);
  {
    std::ofstream out(t.path(), std::ios::binary);
    for (int k = 1; k <= 200; ++k) {
      // 255 characters is the most a ShortString can hold. String 73 is checked as well, to show
      // that a full record does not run into the next one.
      const auto r =
          doorkit::encode_string_record(k == 72 ? support::ShortString(255, 'x') : text_of(k));
      out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    }
  }
  ASSERT_EQ(t.load().result, 0);
  EXPECT_EQ(doorkit::GetStr(t.kit(), 72).str(), std::string(255, 'x'));
  EXPECT_EQ(doorkit::GetStr(t.kit(), 73), "S73");
}

}  // namespace
