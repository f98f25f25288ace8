// PC keyboard scan codes: the codes the BIOS's INT 16h function 00h returns
// with a keystroke (IBM PC/AT technical reference, keyboard scan codes and
// extended codes), US layout. An extended key comes with ASCII 0.
#pragma once

#include <array>
#include <cstdint>

namespace platform::scan {

// clang-format off
inline constexpr std::uint8_t kEsc       = 0x01;
inline constexpr std::uint8_t kBackspace = 0x0E;
inline constexpr std::uint8_t kTab       = 0x0F;  // also Shift-Tab, with ASCII 0
inline constexpr std::uint8_t kEnter     = 0x1C;
inline constexpr std::uint8_t kSpace     = 0x39;
inline constexpr std::uint8_t kF1        = 0x3B;
inline constexpr std::uint8_t kF2        = 0x3C;
inline constexpr std::uint8_t kF3        = 0x3D;
inline constexpr std::uint8_t kF4        = 0x3E;
inline constexpr std::uint8_t kF5        = 0x3F;
inline constexpr std::uint8_t kF6        = 0x40;
inline constexpr std::uint8_t kF7        = 0x41;
inline constexpr std::uint8_t kF8        = 0x42;
inline constexpr std::uint8_t kF9        = 0x43;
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
inline constexpr std::uint8_t kShiftF10  = 0x5D;
inline constexpr std::uint8_t kCtrlF1    = 0x5E;  // Ctrl-F1..F10: 5E..67
inline constexpr std::uint8_t kCtrlF10   = 0x67;
inline constexpr std::uint8_t kAltF1     = 0x68;  // Alt-F1..F10: 68..71
inline constexpr std::uint8_t kAltF10    = 0x71;
inline constexpr std::uint8_t kCtrlLeft  = 0x73;
inline constexpr std::uint8_t kCtrlRight = 0x74;
inline constexpr std::uint8_t kCtrlEnd   = 0x75;
inline constexpr std::uint8_t kCtrlPgDn  = 0x76;
inline constexpr std::uint8_t kCtrlHome  = 0x77;
inline constexpr std::uint8_t kAlt1      = 0x78;  // Alt-1..Alt-9: 78..80, then Alt-0
inline constexpr std::uint8_t kAlt9      = 0x80;
inline constexpr std::uint8_t kAlt0      = 0x81;
inline constexpr std::uint8_t kCtrlPgUp  = 0x84;

// The key of each printable ASCII character, from 20h: the same key for both
// of its characters ("1" and "!") and, for a letter, for Alt and Ctrl with it.
inline constexpr std::array<std::uint8_t, 95> kOfPrintable = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0123456789:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @ABCDEFGHIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // PQRSTUVWXYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `abcdefghijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // pqrstuvwxyz{|}~
};
// clang-format on

// Scan code of the key that types the printable ASCII character `c`; 0 for any other.
constexpr std::uint8_t of_char(char c) {
  if (c < 0x20 || c > 0x7E) return 0;
  return kOfPrintable[static_cast<std::size_t>(c - 0x20)];
}

// Ctrl-2 (Ctrl-@) types 00h, so it comes as an extended key.
inline constexpr std::uint8_t kCtrl2 = of_char('2');

// Scan code of the letter key 'A'..'Z' (the same for Alt-letter and Ctrl-letter).
constexpr std::uint8_t letter(char upper) {
  return upper >= 'A' && upper <= 'Z' ? of_char(upper) : 0;
}

}  // namespace platform::scan
