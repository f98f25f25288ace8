/*
 * Works the PC's border, video output and keyboard locks. The screen functions go through
 * VideoCall to INT 10h, the lock functions through SetLock to the keyboard flags in the BIOS data
 * area; no state is kept here.
 */
#include "doorkit/console_services.h"

#include "doorkit/kit.h"
#include "platform/pc/bios_data_area.h"
#include "platform/pc/video_bios.h"

namespace doorkit {
namespace {

// INT 10h with AH, AL and BX loaded as the BIOS call wants them.
void VideoCall(Kit& kit, std::uint8_t ah, std::uint8_t al, std::uint16_t bx) {
  platform::VideoRegisters regs;
  regs.ax = static_cast<std::uint16_t>(ah << 8 | al);
  regs.bx = bx;
  kit.machine.video_bios().int10(regs);
}

void SetLock(Kit& kit, std::uint8_t bit, bool on) {
  kit.machine.bios_data().set_bits(platform::BiosDataArea::kKeyboardFlags, bit, on);
}

}  // namespace

void SetBorder(Kit& kit, std::uint8_t colour) {
  // The BIOS takes the border colour in BH, hence the shift: colour 4 gives BX 0400h.
  VideoCall(kit, platform::int10::kPalette, platform::int10::kPaletteBorder,
            static_cast<std::uint16_t>(colour << 8));
}

void SetCapsLock(Kit& kit, bool on) {
  SetLock(kit, platform::kbd_flags::kCapsLock, on);
}
void SetNumLock(Kit& kit, bool on) {
  SetLock(kit, platform::kbd_flags::kNumLock, on);
}
void SetScrollLock(Kit& kit, bool on) {
  SetLock(kit, platform::kbd_flags::kScrollLock, on);
}

void ScreenOff(Kit& kit) {
  // AL works the other way round from what one might expect: 1 switches the output off, 0 in
  // ScreenOn switches it on.
  VideoCall(kit, platform::int10::kAlternateSelect, 1, platform::int10::kVideoOutput);
}

void ScreenOn(Kit& kit) {
  VideoCall(kit, platform::int10::kAlternateSelect, 0, platform::int10::kVideoOutput);
}

}  // namespace doorkit
