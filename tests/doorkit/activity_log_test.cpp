// WriteLog: LOG<node>.TXT in LogPath, one "HH:MM:SS  text" line per call.
#include "doorkit/activity_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/kit_fixture.h"
#include "common/temp_files.h"

namespace {

namespace fs = std::filesystem;
using test_common::read_file;

// The tests share a temporary drive C: with an existing LOGS directory, a remote session, and node
// 7, so a successful WriteLog lands in LOG7.TXT.
class ActivityLogTest : public ::testing::Test {
 protected:
  ActivityLogTest() : f(options(root.path())) {
    root.make_dir("LOGS");
    f.kit.config.LogPath = "C:\\LOGS";
    // A nonzero LocalOnly suppresses the log, so it must be cleared before a test can expect a
    // file.
    f.kit.drop.LocalOnly = 0;
    // The file takes the drop record's node number, not the command line's.
    f.kit.drop.NodeNumber = 7;
  }
  static kit_test::KitOptions options(const fs::path& dir) {
    kit_test::KitOptions o = kit_test::on_drive_c(dir);
    // This start time gives the first stamp, 14:03:27.
    o.start = {1999, 12, 31, 14, 3, 27, 0};
    return o;
  }
  fs::path log() const { return root.path() / "LOGS" / "LOG7.TXT"; }

  // Members are built in declaration order, and f needs the path of root for its drive C:, so root
  // has to stay first.
  test_common::TempDir root;
  kit_test::KitFixture f;
};

TEST_F(ActivityLogTest, CreatesTheFileThenAppendsOneLinePerCall) {
  doorkit::WriteLog(f.kit, doorkit::kLogLineChatStarted);
  EXPECT_EQ(read_file(log()), "14:03:27  Sysop started linechat.\r\n");
  // 61 seconds move both the minute and the second: 14:03:27 becomes 14:04:28.
  f.clock().advance_ms(61'000);
  doorkit::WriteLog(f.kit, doorkit::kLogLineChatEnded);
  EXPECT_EQ(read_file(log()),
            "14:03:27  Sysop started linechat.\r\n14:04:28  Sysop ended linechat.\r\n");
}

TEST_F(ActivityLogTest, ALocalOnlySessionLogsNothing) {
  f.kit.drop.LocalOnly = 1;
  doorkit::WriteLog(f.kit, doorkit::kLogLineChatStarted);
  EXPECT_FALSE(fs::exists(log()));
  EXPECT_TRUE(fs::is_empty(root.path() / "LOGS"));
}

TEST_F(ActivityLogTest, ALineThatCannotBeWrittenIsLostAndTheDoorGoesOn) {
  // A log directory that does not exist, then a log file that is read-only.
  f.kit.config.LogPath = "C:\\NOWHERE";
  EXPECT_NO_THROW(doorkit::WriteLog(f.kit, doorkit::kLogLineChatStarted));
  f.kit.config.LogPath = "C:\\LOGS";
  // The file is filled before it loses its write permission, so the later comparison shows that
  // the failed append left the old content intact.
  std::ofstream(log(), std::ios::binary) << "10:00:00  kept\r\n";
  fs::permissions(log(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_NO_THROW(doorkit::WriteLog(f.kit, doorkit::kLogLineChatStarted));
  EXPECT_EQ(read_file(log()), "10:00:00  kept\r\n");
  // Each skip names the host side once.
  EXPECT_EQ(f.errors(), "C:\\NOWHERE\\LOG7.TXT is " + (root.path() / "NOWHERE").string() +
                            ": No such file or directory\n"
                            "C:\\LOGS\\LOG7.TXT is " + log().string() +
                            ": read-only (the file has no write permission bit)\n");
}

}  // namespace
