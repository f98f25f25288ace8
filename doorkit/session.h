// The kit's in-memory records: the session state, the event records and the
// root record that holds the blocks. They live on a simulated DOS heap so the
// status bar's free-memory figure is the same on every run.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/short_string.h"

namespace doorkit {

struct EventRecord {
  support::Text<5> Time;
  std::uint8_t Flags = 0;
  support::Text<30> Arg;
};

// Field order and widths as the BBS's door kits lay the record out; the
// widths also give its size on the simulated heap.
struct SessionState {
  std::uint8_t Node = 0;
  std::uint8_t PauseOn = 0;
  std::uint8_t LineCount = 0;
  std::uint8_t ScreenRows = 0;
  std::uint8_t TimeWarned = 0;
  std::int32_t SecondsLeft = 0;
  EventRecord NextEvent;
  EventRecord LastEvent;
  std::uint8_t StatusPage = 0;
  std::uint8_t KeySource = 0;  // 1 local keyboard, 2 caller
  std::uint16_t WatchMinute = 0;
  support::ShortString ResumeText;
  std::uint8_t ForcedLogoff = 0;
  std::uint8_t StopOutput = 0;
  std::uint8_t CarrierWatch = 0;
  std::uint8_t TimeWatch = 0;
  support::Text<8> LastLocalKeyTime;
  std::uint8_t ScreenBlanked = 0;
  std::uint32_t SxDoorTime = 0;
  std::uint8_t FlagG = 0;
  std::uint8_t PageCycle = 0;
};

inline constexpr std::size_t kEventRecordBytes = 6 + 1 + 31;
inline constexpr std::size_t kSessionStateBytes =
    5 + 4 + 2 * kEventRecordBytes + 1 + 1 + 2 + 256 + 4 + 9 + 1 + 4 + 1 + 1;

// One block of the string table: 256-byte entries holding a text each.
using StringBlock = std::vector<support::ShortString>;
inline constexpr std::array<std::size_t, 4> kStringBlockEntries = {50, 49, 51, 50};
inline constexpr std::array<int, 4> kStringBlockFirst = {1, 51, 100, 151};

// The root record: four far pointers, the string blocks, and the session.
struct DoorBlocks {
  std::vector<support::ShortString> MciTexts;  // nothing in this door adds entries
  std::array<std::unique_ptr<StringBlock>, 4> StringBlocks;
  void* ChatFlagTarget = nullptr;  // never set by this door
  std::unique_ptr<SessionState> Session;
};
inline constexpr std::size_t kDoorBlocksBytes = 4 + 4 * 4 + 4 + 4;

// The DOS heap the kit once ran in, simulated: a fixed arena from which the
// blocks the kit holds are taken, rounded up to the 8-byte granules of the
// runtime's allocator. Only the free figure is observable.
class SimulatedHeap {
 public:
  static constexpr std::size_t kArenaBytes = 384 * 1024;
  void take(std::size_t bytes) { used_ += round(bytes); }
  void give(std::size_t bytes) { used_ -= std::min(used_, round(bytes)); }
  std::size_t free_bytes() const { return kArenaBytes - std::min(used_, kArenaBytes); }

 private:
  static std::size_t round(std::size_t b) { return (b + 7) / 8 * 8; }
  std::size_t used_ = 0;
};

}  // namespace doorkit
