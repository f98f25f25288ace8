// Record files shown field by field, as a board description.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace board {

enum class DumpKind { Config, Drop, Node, Users, Stats, Strings };

// "config", "drop", "node", "users", "stats" or "strings".
std::optional<DumpKind> dump_kind_from_name(std::string_view name);

// The file's records as description sections on `dos_path`, every field of
// every record, passwords as one "*" per character. Bytes that the fields do
// not reproduce (reserved bytes, text remnants behind a length, an
// oversized length byte) follow as "@OFF = hex" patches, and a file that
// ends inside a record gets a [file] Size line, so parse_board rebuilds the
// same bytes -- except the password bytes, which are never shown.
std::string dump_records(DumpKind kind, std::span<const std::uint8_t> bytes,
                         std::string_view dos_path);

}  // namespace board
