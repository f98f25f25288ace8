#include "doorkit/line_chat.h"

#include <string_view>
#include <vector>

#include "doorkit/activity_log.h"
#include "doorkit/chat.h"
#include "doorkit/file_display.h"
#include "doorkit/key_input.h"
#include "doorkit/kit.h"
#include "doorkit/marked_text.h"
#include "doorkit/output.h"
#include "doorkit/status_bar.h"
#include "platform/dos/io_error.h"
#include "platform/dos/text_file.h"
#include "support/ascii.h"
#include "support/text.h"

namespace doorkit {
namespace {

using support::ShortString;
using support::ascii::kBs;
using support::ascii::kCr;

// clang-format off
constexpr std::size_t kLastColumn      = 78;  // a line breaks before a character past it
constexpr std::size_t kWordListEntries = 25;
constexpr int         kWordListWidth   = 45;
// clang-format on

// One entry of the word list: the text looked for at the end of the line,
// and the text put in its place.
struct WordListEntry {
  ShortString find;     // upper case
  ShortString replace;  // as the file gives it
};
using WordList = std::vector<WordListEntry>;

// In the word list "_" stands for a blank.
ShortString with_blanks(ShortString s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == '_') s[i] = ' ';
  return s;
}

// Every line up to the end of the file or the 25th, each cut or padded to 45
// characters; an empty file gives one empty line, which matches everywhere.
WordList LoadWordList(Kit& kit) {
  WordList words;
  const ShortString name = kit.config.SystemPath + "\\WORDWRAP.CFG";
  platform::TextFile file(kit.machine.dos());
  if (file.Reset(name) != 0) return words;
  do {
    ShortString line;
    platform::raise_on_error(file.ReadLn(line), "reading ", name.view());
    const ShortString entry = support::FitWidth(line, kWordListWidth, true);
    words.push_back({with_blanks(support::UpperCaseStr(support::ExtractWord(entry, 1))),
                     with_blanks(support::ExtractWord(entry, 2))});
  } while (!file.Eof() && words.size() < kWordListEntries);
  file.Close();
  return words;
}

// The chat's own state, per call: a chat can be reached from inside another
// key wait, and nothing of it outlives the chat.
struct LineChatState {
  ShortString line;  // the current line; the next character goes to column length + 1
  ChatTypist typist = ChatTypist::kSysop;
  ShortString prefix;  // the typist's colour prefix

  std::size_t column() const { return line.size() + 1; }
};

std::size_t word_count(const ShortString& line) {
  std::size_t words = 0;
  for (std::size_t i = 0; i < line.size(); ++i)
    if (line[i] != ' ' && (i == 0 || line[i - 1] == ' ')) ++words;
  return words;
}

// A typed character past column 78 starts a new line, unless it is a blank.
// So does any character once the line holds all it can, so that the line
// and the screen never disagree.
bool needs_break(const LineChatState& st, char c) {
  return (st.column() > kLastColumn && c != ' ') || st.line.full();
}

// The last word goes to the new line with the cursor after it, unless it is
// the line's only word or the line ends in a blank: then the line breaks
// where the cursor stands. The word goes out as typed: a caller's "@HANGUP@"
// is not a code when it is written again.
void BreakLine(Kit& kit, LineChatState& st) {
  const bool carry = (word_count(st.line) > 1 || st.line[0] == ' ') && st.line.back() != ' ';
  if (!carry) {
    DoorWriteLn(kit, ShortString());
    st.line.clear();
    return;
  }
  const ShortString word = st.line.substr(st.line.view().rfind(' ') + 1);
  EraseBack(kit, static_cast<std::uint8_t>(word.size()));
  DoorWriteLn(kit, ShortString());
  DoorWrite(kit, MarkedText().append_typed(word.view()));
  st.line = word;
}

// After every typed character, each entry in file order, against the line
// as earlier entries left it. An empty search text matches every time; it
// erases nothing, so no cursor move goes out (a terminal would take a move by
// 0 as a move by 1), and an empty replacement never breaks the line.
void ApplyWordList(Kit& kit, LineChatState& st, const WordList& words) {
  for (const WordListEntry& e : words) {
    const std::size_t n = e.find.size();
    if (n > st.line.size() || support::UpperCaseStr(st.line.substr(st.line.size() - n)) != e.find)
      continue;
    if (n > 0) EraseBack(kit, static_cast<std::uint8_t>(n));
    st.line.truncate(st.line.size() - n);
    if (!e.replace.empty() && e.replace.size() + st.column() > kLastColumn) {
      DoorWriteLn(kit, ShortString());
      st.line = e.replace;
    } else {
      st.line += e.replace;
    }
    DoorWrite(kit, st.prefix + e.replace);
  }
}

void TypeInto(Kit& kit, LineChatState& st, const WordList& words, const ChatKey& key) {
  if (key.typist != st.typist) {
    st.typist = key.typist;
    st.prefix = ChatColourPrefix(kit, key.typist);
  }
  const char c = key.ch;
  if (c == kBs) {
    // The line before is out of reach.
    if (!st.line.empty()) {
      EraseBack(kit, 1);
      st.line.pop_back();
    }
    return;
  }
  if (c == kCr) {
    DoorWriteLn(kit, ShortString());
    st.line.clear();
    return;
  }
  if (needs_break(st, c)) BreakLine(kit, st);
  DoorWrite(kit, MarkedText(st.prefix).append_typed(std::string_view(&c, 1)));
  st.line.push_back(c);
  ApplyWordList(kit, st, words);
}

}  // namespace

void LineChat(Kit& kit, std::uint8_t mode) {
  const ShortString started = StartChat(kit, kLogLineChatStarted);
  const WordList words = LoadWordList(kit);
  LineChatState st;
  kit.drop.ChatHappened = 1;
  kit.drop.ChatRequested = 0;
  DrawStatusBar(kit);  // the caller's name no longer blinks
  DisplayFile(kit, ChatLanguageDir(kit) + (mode == kChatSta1Screen ? "\\CHATSTA1" : "\\CHATSTAR"));
  // No more prompts in the middle of a chat.
  kit.session().PauseOn = 0;
  st.prefix = ChatColourPrefix(kit, st.typist);

  ChatKeys keys(ChatGetKey);
  for (;;) {
    const ChatPass pass = keys.next(kit);
    if (pass.key) TypeInto(kit, st, words, *pass.key);
    if (pass.sysop_ended) break;
  }

  DisplayFile(kit, ChatLanguageDir(kit) + "\\CHATEND");
  FinishChat(kit, started, kLogLineChatEnded);
}

}  // namespace doorkit
