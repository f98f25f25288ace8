// PC keyboard scan codes (IBM PC/AT technical reference, BIOS INT 16h
// extended codes) and the key names that DOORKIT_KEYS lines use.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/pc/screen_view.h"

namespace platform::scan {

// clang-format off
inline constexpr std::uint8_t kEsc       = 0x01;
inline constexpr std::uint8_t kCtrl2     = 0x03;  // Ctrl-2 (Ctrl-@) types 00h: an extended key
inline constexpr std::uint8_t kBackspace = 0x0E;
inline constexpr std::uint8_t kTab       = 0x0F;
inline constexpr std::uint8_t kEnter     = 0x1C;
inline constexpr std::uint8_t kSpace     = 0x39;
inline constexpr std::uint8_t kF1        = 0x3B;  // F1..F10: 3B..44
inline constexpr std::uint8_t kF10       = 0x44;
inline constexpr std::uint8_t kHome      = 0x47;
inline constexpr std::uint8_t kUp        = 0x48;
inline constexpr std::uint8_t kPgUp      = 0x49;
inline constexpr std::uint8_t kLeft      = 0x4B;
inline constexpr std::uint8_t kRight     = 0x4D;
inline constexpr std::uint8_t kEnd       = 0x4F;
inline constexpr std::uint8_t kDown      = 0x50;
inline constexpr std::uint8_t kPgDn      = 0x51;
inline constexpr std::uint8_t kIns       = 0x52;
inline constexpr std::uint8_t kDel       = 0x53;
inline constexpr std::uint8_t kShiftF1   = 0x54;  // Shift-F1..F10: 54..5D
inline constexpr std::uint8_t kCtrlF1    = 0x5E;  // Ctrl-F1..F10: 5E..67
inline constexpr std::uint8_t kAltF1     = 0x68;  // Alt-F1..F10: 68..71
inline constexpr std::uint8_t kAlt1      = 0x78;  // Alt-1..Alt-9: 78..80, Alt-0: 81
inline constexpr std::uint8_t kAlt0      = 0x81;
// clang-format on

// Scan code of the letter key 'A'..'Z' (the same for Alt-letter and Ctrl-letter).
std::uint8_t letter(char upper);

}  // namespace platform::scan

namespace platform {

// The keystrokes a DOORKIT_KEYS key name stands for ("F1", "alt-x", "Enter",
// a single character, ...); nullopt for an unknown name. The character 00h is
// the key that types it (Ctrl-2), as the terminal's key decoder makes it. `text:` lines and
// `sleep:` are handled by the key script reader, not here.
std::optional<Keystroke> key_from_name(std::string_view name);

}  // namespace platform
