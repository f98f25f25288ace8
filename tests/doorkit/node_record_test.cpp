// NodeStatus: NODE.<DoorNode> rewritten as one 106-byte record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/kit_fixture.h"
#include "common/temp_files.h"
#include "doorkit/kit.h"
#include "doorkit/node_status.h"
#include "doorkit/records.h"

namespace {

namespace fs = std::filesystem;

// Sets up a temporary directory as drive C, so that the DOS path in DataPath leads to BBS/DATA
// below root. The drop record gets a different number in each field, which makes exchanged fields
// show.
class NodeStatusTest : public ::testing::Test {
 protected:
  NodeStatusTest() : f(kit_test::on_drive_c(root.path())) {
    fs::create_directories(root.path() / "BBS" / "DATA");
    doorkit::Kit& kit = f.kit;
    kit.DoorNode = 3;
    kit.config.DataPath = "C:\\BBS\\DATA";
    kit.config.Baud = 38400;
    doorkit::DropRecord& d = kit.drop;
    d.NodeNumber = 9;  // the file is named after the command line's node
    d.UserName = "Ada Caller";
    d.Location = "Lakeside";
    d.NodeLong1 = 11;
    d.NodeLong2 = 22;
    d.Who1Flag = 1;
    d.TimeLeft = 1234;
    d.CurrentConf = 5;
    d.NodeByte1 = 7;
  }

  // Reads NODE.3 by its host path. A record written under the drop record's node number 9 would
  // not be found here.
  std::vector<std::uint8_t> node_file() {
    return test_common::read_bytes(root.path() / "BBS" / "DATA" / "NODE.3");
  }

  // root must stay declared before f: the constructor of f takes its path, and f is destroyed
  // first.
  test_common::TempDir root;
  kit_test::KitFixture f;
};

TEST_F(NodeStatusTest, OneRecordFromTheDropRecordAndTheConfiguration) {
  // A longer file from before is replaced whole.
  std::ofstream(root.path() / "BBS" / "DATA" / "NODE.3") << std::string(300, 'z');
  // The text has 23 characters and the field holds 20, so the last three are cut.
  doorkit::NodeStatus(f.kit, doorkit::kNodeSysopChat, "Chatting with the sysop");
  const std::vector<std::uint8_t> bytes = node_file();
  ASSERT_EQ(bytes.size(), 106u);
  const auto node = doorkit::decode<doorkit::NodeRecord>(bytes);
  EXPECT_EQ(node.UserName, "Ada Caller");
  EXPECT_EQ(node.Location, "Lakeside");
  EXPECT_EQ(node.Long1, 11);
  EXPECT_EQ(node.Baud, 38400);
  EXPECT_EQ(node.Who1Flag, 1);
  EXPECT_EQ(node.Status, 17);
  EXPECT_EQ(node.Activity, "Chatting with the sy");
  EXPECT_EQ(node.TimeLeft, 1234);
  EXPECT_EQ(node.Long2, 22);
  EXPECT_EQ(node.CurrentConf, 5);
  EXPECT_EQ(node.Byte1, 7);
  // The unused characters of the texts are 0.
  EXPECT_EQ(bytes[0], 10);
  // Byte 0 is the length and bytes 1 to 10 are the name. The padding runs to byte 30, because
  // Location starts at 31.
  for (std::size_t i = 11; i <= 30; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

// Unlike the other texts, an empty activity is stored at full length: 20 blanks, not length 0.
TEST_F(NodeStatusTest, AnEmptyActivityIsTwentyBlanks) {
  doorkit::NodeStatus(f.kit, doorkit::kNodeDoorClosing, "");
  const std::vector<std::uint8_t> bytes = node_file();
  ASSERT_EQ(bytes.size(), 106u);
  EXPECT_EQ(bytes[71], 0);   // status
  EXPECT_EQ(bytes[72], 20);  // length of the activity
  for (std::size_t i = 73; i < 93; ++i) EXPECT_EQ(bytes[i], ' ') << i;
}

TEST_F(NodeStatusTest, AFileThatCannotBeWrittenIsLeftOut) {
  // The fixture did not create this directory, so the file cannot be opened. The call must return
  // quietly and must not create the directory.
  f.kit.config.DataPath = "C:\\BBS\\NOWHERE";
  doorkit::NodeStatus(f.kit, doorkit::kNodeDoorClosing, "");
  EXPECT_FALSE(fs::exists(root.path() / "BBS" / "NOWHERE"));
  EXPECT_EQ(f.errors(), "");
}

}  // namespace
