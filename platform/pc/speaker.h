// The PC speaker. The host has none to drive, so every change is recorded
// with the door clock's time; tests and front-ends read the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/core/door_clock.h"

namespace platform {

enum class SpeakerAction : std::uint8_t {
  kSound,    // tone on at `hz`
  kNoSound,  // silence
  kBeep,     // the console's short beep for BEL
};

struct SpeakerEvent {
  std::int64_t door_ms = 0;
  SpeakerAction action = SpeakerAction::kNoSound;
  std::uint16_t hz = 0;
  friend bool operator==(const SpeakerEvent&, const SpeakerEvent&) = default;
};

class Speaker {
 public:
  // A ring alert sounds on every polling pass; keep only the recent past.
  static constexpr std::size_t kMaxEvents = 4096;
  static constexpr std::uint16_t kBeepHz = 800;

  explicit Speaker(const DoorClock& clock) : clock_(clock) {}

  void Sound(std::uint16_t hz);
  void NoSound();
  void beep();

  bool sounding() const { return hz_ != 0; }
  std::uint16_t hz() const { return hz_; }
  const std::deque<SpeakerEvent>& events() const { return events_; }

 private:
  void record(SpeakerAction action, std::uint16_t hz);

  const DoorClock& clock_;
  std::uint16_t hz_ = 0;
  std::deque<SpeakerEvent> events_;
};

}  // namespace platform
