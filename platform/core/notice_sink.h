// Where the platform's one-line messages go: standard error by default, a
// test's recorder otherwise.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Receives one line without its line end.
using NoticeSink = std::function<void(std::string_view line)>;

// Writes each line to standard error, whole, with a line feed.
NoticeSink stderr_lines();

}  // namespace platform
