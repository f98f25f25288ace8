// Velorank: shows the caller the board's top uploaders.
#include "platform/door_clock.h"

int main() {
  // The platform comes up here; the door itself follows in later steps.
  platform::HostClock clock;
  (void)clock;
  return 0;
}
