// The drop-file bridge: what DOOR32.SYS and DOOR.SYS put in the node's
// records, what the description changes, and what it warns about or refuses.
#include "board/drop_bridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/description.h"
#include "doorkit/records.h"

namespace {

using board::BridgedBoard;
using board::DropFile;
using board::DropFileError;

std::string door32(std::string_view type, std::string_view handle, std::string_view node = "4") {
  return std::string(type) + "\r\n" + std::string(handle) +
         "\r\n57600\r\nENiGMA 0.0.14\r\n12\r\nJane Roe\r\nJR\r\n" + "40\r\n20\r\n0\r\n" +
         std::string(node) + "\r\nsomething the board adds\r\n";
}

// DOOR.SYS with the given lines set; the others as a board fills them.
std::string door_sys(std::initializer_list<std::pair<int, std::string>> set) {
  // Starts with 52 lines of "0", then gives a real value to those where zero would not be a normal
  // entry.
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM1:";
  lines[2] = "8";
  lines[3] = "1";
  lines[9] = "Full Name";
  lines[19] = "GR";
  // Line numbers are 1-based as in the drop file, so {15, "300"} sets lines[14]. They must lie
  // between 1 and 52, as nothing checks them here.
  for (const auto& [n, v] : set) lines[static_cast<std::size_t>(n - 1)] = v;
  std::string out;
  // Ends lines with a bare line feed where door32() uses CR LF, so the tests cover both line
  // endings.
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Keeps the bridge result next to the two records decoded from it, so tests can compare fields
// instead of bytes.
struct Bridged {
  BridgedBoard b;
  std::vector<std::string> warnings;
  doorkit::BbsConfig config;
  doorkit::DropRecord drop;
};

// Runs the whole path: parse the drop file, parse the description, merge them, then find and
// decode the node's two records. Exceptions pass through to the caller, which the refusal test
// relies on.
Bridged Bridge(const std::string& drop_text, const std::string& description = "",
               board::BridgeOptions options = {}) {
  Bridged out;
  const DropFile drop = board::parse_drop_file(drop_text, out.warnings);
  // The templates option admits [config] and [drop] without a path. Warnings from this parse stay
  // in parsed and are not added to out.warnings, so tests on description warnings have to call
  // parse_board themselves.
  board::ParsedBoard parsed = board::parse_board(
      description, board::ParseOptions{.node_templates = true, .unknown_keys_warn = true});
  out.b = board::bridge_drop_file(std::move(parsed.board), drop, options, out.warnings);
  const std::string node = std::to_string(out.b.node);
  // Uses the home and node the bridge settled on, as either may differ from the drop file.
  // Normalizing removes a trailing backslash before the file name is added.
  const board::BoardFile* c =
      out.b.board.find(board::normalize_dos_path(out.b.board.orvane) + "\\CONFIG." + node);
  // EXPECT lets the function continue, so the null check below is still needed; the record then
  // keeps its defaults.
  EXPECT_NE(c, nullptr);
  if (c) out.config = doorkit::decode<doorkit::BbsConfig>(c->bytes);
  // Must follow the decoding of the config, because the drop record lies wherever DataPath points,
  // including a path set by the description.
  const std::string data_path(out.config.DataPath.view());
  const board::BoardFile* d = out.b.board.find(data_path + "\\ORVDOOR." + node);
  EXPECT_NE(d, nullptr);
  if (d) out.drop = doorkit::decode<doorkit::DropRecord>(d->bytes);
  return out;
}

// Joins the warnings into one string, so that comparing it with "" proves there were none and
// prints them if there were.
std::string all(const std::vector<std::string>& warnings) {
  std::string s;
  for (const std::string& w : warnings) s += w + "\n";
  return s;
}

TEST(DropBridge, Door32SocketCallBecomesAUartNodeOnTheHandedDescriptor) {
  const Bridged r = Bridge(door32("2", "9"));
  EXPECT_EQ(all(r.warnings), "");
  EXPECT_EQ(r.b.node, 4);
  // An ASSERT, since the optional is dereferenced right after it.
  ASSERT_TRUE(r.b.line_setting);
  EXPECT_EQ(r.b.line_setting->first, "DOORKIT_COM1");
  EXPECT_EQ(r.b.line_setting->second, "fd:9");
  EXPECT_EQ(r.config.CommDriver, 2);
  EXPECT_EQ(r.config.ComPort, 1);
  EXPECT_EQ(r.config.Baud, 57600);
  EXPECT_EQ(r.config.ComParity, 'N');
  EXPECT_EQ(r.config.ComDataBits, 8);
  EXPECT_NE(r.config.StatusFg, r.config.StatusBg) << "a readable status bar";
  EXPECT_EQ(r.config.Lines25, 1);
  EXPECT_EQ(r.config.DataPath.view(), "C:\\ORVANE\\DATA");
  EXPECT_EQ(r.drop.UserName.view(), "JR") << "the handle";
  EXPECT_EQ(r.drop.RealName.view(), "Jane Roe");
  EXPECT_EQ(r.drop.SecurityLevel, 40);
  // The drop file gives 20 minutes and the record holds seconds, so 1200 is expected.
  EXPECT_EQ(r.drop.TimeLeft, 20 * 60);
  EXPECT_EQ(r.drop.Emulation.view(), "ASC") << "emulation 0";
  EXPECT_EQ(r.drop.StatusBarOn, 1);
  EXPECT_EQ(r.drop.NodeNumber, 4);
  EXPECT_EQ(r.drop.Language, 1);
  EXPECT_GT(r.drop.ScreenLines, 0) << "a page length, or the more prompt never comes";
}

TEST(DropBridge, LocalCallHasNoLineAndBaudZeroWhateverTheDescriptionSays) {
  // Call type 0 is local, which has to beat even an explicit Baud = 9600.
  const Bridged r = Bridge(door32("0", "0"), "[config]\nBaud = 9600\n");
  EXPECT_FALSE(r.b.line_setting);
  EXPECT_EQ(r.config.Baud, 0);
}

TEST(DropBridge, TheDescriptionWinsOverDefaultsAndTheDropFile) {
  // Overrides from three sections meet here. ComPort = 2 renames the line variable, while
  // descriptor 3 still comes from the drop file and LineOptions is appended to it unchanged.
  const Bridged r = Bridge(door32("2", "3"),
                           "[board]\nOrvane = D:\\BBS\\\nLineOptions = \",telnet\"\n"
                           "[config]\nCommDriver = 1\nComPort = 2\nDataPath = \"D:\\BBS\\NODE\"\n"
                           "[drop]\nStatusBarOn = 0\nUserName = \"Guest\"\n");
  ASSERT_TRUE(r.b.line_setting);
  EXPECT_EQ(r.b.line_setting->first, "DOORKIT_COM2");
  EXPECT_EQ(r.b.line_setting->second, "fd:3,telnet");
  EXPECT_EQ(r.config.CommDriver, 1);
  EXPECT_NE(r.b.board.find("D:\\BBS\\CONFIG.4"), nullptr);
  EXPECT_NE(r.b.board.find("D:\\BBS\\NODE\\ORVDOOR.4"), nullptr);
  EXPECT_EQ(r.drop.StatusBarOn, 0) << "set to 0 on purpose";
  EXPECT_EQ(r.drop.UserName.view(), "Guest");
}

TEST(DropBridge, DoorSysFieldsAndAGivenLine) {
  board::BridgeOptions options;
  // DOOR.SYS carries no descriptor, so the line has to be named by the caller; without it the
  // bridge refuses the file.
  options.line = "stdio";
  options.node = 7;
  const Bridged r = Bridge(door_sys({{1, "COM3:"},
                                     {2, "0"},
                                     {4, "7"},
                                     {5, "19200"},
                                     {11, "Springfield"},
                                     {14, "hunter2"},
                                     {15, "255"},
                                     {16, "31"},
                                     {18, "0"},
                                     {19, "45"},
                                     {20, "NG"},
                                     {21, "22"},
                                     {28, "3"},
                                     {29, "4"},
                                     {35, "Big Sysop"},
                                     {36, "Handle"},
                                     {48, "2"},
                                     {52, "9"}}),
                           "", options);
  EXPECT_EQ(all(r.warnings), "");
  ASSERT_TRUE(r.b.line_setting);
  EXPECT_EQ(r.b.line_setting->first, "DOORKIT_COM3");
  EXPECT_EQ(r.b.line_setting->second, "stdio");
  EXPECT_EQ(r.config.Baud, 19200) << "the locked rate when the effective one is 0";
  EXPECT_EQ(r.config.SysopName.view(), "Big Sysop");
  EXPECT_EQ(r.drop.UserName.view(), "Handle");
  EXPECT_EQ(r.drop.RealName.view(), "Full Name");
  EXPECT_EQ(r.drop.Location.view(), "Springfield");
  EXPECT_EQ(r.drop.UserPassword.view(), "hunter2");
  EXPECT_EQ(r.drop.SecurityLevel, 255);
  EXPECT_EQ(r.drop.Calls, 31);
  EXPECT_EQ(r.drop.TimeLeft, 45 * 60) << "minutes when the seconds are 0";
  EXPECT_EQ(r.drop.Emulation.view(), "ASC");
  EXPECT_EQ(r.drop.ScreenLines, 22);
  EXPECT_EQ(r.drop.UploadFiles, 3);
  EXPECT_EQ(r.drop.DownloadFiles, 4);
  EXPECT_EQ(r.drop.UploadBytes, 2048.0);
  EXPECT_EQ(r.drop.MsgLeft, 9);
}

TEST(DropBridge, WarnsAndTakesADefault) {
  struct Case {
    std::string drop;
    const char* warning;
  };
  // Each input has one doubtful value that must lead to a warning and a usable node rather than an
  // exception.
  const Case cases[] = {
      {door32("2", "5 (socket)"), "text after the value ignored: \"(socket)\""},
      {door32("2", "five"), "\"five\" is no number"},
      {door_sys({{15, "300"}}), "300 is outside 0-255; 255 used"},
      {door_sys({{20, "HTML"}}), "\"HTML\" is none of GR, NG, RIP, 7E"},
      {door_sys({{1, "COM1"}}), "expected \"COMn:\""},
      {door_sys({{2, "460800"}}), "above 115200"},
  };
  for (const Case& c : cases) {
    board::BridgeOptions options;
    // Naming the line keeps the DOOR.SYS cases from being refused before their warning can be
    // seen.
    options.line = "stdio";
    const Bridged r = Bridge(c.drop, "", options);
    EXPECT_NE(all(r.warnings).find(c.warning), std::string::npos)
        << c.warning << "\n got: " << all(r.warnings);
    // Checked for each case, though it matters for 460800, which must not reach the record.
    EXPECT_LE(r.config.Baud, 115200);
  }
}

TEST(DropBridge, RefusesWhatLeavesNoRunnableNode) {
  struct Case {
    std::string drop;
    std::string description;
    const char* message;
  };
  // Nodes 0 and 226 lie just outside both ends of the range. The last two cases are caused by the
  // description but still have to surface as DropFileError.
  const Case cases[] = {
      {"2\r\n5\r\n38400\r\n", "", "3 lines, not 11"},
      {"hello\r\n", "", "neither DOOR32.SYS"},
      {"", "", "neither DOOR32.SYS"},
      {door_sys({}), "", "name the line with --line"},
      {door32("2", "5", "0"), "", "node 0 is outside 1-225"},
      {door32("2", "5", "226"), "", "node 226"},
      {door32("2", "5"), "[config]\nComPort = 9\n", "only COM1-COM8"},
      {door32("2", "5"), "[config]\nDataPath = \"DATA\"\n", "DataPath"},
  };
  for (const Case& c : cases) {
    try {
      // The result is dropped, since a refusal leaves Bridge() before it looks for any record.
      Bridge(c.drop, c.description);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const DropFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.message << "\n -> " << e.what();
    }
  }
}

TEST(DropBridge, StatusColoursThatHideTheBarAreWarnedAbout) {
  // Setting only StatusBg to 0 is enough for the clash, because StatusFg is already 0 by default.
  // With StatusBg = 1 the colours differ and the warning must be absent.
  EXPECT_NE(all(Bridge(door32("2", "5"), "[config]\nStatusBg = 0\n").warnings)
                .find("StatusFg and StatusBg are both 0"),
            std::string::npos);
  EXPECT_EQ(all(Bridge(door32("2", "5"), "[config]\nStatusBg = 1\n").warnings), "");
}

TEST(DropBridge, TheBoardsNodeNumberWinsWithAWarning) {
  board::BridgeOptions options;
  // Differs from node 4 in the drop file; the chosen number also has to appear in the file names.
  options.node = 5;
  const Bridged r = Bridge(door32("2", "5", "4"), "", options);
  EXPECT_EQ(r.b.node, 5);
  EXPECT_NE(r.b.board.find("C:\\ORVANE\\CONFIG.5"), nullptr);
  EXPECT_NE(all(r.warnings).find("names node 4; node 5 used"), std::string::npos);
}

TEST(BridgeDescription, WarnsAboutRepeatsTextAfterAValueAndUnknownFields) {
  const board::ParsedBoard parsed = board::parse_board(
      "[board]\nOrvane = \"C:\\BBS\" ; home\n[config]\nBaud = 1\nbaud = 2\nStatusBaron = 1\n"
      "[drop]\nStatusBarOn = 1\n",
      board::ParseOptions{.node_templates = true, .unknown_keys_warn = true});
  // The warnings are indexed below and expected in line order: 2, 5 and 6.
  ASSERT_EQ(parsed.warnings.size(), 3u);
  EXPECT_EQ(parsed.warnings[0].line, 2);
  EXPECT_NE(parsed.warnings[0].message.find("text after the closing quote is ignored: ; home"),
            std::string::npos);
  EXPECT_EQ(parsed.warnings[1].line, 5);
  EXPECT_NE(parsed.warnings[1].message.find("set again"), std::string::npos);
  EXPECT_EQ(parsed.warnings[2].line, 6);
  EXPECT_NE(parsed.warnings[2].message.find("no field \"StatusBaron\""), std::string::npos);
  // A repeat does not replace the earlier setting: both stay in the template in text order, with
  // value "2" last.
  ASSERT_EQ(parsed.board.config_template.size(), 2u) << "the unknown line is skipped";
  EXPECT_EQ(parsed.board.config_template[1].value, "2");
}

TEST(BridgeDescription, WriteKeepsUnknownFieldsAndPathlessRecordsAsErrors) {
  // Without options, parse_board is strict: a record without a path and an unknown field are both
  // errors. Even with templates allowed, a second [config] is refused.
  EXPECT_THROW(board::parse_board("[config]\nBaud = 1\n"), board::DescriptionError);
  EXPECT_THROW(board::parse_board("[config C:\\C]\nStatusBaron = 1\n"), board::DescriptionError);
  EXPECT_THROW(board::parse_board("[config]\n[config]\n", board::ParseOptions{.node_templates = true}),
               board::DescriptionError);
  // Repeats are warnings for write too.
  const board::ParsedBoard parsed =
      board::parse_board("[config C:\\C]\nBaud = 1\nBaud = 2\n", board::ParseOptions{});
  EXPECT_EQ(parsed.warnings.size(), 1u);
}

}  // namespace
