#include "doorkit/shutdown.h"

#include <string>

#include "comm/comm_port.h"
#include "doorkit/kit.h"
#include "doorkit/node_status.h"
#include "doorkit/startup.h"
#include "platform/core/program_exit.h"

namespace doorkit {

namespace {

constexpr int kRuleWidth = 76;
constexpr char kRuleChar = '\xC4';
constexpr char kModemCommandEnd[] = "\r\r";

// The shutdown always completes: a file that cannot be written or closed
// here is given up on.
template <class Step>
void Ignoring(Step step) {
  try {
    step();
  } catch (const platform::RuntimeError&) {
  }
}

}  // namespace

void DoorShutdown(Kit& kit, std::uint8_t code, const support::ShortString& reason, bool hangUp) {
  const int exit_code = code;
  Ignoring([&kit] { NodeStatus(kit, kNodeDoorClosing, {}); });

  // The sysop's exit leaves the caller on the line and counts as no error.
  std::uint8_t error_code = code;
  if (kit.config.Baud != 0) {
    if (hangUp) {
      comm::ComSendString(kit.comm,
                          std::string(kit.config.ModemHangupString.view()) + kModemCommandEnd);
      comm::ComHangup(kit.comm);
    } else {
      error_code = 0;
    }
  }

  platform::CrtConsole& console = kit.machine.console();
  console.TextMode(platform::VideoMode::kCO80);
  console.WriteLn(kShutdownBanner);
  console.WriteLn(std::string(kRuleWidth, kRuleChar));
  console.WriteLn(kClosingComport);

  comm::ComPurgeInput(kit.comm);
  comm::ComClose(kit.comm);

  if (kit.drop.CaptureOn != 0 && kit.CaptureFile && kit.CaptureFile->is_open()) {
    Ignoring([&kit] { (void)kit.CaptureFile->Close(); });
  }
  FreeBlocks(kit);

  if (!reason.empty()) console.WriteLn("\xFE " + std::string(reason.view()));
  if (error_code != 0) console.WriteLn(kClosedWithError + std::to_string(error_code));

  // Port and node are given back: the start-up's exit cleanups have nothing left to do.
  ReleaseExitCleanups(kit);
  throw platform::ProgramExit{exit_code};
}

}  // namespace doorkit
