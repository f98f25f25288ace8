/*
 * Merges the sysop's keyboard and the caller's line into one stream of typed characters and keeps
 * the books around a chat. StartChat returns the start time that the chat must hand back to
 * FinishChat; in between, ChatKeys::next is called until a pass reports sysop_ended. The state
 * carried between passes is kept_, one sysop character that a caller's byte has displaced.
 */
#include "doorkit/chat.h"

#include <utility>

#include "comm/comm_port.h"
#include "doorkit/activity_log.h"
#include "doorkit/file_display.h"
#include "doorkit/key_input.h"
#include "doorkit/kit.h"
#include "doorkit/node_status.h"
#include "doorkit/string_table.h"
#include "doorkit/watchdog.h"
#include "support/ascii.h"
#include "support/text.h"

namespace doorkit {
namespace {

using support::ascii::kBs;
using support::ascii::kCr;
using support::ascii::kEsc;

// clang-format off
constexpr std::int16_t  kSysopColourString  = 10;
constexpr std::int16_t  kCallerColourString = 11;
// clang-format on

// The caller's byte can be taken now: GetKey then returns it at once.
bool caller_byte_waiting(Kit& kit) {
  return kit.drop.LocalOnly == 0 && comm::ComCharReady(kit.comm) && comm::ComCarrier(kit.comm);
}

// Wraps as the 32-bit fields did; computed unsigned, so never undefined.
std::int32_t plus(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

support::ShortString ChatColourPrefix(const Kit& kit, ChatTypist typist) {
  const std::int16_t entry =
      typist == ChatTypist::kSysop ? kSysopColourString : kCallerColourString;
  return support::ExtractWord(GetStr(kit, entry), 1);
}

// Without the cast a signed char would make codes 128 to 255 negative, and they would not type.
bool ChatKeyTypes(char ch) {
  return static_cast<unsigned char>(ch) >= 32 || ch == kCr || ch == kBs;
}

ChatPass ChatKeys::next(Kit& kit) {
  ChatPass pass;
  const bool local_waiting = WatchSession(kit);
  const bool was_kept = kept_.has_value();
  // A kept key goes first and read_local_ is then not called, so a newer key waits its turn and
  // the typing order holds.
  std::optional<char> local = std::exchange(kept_, std::nullopt);
  if (!local && local_waiting) local = read_local_(kit);
  if (local) {
    if (*local == kEsc) {
      pass.sysop_ended = true;
    } else if (ChatKeyTypes(*local)) {
      pass.key = ChatKey{*local, ChatTypist::kSysop};
    }
  }
  bool caller_read = false;
  // A pass that delivers a kept key skips the caller; otherwise a caller sending without a break
  // would displace the same key again and again.
  if (!was_kept && caller_byte_waiting(kit)) {
    const char ch = GetKey(kit);
    caller_read = true;
    if (pass.key) kept_ = pass.key->ch;
    pass.key.reset();
    if (ChatKeyTypes(ch)) pass.key = ChatKey{ch, ChatTypist::kCaller};
  }
  if (!local && !caller_read) {
    CheckTimeLeft(kit);
    kit.machine.waiter().wait_for_next_second();
  }
  return pass;
}

support::ShortString StartChat(Kit& kit, const support::ShortString& log_text) {
  WriteLog(kit, log_text);
  const support::ShortString started = support::ClockHHMMSS(kit.machine.clock());
  NodeStatus(kit, kNodeSysopChat, support::ShortString());
  return started;
}

support::ShortString ChatLanguageDir(Kit& kit) {
  // The corrected number is stored in the drop record itself, so LanguageDir, which gets only the
  // kit, works from it.
  if (kit.drop.Language < 1 || kit.drop.Language > kLanguageCount) kit.drop.Language = 1;
  return LanguageDir(kit);
}

void FinishChat(Kit& kit, const support::ShortString& started,
                const support::ShortString& log_text) {
  kit.session().PauseOn = 1;
  DropRecord& d = kit.drop;
  const std::int32_t s = support::SecondsUntil(started, support::ClockHHMMSS(kit.machine.clock()));
  d.ChatSeconds = plus(d.ChatSeconds, s);
  if (s > d.LongestChat) d.LongestChat = s;
  WriteLog(kit, log_text);
}

}  // namespace doorkit
