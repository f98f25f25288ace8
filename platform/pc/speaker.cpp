/*
 * Records speaker changes with their door time, dropping the oldest beyond 4096 events.
 */
#include "platform/pc/speaker.h"

namespace platform {

void Speaker::Sound(std::uint16_t hz) {
  hz_ = hz;
  record(SpeakerAction::kSound, hz);
}

void Speaker::NoSound() {
  hz_ = 0;
  record(SpeakerAction::kNoSound, 0);
}

// Leaves hz_ alone, so sounding() still tells of the tone set before.
void Speaker::beep() { record(SpeakerAction::kBeep, kBeepHz); }

void Speaker::record(SpeakerAction action, std::uint16_t hz) {
  if (events_.size() == kMaxEvents) events_.pop_front();
  events_.push_back({clock_.now_ms(), action, hz});
}

}  // namespace platform
