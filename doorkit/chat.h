// What the line chat and the split-screen chat share: who typed a character
// and in which colour it goes out, the reading of one pass (the sysop's key,
// then one byte of the caller's), the start and end book-keeping (log, node
// status, paging) and the caller's chat statistics.
#pragma once

#include <cstdint>
#include <optional>

#include "support/short_string.h"

namespace doorkit {

struct Kit;

enum class ChatTypist : std::uint8_t { kSysop, kCaller };

// The first word of string-table entry 10 (the sysop's) or 11 (the
// caller's). It goes before every typed character, so it normally holds a
// colour code.
support::ShortString ChatColourPrefix(const Kit& kit, ChatTypist typist);

// A key that types in a chat: a printable character (32 and above), CR or BS.
bool ChatKeyTypes(char ch);

struct ChatKey {
  char ch = 0;
  ChatTypist typist = ChatTypist::kSysop;
};

// What one pass of a chat took.
struct ChatPass {
  std::optional<ChatKey> key;  // the character to handle, when one types
  bool sysop_ended = false;    // the sysop's ESC: the chat ends after this pass
};

// The keys of one chat, a pass at a time. Each pass runs the watchdog
// (WatchSession: carrier, events, blanker, ring), then takes the sysop's key
// (one kept from the pass before, else the one the watchdog reports), then,
// unless the sysop's key was a kept one, one byte the caller has sent. The
// caller's byte takes its pass; a typing key of the sysop's that came with
// it is kept for the next pass rather than lost. Keeping them apart this way
// also means a caller's byte is never read as the sysop's key.
class ChatKeys {
 public:
  // Reads the local key the watchdog reported, with its sysop actions; ESC
  // when the sysop ends the chat, 0 after a key that only acted.
  using LocalReader = char (*)(Kit&);
  explicit ChatKeys(LocalReader read_local) : read_local_(read_local) {}

  // One pass. When nothing came, it checks the time left (as GetKey does on
  // every pass) and then blocks in the platform's wait until input arrives
  // or the clock's next second, so an idle chat costs no CPU.
  ChatPass next(Kit& kit);

 private:
  LocalReader read_local_;
  std::optional<char> kept_;
};

// The start of a chat: `log_text` to the activity log, the node record at
// status 17 (in chat). The start time as HH:MM:SS, for FinishChat.
support::ShortString StartChat(Kit& kit, const support::ShortString& log_text);

// The caller's language text directory for the chat screens; a language
// number outside 1..5 becomes 1 first.
support::ShortString ChatLanguageDir(Kit& kit);

// The end of a chat: paging on again, the chat's length in whole clock
// minutes from `started` added to ChatSeconds (and to LongestChat when it is
// the longest yet), `log_text` to the activity log.
void FinishChat(Kit& kit, const support::ShortString& started,
                const support::ShortString& log_text);

}  // namespace doorkit
