// The drop-file bridge: a board that writes only a standard drop file
// (DOOR32.SYS or DOOR.SYS) gets the node's CONFIG.<node> and ORVDOOR.<node>
// from it and a short board description, and the line setting that puts
// the caller behind the node's port.
//
// Each record is built in three steps: the defaults below, then what the
// drop file says about this call, then the description's [config] and [drop]
// settings, which win. A local call (DOOR32.SYS comm type 0, DOOR.SYS COM0:)
// always ends with Baud 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/board.h"

namespace board {

enum class DropFileKind { kDoor32, kDoorSys };

// What a standard drop file tells about the call; only what the records use.
struct DropFile {
  DropFileKind kind = DropFileKind::kDoor32;
  bool local = true;
  std::optional<int> handle;  // DOOR32.SYS: the inherited descriptor of the line
  int com_port = 0;           // DOOR.SYS: COMn
  std::int64_t baud = 0;
  int data_bits = 8;
  int node = 0;
  std::string real_name;  // code page 437, as all texts here
  std::string handle_name;
  std::string location;
  std::string phone;
  std::string password;
  std::string sysop_name;
  int security = 0;
  std::int64_t seconds_left = 0;
  bool ansi = true;
  int page_length = 0;
  std::int64_t calls = 0;
  std::int64_t uploads = 0;
  std::int64_t downloads = 0;
  std::int64_t upload_kb = 0;
  std::int64_t download_kb = 0;
  std::int64_t messages_left = 0;
};

class DropFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The kind from the first line: "COMn:" is DOOR.SYS, a comm type 0-2
// DOOR32.SYS. Lines end in CR LF or LF; lines past the standard ones are
// accepted. A value the records cannot take gets a warning and its default;
// text after a number is a warning too. Throws DropFileError for a file that
// is neither kind or too short.
DropFile parse_drop_file(std::string_view text, std::vector<std::string>& warnings);

struct BridgeOptions {
  std::optional<int> node;         // the door's node number, when the BBS gives it apart
  std::optional<std::string> line;  // the host line (stdio, tcp:..., /dev/...): overrides fd:N
};

struct BridgedBoard {
  Board board;  // the description's files plus CONFIG.<node> and ORVDOOR.<node>
  int node = 0;
  // DOORKIT_COM<n> and its value; nullopt on a local call.
  std::optional<std::pair<std::string, std::string>> line_setting;
};

// Throws DropFileError for what leaves no runnable node (no node number in
// 1-225, a remote call without a line, a port outside COM1-COM8).
BridgedBoard bridge_drop_file(Board description, const DropFile& drop,
                              const BridgeOptions& options, std::vector<std::string>& warnings);

}  // namespace board
