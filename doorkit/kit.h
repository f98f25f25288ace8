// The one kit state: every record the door kit keeps for the length of the
// door, in one place. Kit code takes a Kit&; a test builds a fresh kit on a
// test Machine in a line.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "comm/comm_port.h"
#include "doorkit/local_ansi.h"
#include "doorkit/records.h"
#include "doorkit/session.h"
#include "platform/machine.h"
#include "platform/dos/text_file.h"
#include "support/short_string.h"

namespace doorkit {

// The copy of the text screen that the local file view and the line-mode
// switch put back. Its size on the simulated heap is that of the record's
// three fields.
struct ScreenSaveBuffer {
  std::array<std::uint8_t, 10000> Cells{};
  std::uint8_t CursorCol = 0;
  std::uint8_t CursorRow = 0;
  std::size_t saved_bytes = 0;  // how much of Cells the save filled
};
inline constexpr std::size_t kScreenSaveBytes = 10000 + 2;

struct Kit {
  explicit Kit(platform::Machine& m) : machine(m), comm(m) {}
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  platform::Machine& machine;

  // Start-up state.
  std::uint8_t DoorNode = 0;
  bool QuickStart = false;
  support::ShortString home;  // the ORVANE directory
  std::int16_t StartX = 1;
  std::int16_t StartY = 1;

  BbsConfig config;
  DropRecord drop;
  DoorBlocks blocks;
  bool blocks_created = false;
  LocalAnsiState ansi;
  std::unique_ptr<platform::TextFile> CaptureFile;  // open while DropRecord.CaptureOn is set
  std::unique_ptr<ScreenSaveBuffer> screen_save;
  SimulatedHeap heap;
  comm::CommPort comm;
  // What the exit guard does on an unplanned end once the door has started:
  // close the port, write the node record.
  std::optional<platform::ExitGuard::CleanupId> port_cleanup;
  std::optional<platform::ExitGuard::CleanupId> node_cleanup;
  // A send the caller held back was given up after kIdleMinutes changes of the
  // clock minute (SendHoldEnds): the next key wait ends with "User timeout".
  bool held_send_idle = false;
  // The sysop's exit is under way: a held send or the closing flush gives up
  // at once rather than keep the sysop waiting for a caller who reads nothing.
  bool sysop_exiting = false;

  SessionState& session() { return *blocks.Session; }
  const SessionState& session() const { return *blocks.Session; }
};

// Creates, in this order and cleared, the root record, the session state and
// the four string blocks, each taken from the simulated heap.
void CreateBlocks(Kit& kit);
// Frees the string blocks, the session state and then the root record (a
// saved screen too, if one is held).
void FreeBlocks(Kit& kit);

}  // namespace doorkit
