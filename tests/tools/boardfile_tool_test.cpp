// The built boardfile program, end to end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "board/board.h"
#include "board/description.h"
#include "common/temp_files.h"

using test_common::read_bytes;
using test_common::TempDir;

namespace {

// An exit code of -1 means that the command did not end normally, so it cannot be mistaken for a
// code the tool returned.
struct ToolRun {
  int exit_code = -1;
  std::string out;
};

// Single quotes keep the shell from acting on the backslashes of DOS paths and on blanks; the text
// must not contain a single quote itself.
std::string quoted(const std::string& s) {
  return "'" + s + "'";
}

// Runs the tool through the shell and waits for it. The arguments go in as they are, so callers
// quote each path. Standard output replaces whatever out_file held, and error messages are
// discarded.
ToolRun run_tool(const std::string& args, const std::filesystem::path& out_file) {
  const std::string cmd = quoted(std::string(DOORKIT_BIN_DIR) + "/boardfile") + " " + args + " >" +
                          quoted(out_file.string()) + " 2>/dev/null";
  const int status = std::system(cmd.c_str());
  ToolRun r;
  // std::system returns a wait status, which holds an exit code only after a normal end.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = test_common::read_file(out_file);
  return r;
}

}  // namespace

// The demo description is written out as a board, its record files are dumped back to text, and
// the joined dumps are written as a second board. Matching bytes show that the dump loses nothing
// but the password.
TEST(BoardfileTool, DemoBoardRoundTripsThroughWriteAndDump) {
  TempDir tmp;
  const auto first = tmp.path() / "first";
  const auto second = tmp.path() / "second";
  const std::string demo = std::string(DOORKIT_SOURCE_DIR) + "/demo/board.txt";

  const ToolRun wrote =
      run_tool("write " + quoted(demo) + " " + quoted(first.string()), tmp.path() / "env.txt");
  ASSERT_EQ(wrote.exit_code, 0);
  EXPECT_EQ(wrote.out, "DOORKIT_DRIVE_C=" + (first / "C").string() + "\nORVANE=C:\\ORVANE\n");

  // clang-format off
  const std::pair<const char*, const char*> record_files[] = {
      {"config",  "C:\\ORVANE\\CONFIG.1"},       {"config",  "C:\\ORVANE\\CONFIG.2"},
      {"config",  "C:\\ORVANE\\CONFIG.3"},       {"drop",    "C:\\ORVANE\\DATA\\ORVDOOR.1"},
      {"drop",    "C:\\ORVANE\\DATA\\ORVDOOR.2"}, {"drop",   "C:\\ORVANE\\DATA\\ORVDOOR.3"},
      {"users",   "C:\\ORVANE\\DATA\\USERS.DAT"}, {"stats",  "C:\\ORVANE\\DATA\\BBS1.DAT"},
      {"stats",   "C:\\ORVANE\\DATA\\BBS2.DAT"},  {"strings", "C:\\ORVANE\\STRS1.1"},
  };
  // clang-format on
  std::string dumps;
  for (const auto& [kind, dos] : record_files) {
    const auto host = board::host_path(first, dos);
    // The dump reads a host path, but its text must name the DOS path, or the second write would
    // not put the file where the comparison looks for it.
    const ToolRun dumped = run_tool(
        std::string("dump --kind ") + kind + " " + quoted(host.string()) + " --as " + quoted(dos),
        tmp.path() / "dump.txt");
    ASSERT_EQ(dumped.exit_code, 0) << dos;
    dumps += dumped.out;
  }
  {
    std::FILE* f = std::fopen((tmp.path() / "dumps.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(dumps.data(), 1, dumps.size(), f);
    // Closing flushes the buffered text, which the tool, a separate process, has to find in the
    // file.
    std::fclose(f);
  }
  ASSERT_EQ(run_tool("write " + quoted((tmp.path() / "dumps.txt").string()) + " " +
                         quoted(second.string()),
                     tmp.path() / "env2.txt")
                .exit_code,
            0);

  for (const auto& [kind, dos] : record_files) {
    std::vector<std::uint8_t> expected = read_bytes(board::host_path(first, dos));
    // Without this, two empty results would count as a match.
    ASSERT_FALSE(expected.empty()) << dos;
    if (std::string(kind) == "drop") {
      // The password comes back as stars, one per character.
      const std::size_t len = expected[124];
      // Byte 124 holds the password's length and its characters start at 125. A password of length
      // 0 would leave the masking untested.
      ASSERT_GT(len, 0u);
      for (std::size_t i = 1; i <= len; ++i) expected[124 + i] = '*';
    }
    EXPECT_EQ(read_bytes(board::host_path(second, dos)), expected) << dos;
  }
}

// Exit code 1 stands for a description that cannot be read or holds an unknown field, 2 for a
// command line the tool does not accept.
TEST(BoardfileTool, ReportsBadInput) {
  TempDir tmp;
  const auto out = tmp.path() / "out.txt";
  const auto desc = tmp.path() / "bad.txt";
  {
    std::FILE* f = std::fopen(desc.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("[user C:\\U.DAT]\nNoSuchField = 1\n", f);
    std::fclose(f);
  }
  EXPECT_EQ(
      run_tool("write " + quoted(desc.string()) + " " + quoted((tmp.path() / "r").string()), out)
          .exit_code,
      1);
  EXPECT_EQ(
      run_tool("write " + quoted((tmp.path() / "missing.txt").string()) + " x", out).exit_code, 1);
  // The kind used for the round trip is "users"; "user" is not accepted.
  EXPECT_EQ(run_tool("dump --kind user " + quoted(desc.string()), out).exit_code, 2);
  EXPECT_EQ(run_tool("dump " + quoted(desc.string()), out).exit_code, 2);
  EXPECT_EQ(run_tool("", out).exit_code, 2);
}
