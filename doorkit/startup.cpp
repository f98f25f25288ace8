#include "doorkit/startup.h"

#include <memory>
#include <string>

#include "comm/comm_port.h"
#include "doorkit/kit.h"
#include "doorkit/node_status.h"
#include "doorkit/status_bar.h"
#include "doorkit/string_table.h"
#include "doorkit/watchdog.h"
#include "platform/core/program_exit.h"
#include "platform/dos/io_error.h"
#include "platform/dos/record_file.h"
#include "platform/pc/screen_view.h"
#include "support/text.h"

namespace doorkit {
namespace {

using support::IntToText;
using support::ShortString;

constexpr std::uint8_t kRuleChar = 0xC4;
constexpr int kRuleWidth = 76;

// Nothing goes to the caller and nothing is logged: the port is not open yet.
// `missing`: the file the notice says is not there, whose host side is
// named on standard error.
[[noreturn]] void ErrorScreen(Kit& kit, const ShortString& notice, const ShortString& missing = {}) {
  platform::CrtConsole& c = kit.machine.console();
  c.ClrScr();
  c.WriteLn(kKitBanner);
  c.WriteLn(std::string(kRuleWidth, static_cast<char>(kRuleChar)));
  c.WriteLn(notice);
  if (!missing.empty()) kit.machine.dos().explain_not_found(missing.view());
  throw platform::ProgramExit{kStartupErrorExit};
}

// The first record of a file opened by record, in the file mode in force (so
// a file that may only be read does not open). False when it did not open;
// a file shorter than one record ends the program.
template <class Record>
bool ReadFirstRecord(Kit& kit, const ShortString& name, Record& out) {
  platform::RecordFile file(kit.machine.dos());
  if (file.Reset(name, RecordLayout<Record>::kSize) != 0) return false;
  RecordBytes<Record> bytes{};
  platform::raise_on_error(file.Read(bytes), "reading ", name.view());
  file.Close();
  out = decode<Record>(bytes);
  return true;
}

bool is_clock_text(const ShortString& t) {
  if (t.size() != 8 || t[2] != ':' || t[5] != ':') return false;
  for (std::size_t i : {0, 1, 3, 4, 6, 7}) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  const auto field = [&t](std::size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
  return field(0) <= 23 && field(3) <= 59 && field(6) <= 59;
}

void SetSessionStartValues(Kit& kit) {
  SessionState& s = kit.session();
  s.Node = kit.drop.NodeNumber;
  s.NextEvent.Time = "00:00";
  s.NextEvent.Flags = 1;
  s.LastEvent.Time = "xx:xx";
  s.ScreenRows = kit.config.Lines25 != 0 ? 25 : 50;
  s.LineCount = 1;
  s.PauseOn = 0;
  s.StatusPage = 1;
  s.CarrierWatch = 1;
  s.TimeWatch = 1;
  s.LastLocalKeyTime = support::ClockHHMMSS(kit.machine.clock());
  s.SecondsLeft = kit.drop.TimeLeft;
  if (kit.config.Baud == 0) kit.drop.LocalOnly = 1;
  // The allowance is counted down from this clock text; one that is no clock
  // time would stop the count (or end the call at once), so the count starts now.
  if (!is_clock_text(kit.drop.TimeCountedFrom))
    kit.drop.TimeCountedFrom = support::ClockHHMMSS(kit.machine.clock());
}

void OpenComm(Kit& kit) {
  const BbsConfig& c = kit.config;
  comm::ComSettings s;
  s.CommDriver = c.CommDriver;
  s.ComPort = c.ComPort;
  s.Baud = c.Baud;
  s.ComIrqOverride = c.ComIrqOverride;
  s.ComVectorText = c.ComVectorText;
  s.ComBaseText = c.ComBaseText;
  s.ComParity = c.ComParity;
  s.ComDataBits = c.ComDataBits;
  s.ComStopBits = c.ComStopBits;
  kit.comm.configure(s);
  kit.comm.set_hold_check(
      [&kit](std::int64_t held_since_ms) { return SendHoldEnds(kit, held_since_ms); });
  comm::ComFossilCheck(kit.comm);
  comm::ComOpen(kit.comm);
}

}  // namespace

bool FileExists(Kit& kit, std::string_view name) {
  return kit.machine.dos().FileExists(name);
}

void LoadConfig(Kit& kit) {
  const ShortString name = kit.home + "\\CONFIG." + IntToText(kit.DoorNode, 0);
  if (!ReadFirstRecord(kit, name, kit.config)) kit.config = BbsConfig{};
}

void LoadDropRecord(Kit& kit) {
  const ShortString node = IntToText(kit.DoorNode, 0);
  if (!ReadFirstRecord(kit, kit.config.DataPath + "\\ORVDOOR." + node, kit.drop))
    kit.drop = DropRecord{};
  if (kit.config.UseSxDoor == 0) return;
  const ShortString sx_name = kit.config.DataPath + "\\SXDOOR." + node;
  const std::uint32_t seen = kit.blocks.Session ? kit.session().SxDoorTime : 0;
  platform::DirEntry found;
  if (kit.machine.dos().FindFirst(sx_name, platform::attr::kArchive, found) == 0 &&
      found.time != seen)
    ReadFirstRecord(kit, sx_name, kit.drop);
}

void DoorStartup(Kit& kit) {
  platform::Machine& m = kit.machine;
  ReleaseExitCleanups(kit);

  kit.ansi = LocalAnsiState{};

  const ShortString home = m.env().GetEnv("ORVANE");
  if (home.empty()) ErrorScreen(kit, kNoHomeNotice);
  kit.home = home;

  const ShortString param1 = m.args().ParamStr(1);
  const auto node = static_cast<std::uint8_t>(support::TextToInt(param1));
  if (param1.empty() || node < 1 || node > kLastNode) ErrorScreen(kit, kBadNodeNotice);

  // The CONFIG file is looked for as the parameter was typed, read by its number.
  if (!FileExists(kit, home + "\\CONFIG." + param1)) {
    const ShortString config = support::TrimTrailingBackslash(home) + "\\CONFIG." + param1;
    ErrorScreen(kit, "\xFE " + config + " does not exist!", config);
  }

  kit.DoorNode = node;
  kit.QuickStart = support::UpperCaseStr(m.args().ParamStr(2)) == "QUICK";

  CreateBlocks(kit);

  LoadConfig(kit);
  LoadDropRecord(kit);
  if (!kit.QuickStart) LoadStringTable(kit);

  SetSessionStartValues(kit);
  kit.node_cleanup = m.exit_guard().add_cleanup([&kit](const platform::ExitInfo& exit) {
    if (exit.way == platform::ExitWay::kSignal) NodeStatus(kit, kNodeDoorClosing, {});
  });

  OpenComm(kit);
  // DoorClose and DoorShutdown close the port themselves; any other end must too.
  kit.port_cleanup = m.exit_guard().add_cleanup([&kit](const platform::ExitInfo& exit) {
    if (exit.way != platform::ExitWay::kNormal) comm::ComClose(kit.comm);
  });

  if (kit.drop.CaptureOn != 0) OpenCaptureFile(kit);

  platform::CrtConsole& c = m.console();
  kit.StartX = static_cast<std::int16_t>(c.WhereX());
  kit.StartY = static_cast<std::int16_t>(c.WhereY());

  DrawStatusBar(kit);

  // A 50-line setting on a screen that has only 25 rows.
  SessionState& s = kit.session();
  if (c.window().y2 < s.ScreenRows - 1) {
    s.ScreenRows = 25;
    kit.config.Lines25 = 1;
    kit.config.Lines50 = 0;
  }

  c.Window(1, 3, platform::ScreenView::kColumns, s.ScreenRows - 2);
  c.GotoXY(kit.StartX, kit.StartY - 2);
}

void DoorClose(Kit& kit) {
  FreeBlocks(kit);
  if (kit.drop.CaptureOn != 0 && kit.CaptureFile && kit.CaptureFile->is_open()) {
    const std::string name = kit.CaptureFile->name();
    platform::raise_on_error(kit.CaptureFile->Close(), "closing ", name);
  }
  comm::ComClose(kit.comm);
  ReleaseExitCleanups(kit);
}

void OpenCaptureFile(Kit& kit) {
  platform::DosFileSystem& dos = kit.machine.dos();
  dos.set_file_mode(platform::kFileModeShareDenyNone);
  const ShortString name = kit.config.LogPath + "\\ORVCAP." + IntToText(kit.drop.NodeNumber, 0);
  kit.CaptureFile = std::make_unique<platform::TextFile>(dos);
  if (FileExists(kit, name)) {
    platform::raise_on_error(kit.CaptureFile->Append(name), "appending to ", name.view());
  } else {
    platform::raise_on_error(kit.CaptureFile->Rewrite(name), "creating ", name.view());
  }
}

void ReleaseExitCleanups(Kit& kit) {
  platform::ExitGuard& guard = kit.machine.exit_guard();
  if (kit.port_cleanup) guard.remove_cleanup(*kit.port_cleanup);
  if (kit.node_cleanup) guard.remove_cleanup(*kit.node_cleanup);
  kit.port_cleanup.reset();
  kit.node_cleanup.reset();
}

}  // namespace doorkit
