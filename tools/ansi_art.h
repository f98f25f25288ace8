// A made-up ANSI-art stream of a given size, the same every time: pages that
// start with a clear, rows of 79 columns of box characters, shades and text
// in changing colours (bold, blink, reverse), cursor moves, saves and
// restores, CR LF line ends. Code page 437; no "@" (nothing for the code
// expansion to find), so every byte is the local terminal's work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/screen_view.h"

namespace tools {

inline std::string ansi_art_stream(std::size_t bytes) {
  // A fixed linear congruential generator: the same stream on every host.
  std::uint32_t seed = 0x5EED1234u;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  // clang-format off
  static constexpr std::string_view kSgr[] = {
      "\x1b[0;36m",    "\x1b[1;33;44m", "\x1b[0;1;37;41m", "\x1b[32m",
      "\x1b[1;35m",    "\x1b[0;34;47m", "\x1b[5;31;40m",   "\x1b[7m",
      "\x1b[0m",       "\x1b[1;30;46m", "\x1b[33m",        "\x1b[m",
  };
  static constexpr std::string_view kMoves[] = {
      "\x1b[3C", "\x1b[2D", "\x1b[A", "\x1b[B", "\x1b[s", "\x1b[u", "\x1b[K",
  };
  static constexpr char kBoxes[] = {
      '\xC4', '\xCD', '\xB3', '\xBA', '\xDA', '\xBF', '\xC0', '\xD9', '\xC9', '\xBB',
      '\xC8', '\xBC', '\xB0', '\xB1', '\xB2', '\xDB', '\xDC', '\xDF', '\xFE', '\xF9',
  };
  static constexpr std::string_view kWords[] = {
      "Velorank", "uploads", "the", "board", "calls", "files", "ORVANE", "door",
      "sysop", "BBS", "online", "top", "night", "modem", "38400", "ANSI",
  };
  // clang-format on
  // One column short of the screen, as ANSI art is drawn: a glyph in the
  // last column would wrap before the line end and leave a blank row.
  constexpr int kColumns = platform::ScreenView::kColumns - 1;
  std::string out;
  out.reserve(bytes + 128);
  while (out.size() < bytes) {
    out += "\x1b[2J";
    for (int row = 0; row < 22 && out.size() < bytes; ++row) {
      if (next(6) == 0) {
        out += "\x1b[" + std::to_string(3 + next(20)) + ";" + std::to_string(1 + next(40)) + "H";
      }
      int col = 0;
      while (col < kColumns) {
        out += kSgr[next(std::size(kSgr))];
        const int kind = static_cast<int>(next(8));
        int run = 1 + static_cast<int>(next(12));
        if (col + run > kColumns) run = kColumns - col;
        if (kind < 4) {
          const char box = kBoxes[next(std::size(kBoxes))];
          out.append(static_cast<std::size_t>(run), box);
          col += run;
        } else if (kind < 7) {
          std::string_view w = kWords[next(std::size(kWords))];
          if (static_cast<int>(w.size()) + 1 > kColumns - col)
            w = w.substr(0, static_cast<std::size_t>(kColumns - col - 1));
          out += w;
          out += ' ';
          col += static_cast<int>(w.size()) + 1;
        } else {
          out += kMoves[next(std::size(kMoves))];
        }
      }
      out += "\r\n";
    }
  }
  out.resize(bytes);
  return out;
}

}  // namespace tools
