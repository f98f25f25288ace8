// The conference lookups in the .NFO, CONFCFG and CONFDATA files.
#include "doorkit/conference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/kit_fixture.h"
#include "common/temp_files.h"
#include "doorkit/kit.h"
#include "platform/core/program_exit.h"

namespace {

namespace fs = std::filesystem;

// "CONFERENCE", the number ending in column 16, the name from column 20,
// then the directory.
const std::string kConf3 = "CONFERENCE     3   Main_Board           C:\\BBS\\CONF3";
// The same with the number in column 17.
const std::string kConf3Col17 = "CONFERENCE      3  Main_Board           C:\\BBS\\CONF3";

// The tests write small board files below a temporary drive C: and run the lookups on them. A
// lookup reports a problem either by a neutral result or by a platform::RuntimeError, and the
// helpers here cover both.
class Conferences : public ::testing::Test {
 protected:
  Conferences() : f(kit_test::on_drive_c(root.path())) {
    doorkit::Kit& kit = f.kit;
    // The two node numbers differ, so a lookup that took the wrong one would open another CONFCFG
    // file.
    kit.DoorNode = 1;
    kit.drop.NodeNumber = 2;
    // This value names the file that ConferenceOrdinal reads: A01.NFO in NfoPath.
    kit.drop.ConfAccess = "A01";
    kit.config.SystemPath = "C:\\BBS\\";
    kit.config.NfoPath = "C:\\BBS\\NFO";
  }

  // A DOS file of C: with CR LF lines.
  void write(const std::string& dos_path, const std::vector<std::string>& lines) {
    // The first three characters, "C:\", are dropped, then each pass moves one directory from rest
    // to p. "C:\BBS\NFO\A01.NFO" gives BBS, then NFO, and leaves A01.NFO in rest as the file name.
    fs::path p = root.path();
    std::string rest = dos_path.substr(3);
    for (std::size_t at; (at = rest.find('\\')) != std::string::npos; rest.erase(0, at + 1))
      p /= rest.substr(0, at);
    fs::create_directories(p);
    // Opening truncates an existing file, so a loop over cases can write the same name again
    // without old lines showing through.
    std::ofstream out(p / rest, std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
  }

  // Returns the code of the RuntimeError that the lookup raises, or nullopt when it returns
  // normally. An expected code therefore also fails the test when no error comes. Other exception
  // types pass through.
  template <class F>
  std::optional<int> runtime_error_of(F lookup) {
    try {
      lookup();
    } catch (const platform::RuntimeError& e) {
      return e.code;
    }
    return std::nullopt;
  }

  test_common::TempDir root;
  kit_test::KitFixture f;
};

// Traced through the file: "CONFERENCE 5" counts 1, number 0 is skipped, the lower-case
// "conference 7" counts 2, "Other" is skipped, and the second 7 counts 3. The empty line then ends
// the count, so 9 is not found and gives -1.
TEST_F(Conferences, OrdinalCountsTheNumberedConferenceLines) {
  write("C:\\BBS\\NFO\\A01.NFO",
        {"CONFERENCE 5 Main", "CONFERENCE 0 not counted", "conference 7 Files", "Other 9",
         "CONFERENCE 7 again", "", "CONFERENCE 9 after the end"});
  struct Case {
    std::uint8_t conf;
    std::int16_t ordinal;
  };
  // The last matching line wins; 9 stands only behind the empty line.
  const Case cases[] = {{5, 1}, {7, 3}, {9, -1}, {0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(doorkit::ConferenceOrdinal(f.kit, c.conf), c.ordinal) << int(c.conf);
}

// No .NFO file or NFO directory is made here. Conference 0 still gets its answer, while conference
// 1 needs the file and fails with DOS error 3, path not found.
TEST_F(Conferences, OrdinalOfConferenceZeroReadsNoFile) {
  EXPECT_EQ(doorkit::ConferenceOrdinal(f.kit, 0), 0);
  EXPECT_EQ(runtime_error_of([&] { doorkit::ConferenceOrdinal(f.kit, 1); }),
            3);  // no NFO directory
}

// The name depends on the number standing in its fixed columns, the directory on the words of the
// line. Moving the number to column 17 therefore loses the name but not the directory. Underscores
// in the name come back as spaces.
TEST_F(Conferences, NameAndDirectoryFromFixedColumnsAndWords) {
  struct Case {
    std::string line;
    const char* name;
    const char* dir;
  };
  const Case cases[] = {
      {kConf3, "Main Board", "C:\\BBS\\CONF3"},
      {kConf3Col17, "", "C:\\BBS\\CONF3"},  // columns 14-16 hold no number
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = {
        "; a comment", "CONFERENCE     1   Other                C:\\X", c.line};
    // The same lines go to both nodes' files because ConferenceDir and ConferenceName read
    // different ones.
    write("C:\\BBS\\CONFCFG.1", lines);
    write("C:\\BBS\\CONFCFG.2", lines);
    EXPECT_EQ(doorkit::ConferenceName(f.kit, 3), c.name) << c.line;
    EXPECT_EQ(doorkit::ConferenceDir(f.kit, 3), c.dir) << c.line;
    EXPECT_EQ(doorkit::ConferenceName(f.kit, 1), "Other");
  }
}

// ConferenceDir reads CONFCFG.<DoorNode>, ConferenceName CONFCFG.<NodeNumber>.
TEST_F(Conferences, EachLookupUsesItsOwnNodeNumber) {
  write("C:\\BBS\\CONFCFG.1", {"CONFERENCE     3   Door_Node            C:\\DOOR"});
  write("C:\\BBS\\CONFCFG.2", {"CONFERENCE     3   Drop_Node            C:\\DROP"});
  EXPECT_EQ(doorkit::ConferenceDir(f.kit, 3), "C:\\DOOR");
  EXPECT_EQ(doorkit::ConferenceName(f.kit, 3), "Drop Node");
}

// Conference 3 is well formed but stands behind the empty line, so both lookups give an empty
// string. Conference 1, in front of it, is still found.
TEST_F(Conferences, AnEmptyLineEndsTheConferenceList) {
  const std::vector<std::string> lines = {"CONFERENCE     1   One                  C:\\ONE", "",
                                          kConf3};
  write("C:\\BBS\\CONFCFG.1", lines);
  write("C:\\BBS\\CONFCFG.2", lines);
  EXPECT_EQ(doorkit::ConferenceDir(f.kit, 3), "");
  EXPECT_EQ(doorkit::ConferenceName(f.kit, 3), "");
  EXPECT_EQ(doorkit::ConferenceDir(f.kit, 1), "C:\\ONE");
}

TEST_F(Conferences, AMissingConfcfgGivesNoDirectoryButEndsTheNameLookup) {
  // With the directory present and the file missing, the error is 2, file not found, and not 3,
  // path not found.
  fs::create_directories(root.path() / "BBS");
  EXPECT_EQ(doorkit::ConferenceDir(f.kit, 3), "");
  EXPECT_EQ(runtime_error_of([&] { doorkit::ConferenceName(f.kit, 3); }), 2);
}

// The lookup takes two steps: CONFCFG.1 gives the directory of the conference, and CONFDATA.1 in
// that directory lists the file areas. The largest number counts, not the last one: 2, 9, 4 gives
// 9. Without any area line the result is 0.
TEST_F(Conferences, HighestFileAreaOfTheConferenceDirectory) {
  write("C:\\BBS\\CONFCFG.1", {kConf3, "CONFERENCE     4   Empty                C:\\BBS\\CONF4"});
  struct Case {
    std::vector<std::string> lines;
    std::uint8_t highest;
  };
  // Comments are skipped and empty lines do not end the file.
  const Case cases[] = {
      {{"CONF_FILEPATH 2 C:\\A", "conf_filepath 9 C:\\B", "CONF_FILEPATH 4 C:\\C"}, 9},
      {{"; CONF_FILEPATH 12", ";CONF_FILEPATH 12", "", "CONF_FILEPATH 11 C:\\D"}, 11},
      {{"; no file areas", "OTHER 5"}, 0},
  };
  for (const Case& c : cases) {
    write("C:\\BBS\\CONF3\\CONFDATA.1", c.lines);
    EXPECT_EQ(doorkit::HighestFileArea(f.kit, 3), c.highest);
  }
  // Conference 4 is listed in CONFCFG.1, so its directory is known, but no file was written there
  // and the directory does not exist.
  EXPECT_EQ(runtime_error_of([&] { doorkit::HighestFileArea(f.kit, 4); }),
            3);  // no CONF4 directory
}

}  // namespace
