// The node's activity log, LOG<node>.TXT in LogPath: one line per chat start
// and end, "HH:MM:SS  text".
#pragma once

#include "support/short_string.h"

namespace doorkit {

struct Kit;

// clang-format off
inline constexpr char kLogLineChatStarted[]  = "Sysop started linechat.";
inline constexpr char kLogLineChatEnded[]    = "Sysop ended linechat.";
inline constexpr char kLogSplitChatStarted[] = "Sysop started splitchat.";
inline constexpr char kLogSplitChatEnded[]   = "Sysop ended splitchat.";
// clang-format on

// Appends the clock's time, two blanks and `text` as one CR LF line; the
// file is created when missing and open only while the line is written.
// Nothing is logged in a local-only session, and a line that cannot be
// written is lost without a word: the log must never stop the door.
void WriteLog(Kit& kit, const support::ShortString& text);

}  // namespace doorkit
