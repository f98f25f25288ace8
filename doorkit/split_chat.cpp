#include "doorkit/split_chat.h"

#include <string_view>

#include "doorkit/activity_log.h"
#include "doorkit/chat.h"
#include "doorkit/file_display.h"
#include "doorkit/key_input.h"
#include "doorkit/kit.h"
#include "doorkit/marked_text.h"
#include "doorkit/output.h"
#include "doorkit/screen_save.h"
#include "doorkit/status_bar.h"
#include "platform/pc/pc_keys.h"
#include "support/ascii.h"
#include "support/text.h"

namespace doorkit {
namespace {

using support::ShortString;

using support::ascii::kBs;
using support::ascii::kCr;
using support::ascii::kEsc;
namespace scan = platform::scan;

// clang-format off
constexpr int kFirstColumn   = 2;
constexpr int kLastColumn    = 78;  // a line breaks before a character would go past it
constexpr int kWindowWidth   = kLastColumn - kFirstColumn + 1;
constexpr int kNameColumn    = 60;
constexpr int kSysopNameRow  = 11;
constexpr int kCallerNameRow = 22;
constexpr int kNameWidth     = 13;
// clang-format on

// The frame, from the caller's language directory. No more prompt comes in
// the chat, also not in a redrawn frame or at the end: the file display
// turns paging on again, so it is turned off around every frame.
void DrawFrame(Kit& kit) {
  kit.session().PauseOn = 0;
  DisplayFile(kit, ChatLanguageDir(kit) + "\\SPLIT");
  kit.session().PauseOn = 0;
}

// Typed text and names go out as typed: no code in them acts, also when a
// scroll writes a line again.
void WriteTyped(Kit& kit, const ShortString& prefix, std::string_view typed) {
  DoorWrite(kit, MarkedText(prefix).append_typed(typed));
}

// The sysop's key, read raw from the console: its own small key set, and ESC
// when the chat is to end.
char SplitLocalKey(Kit& kit) {
  platform::Keyboard& keyboard = kit.machine.keyboard();
  const char ch = static_cast<char>(keyboard.ReadKey());
  if (ch != 0) return ch;
  // An Alt-letter key comes as the letter key's scan code.
  switch (keyboard.ReadKey()) {
    case scan::kF1:
      return kEsc;
    case scan::letter('V'):
      LocalFileView(kit);
      DrawFrame(kit);
      break;
    case scan::letter('R'):
      DrawFrame(kit);
      break;
    case scan::letter('Q'):
      SwitchCapture(kit);
      DrawStatusBar(kit);
      break;
    default:
      break;
  }
  return 0;
}

struct SplitChatState {
  ChatWindow sysop{2, 10, kFirstColumn, 2, {}, {}};
  ChatWindow caller{12, 21, kFirstColumn, 12, {}, {}};
  ChatTypist typist = ChatTypist::kCaller;
  ShortString prefix;

  ChatWindow& window_of(ChatTypist t) { return t == ChatTypist::kSysop ? sysop : caller; }
};

// The window cleared, its last two lines at its top, typing below them.
void ScrollWindow(Kit& kit, const ShortString& prefix, ChatWindow& w) {
  const ShortString blanks(kWindowWidth, ' ');
  for (int row = w.FirstRow; row <= w.LastRow; ++row) {
    CursorGoto(kit, kFirstColumn, row);
    DoorWrite(kit, blanks);
  }
  CursorGoto(kit, kFirstColumn, w.FirstRow);
  WriteTyped(kit, prefix, w.PrevLine.view());
  CursorGoto(kit, kFirstColumn, w.FirstRow + 1);
  WriteTyped(kit, prefix, w.Line.view());
  w.Col = kFirstColumn;
  w.Row = w.FirstRow + 2;
}

std::size_t word_count(const ShortString& line) {
  std::size_t words = 0;
  for (std::size_t i = 0; i < line.size(); ++i)
    if (line[i] != ' ' && (i == 0 || line[i - 1] == ' ')) ++words;
  return words;
}

// Past column 78 the line breaks; the last word goes to the new line unless
// it is the only one, the line ends in a blank or a blank is typed.
void BreakLine(Kit& kit, const ShortString& prefix, ChatWindow& w, char c) {
  ShortString carried;
  if (word_count(w.Line) > 1 && c != ' ' && w.Line.back() != ' ') {
    carried = w.Line.substr(w.Line.view().rfind(' ') + 1);
    CursorGoto(kit, w.Col, w.Row);
    EraseBack(kit, static_cast<std::uint8_t>(carried.size()));
    w.Line.truncate(w.Line.size() - carried.size());
  }
  w.Col = kFirstColumn;
  ++w.Row;
  if (w.Row > w.LastRow) ScrollWindow(kit, prefix, w);
  w.PrevLine = w.Line;
  w.Line = carried;
  CursorGoto(kit, w.Col, w.Row);
  WriteTyped(kit, prefix, w.Line.view());
  w.Col = static_cast<int>(w.Line.size()) + kFirstColumn;
}

void TypeInto(Kit& kit, SplitChatState& st, const ChatKey& key) {
  if (key.typist != st.typist) {
    st.typist = key.typist;
    st.prefix = ChatColourPrefix(kit, key.typist);
  }
  ChatWindow& w = st.window_of(key.typist);
  const char c = key.ch;
  if (c == kBs) {
    if (w.Col > kFirstColumn) {
      CursorGoto(kit, w.Col, w.Row);
      EraseBack(kit, 1);
      --w.Col;
      w.Line.pop_back();
    }
  } else if (c == kCr) {
    w.Col = kFirstColumn;
    ++w.Row;
    CursorGoto(kit, w.Col, w.Row);
  } else {
    if (w.Col > kLastColumn) BreakLine(kit, st.prefix, w, c);
    CursorGoto(kit, w.Col, w.Row);
    ++w.Col;
    w.Line.push_back(c);
    WriteTyped(kit, st.prefix, std::string_view(&c, 1));
  }
  if (w.Row > w.LastRow) ScrollWindow(kit, st.prefix, w);
  if (c == kCr) {
    w.PrevLine = w.Line;
    w.Line.clear();
    const ChatWindow& other =
        st.window_of(key.typist == ChatTypist::kSysop ? ChatTypist::kCaller : ChatTypist::kSysop);
    CursorGoto(kit, other.Col, other.Row);
  }
}

}  // namespace

void SplitChat(Kit& kit) {
  const ShortString started = StartChat(kit, kLogSplitChatStarted);
  kit.drop.ChatRequested = 0;
  DrawStatusBar(kit);
  DrawFrame(kit);
  CursorGoto(kit, kNameColumn, kSysopNameRow);
  WriteTyped(kit, ShortString(), support::FitWidth(kit.config.SysopName, kNameWidth, true).view());
  CursorGoto(kit, kNameColumn, kCallerNameRow);
  WriteTyped(kit, ShortString(), support::FitWidth(kit.drop.UserName, kNameWidth, true).view());

  SplitChatState st;
  st.prefix = ChatColourPrefix(kit, st.typist);
  ChatKeys keys(SplitLocalKey);
  for (;;) {
    const ChatPass pass = keys.next(kit);
    if (pass.key) TypeInto(kit, st, *pass.key);
    if (pass.sysop_ended) break;
  }

  DoorWriteLn(kit, "@CLS@");
  FinishChat(kit, started, kLogSplitChatEnded);
}

}  // namespace doorkit
