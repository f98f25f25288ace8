// The PC services: border, lock bits, video output.
#include "doorkit/console_services.h"

#include <gtest/gtest.h>

#include "common/kit_fixture.h"
#include "platform/pc/bios_data_area.h"

namespace {

using platform::BiosDataArea;
namespace kbd = platform::kbd_flags;

// The border takes the whole byte, as 0xFF read back unchanged shows. Video output is switched off
// first, so that the check after ScreenOn sees a real change.
TEST(ConsoleServices, BorderAndVideoOutputThroughTheVideoBios) {
  kit_test::KitFixture f;
  doorkit::SetBorder(f.kit, 4);
  EXPECT_EQ(f.machine().screen().border(), 4);
  doorkit::SetBorder(f.kit, 0xFF);
  EXPECT_EQ(f.machine().screen().border(), 0xFF);
  doorkit::ScreenOff(f.kit);
  EXPECT_FALSE(f.machine().screen().video_on());
  doorkit::ScreenOn(f.kit);
  EXPECT_TRUE(f.machine().screen().video_on());
}

// The lock functions share one signature, so a table of function and bit covers them.
TEST(ConsoleServices, EachLockChangesOnlyItsOwnBit) {
  struct Case {
    void (*set)(doorkit::Kit&, bool);
    std::uint8_t bit;
  };
  const Case cases[] = {{doorkit::SetCapsLock, kbd::kCapsLock},
                        {doorkit::SetNumLock, kbd::kNumLock},
                        {doorkit::SetScrollLock, kbd::kScrollLock}};
  for (const Case& c : cases) {
    // Starting from clear, full and mixed bytes shows both directions of a change. For 0x5A the
    // Num Lock bit, 0x20, is clear: switching off leaves 0x5A, switching on gives 0x7A.
    for (const std::uint8_t before : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x5A}}) {
      kit_test::KitFixture f;
      BiosDataArea& bda = f.machine().bios_data();
      bda.write(BiosDataArea::kKeyboardFlags, before);
      bda.write(BiosDataArea::kKeyboardFlags2, 0xA5);
      c.set(f.kit, false);
      EXPECT_EQ(bda.read(BiosDataArea::kKeyboardFlags), before & ~c.bit) << int(c.bit);
      c.set(f.kit, true);
      // The byte was changed by the call before, yet the expected value can still be built from
      // before, because only the lock's own bit may differ.
      EXPECT_EQ(bda.read(BiosDataArea::kKeyboardFlags), before | c.bit) << int(c.bit);
      EXPECT_EQ(bda.read(BiosDataArea::kKeyboardFlags2), 0xA5) << "the second flag byte stays";
    }
  }
}

}  // namespace
