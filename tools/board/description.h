// The board description: a whole BBS in one readable text.
//
// Sections, each naming the files it adds to (DOS paths, blank-separated;
// every file gets the same content):
//
//   [board]                 Orvane = C:\ORVANE   (the home; kept as written)
//   [config PATH...]        one BbsConfig record      } Field = value lines,
//   [drop PATH...]          one DropRecord            } field names as in the
//   [node PATH...]          one NodeRecord            } records, arrays as
//   [user PATH...]          one UserRecord            } Name[i]; "@OFF = hex"
//   [stats PATH...]         one BbsStatsRecord        } patches record bytes
//   [strings PATH...]       "N = text" for string N, "Records = count"
//                           (default: the highest N); "@OFF = hex" patches
//                           the section's bytes, counted from its start
//   [text PATH...]          "| line" content lines (text after the "|" as it
//                           stands); "Eol = crlf|lf|cr|none" (crlf),
//                           "FinalEol = yes|no" (yes)
//   [raw PATH...]           lines of hex bytes ("1B 5B 32 4A", or "1B5B")
//   [file PATH...]          after everything else, in order: "Size = N"
//                           (cut or fill with 0), "@OFF = hex" (file offset),
//                           "ReadOnly = yes|no"; a file not yet there is
//                           created empty
//   [dir PATH...]           directories to create, also when empty
//   [config] / [drop]       (for the drop-file bridge only) settings of the
//                           node's CONFIG and ORVDOOR records
//
// Content sections append: two [user] sections on one path make a file of
// two records. Values: texts in double quotes (the text between the first
// and the last quote on the line) or bare (blanks around them dropped);
// texts are UTF-8 glyphs of code page 437 (board_text.h). Whole numbers in
// decimal, reals in decimal or "bits:" + 16 hex digits. Lines starting with
// ";" are comments, except content lines, which start with "|".
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"

namespace board {

class DescriptionError : public std::runtime_error {
 public:
  DescriptionError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_ = 0;
};

// A line the parser took, though probably not as meant.
struct DescriptionWarning {
  int line = 0;
  std::string message;
};

struct ParseOptions {
  // [config] and [drop] without a path are allowed: the settings of the
  // node's records that the drop-file bridge builds (Board::*_template).
  bool node_templates = false;
  // A field or setting the section does not know is a warning, and its line
  // is skipped, instead of an error.
  bool unknown_keys_warn = false;
};

struct ParsedBoard {
  Board board;
  // Repeated keys (the last value counts), text after a closing quote,
  // and, with unknown_keys_warn, unknown keys.
  std::vector<DescriptionWarning> warnings;
};

// Throws DescriptionError for anything it cannot take as written.
ParsedBoard parse_board(std::string_view description, const ParseOptions& options);
Board parse_board(std::string_view description);

}  // namespace board
