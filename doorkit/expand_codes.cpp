/*
 * Replaces the @ codes in a marked text with their values and spreads the result over three
 * length-limited strings. ExpandCodes copies text without code starts directly; otherwise an
 * Expander walks the input by `pos`, copies ordinary runs whole and hands each code to the method
 * for its kind. just_coded, last_value and last_len tell a width suffix such as ":A10@" what the
 * code before it wrote. The mark on each character, the door's own or a user's, decides which
 * codes act. Cursor moves, key waits and delays happen only in the live pass.
 */
#include "doorkit/expand_codes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "doorkit/conference.h"
#include "doorkit/kit.h"
#include "doorkit/output.h"
#include "platform/pc/pc_colours.h"
#include "support/ascii.h"
#include "support/text.h"
#include "support/whole_number.h"

namespace doorkit {
namespace {

using support::ShortString;
namespace ascii = support::ascii;

// Characters that may start something other than an ordinary character:
// in the door's own text, and in a user's (where control characters show as "?").
// clang-format off
constexpr std::array<bool, 256> kOwnStops = [] {
  std::array<bool, 256> stops{};
  for (int c = 0; c < 256; ++c) stops[c] = is_own_code_start(static_cast<char>(c));
  return stops;
}();
// ":" is no stop here, because width suffixes do not act in a user's text.
constexpr std::array<bool, 256> kUserStops = [] {
  std::array<bool, 256> stops{};
  stops['@'] = true;   // perhaps a colour code
  for (int c = 0; c < 0x20; ++c) stops[c] = true;
  stops[ascii::kDel] = true;
  return stops;
}();
// clang-format on

// Where the run of ordinary characters that starts at `pos` ends;
// `any_user`: some character of `t` is a user's.
std::size_t ordinary_run_end(const MarkedText& t, bool any_user, std::size_t pos) {
  // Returns `pos` itself when the character there may start something; run() takes that as the
  // sign to look closer. In mixed text the table is chosen anew for each character, since the
  // marks can change in the middle of a run.
  const std::size_t n = t.text.size();
  if (!any_user) {
    return find_own_code_start(t.text.view(), pos);
  }
  while (pos < n && !(t.from_user[pos] ? kUserStops : kOwnStops)[t.text.byte(pos)]) ++pos;
  return pos;
}

// Appends ordinary characters to the pieces as one step, by the rule for a
// single character: a piece (1 or 2) is left when it already holds 254;
// piece 3 takes what fits into its 255 and loses the rest.
void append_ordinary(Pieces& out, int& piece, std::string_view run) {
  // With 250 characters in p1, a run of 10 puts 4 into p1 and the other 6 into p2.
  constexpr std::size_t kLeaveAt = 254;
  while (!run.empty()) {
    if (piece == 1 && out.p1.size() >= kLeaveAt) piece = 2;
    if (piece == 2 && out.p2.size() >= kLeaveAt) piece = 3;
    if (piece == 3) {
      out.p3 += run;
      return;
    }
    support::ShortString& cur = piece == 1 ? out.p1 : out.p2;
    // The tests above have left any piece holding 254 or more, so the subtraction cannot wrap and
    // at least one character is taken each round.
    const std::size_t take = std::min(run.size(), kLeaveAt - cur.size());
    cur += run.substr(0, take);
    run.remove_prefix(take);
  }
}

bool is_ansi_caller(const Kit& kit) {
  // "ANS" in any letter case.
  const auto& e = kit.drop.Emulation;
  // ORing 20h folds the two cases of a letter: 'A' (41h) and 'a' (61h) both give 61h.
  return e.size() == 3 && (e[0] | 0x20) == 'a' && (e[1] | 0x20) == 'n' && (e[2] | 0x20) == 's';
}

// The PC colour of a colour code's digit, "0".."9" or "A".."F".
int colour_digit(int ch, int otherwise) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return otherwise;
}

// How a code sets LastLen.
enum class LenRule { kValueLength, kFixed, kUnchanged };

struct Expander;
using CodeFn = ShortString (*)(Expander&);

// One table entry. The name stands without its "@" and in capitals, because the input is
// upper-cased before the comparison. fixed_len counts only with LenRule::kFixed.
struct NamedCode {
  std::string_view name;
  CodeFn value;
  LenRule len_rule;
  int fixed_len;
};

// The state of one expansion. It holds references to the kit, the text and the pieces, so it must
// not outlive the call that made it, and it serves for one run() because `pos` and `piece` only
// move forward.
struct Expander {
  Expander(Kit& k, const MarkedText& text, Pieces& pieces, bool live_pass, bool ansi_caller)
      : kit(k),
        in(text),
        out(pieces),
        live(live_pass),
        ansi(ansi_caller),
        any_user(text.from_user.any()) {}

  Kit& kit;
  const MarkedText& in;
  Pieces& out;
  bool live;
  bool ansi;
  // Worked out once here, so that the search for each run need not go through the marks again.
  bool any_user;
  std::size_t pos = 0;  // 0-based index of the next input character
  int piece = 1;
  // The latest value, kept so that a suffix can lay it out again. last_len is the length the
  // suffix reckons with, which need not be the number of characters written: "@ENTER@" writes two
  // and counts as 5.
  ShortString last_value;
  int last_len = 1;
  // Set before a named code is tried, cleared by ordinary characters and by a suffix. While it is
  // false, ":A" and ":B" are plain text.
  bool just_coded = false;
  std::size_t code_start = 0;  // index of the "@" of the code being expanded
  bool value_found = true;     // MCI: whether an entry was found

  std::size_t size() const { return in.text.size(); }
  // Character at `i`, or -1 beyond the end.
  int at(std::size_t i) const { return i < size() ? in.text.byte(i) : -1; }
  // The -1 for "beyond the end" passes through unchanged and equals no character, so comparisons
  // further ahead need no bounds test of their own.
  int upper_at(std::size_t i) const {
    const int c = at(i);
    return c >= 'a' && c <= 'z' ? c - 32 : c;
  }
  // upper_at as a code begun by the door's own text sees it: a user's
  // character never completes such a code.
  int own_upper_at(std::size_t i) const { return in.user_at(i) ? -1 : upper_at(i); }

  ShortString& current() { return piece == 1 ? out.p1 : piece == 2 ? out.p2 : out.p3; }

  // Moves on to the next piece while the current one (1 or 2) meets `leave`.
  template <typename Leave>
  void advance_piece(Leave leave) {
    // Piece 1 is tested first, so a text too long for what is left in both p1 and p2 reaches piece
    // 3 in one call. There is no way back to an earlier piece, even if a shorter text would still
    // fit there.
    if (piece == 1 && leave(out.p1.size())) piece = 2;
    if (piece == 2 && leave(out.p2.size())) piece = 3;
  }
  void emit_char(char c) {
    advance_piece([](std::size_t len) { return len >= 254; });
    current().push_back(c);
  }
  // A run of ordinary characters (see ordinary()) in one step.
  void ordinary_run(std::size_t end) {
    just_coded = false;
    last_len = 0;
    append_ordinary(out, piece, in.text.view().substr(pos, end - pos));
    pos = end;
  }
  void emit_colour(std::string_view seq) {
    // The whole sequence moves on when it does not fit, so no escape sequence is split between p1,
    // p2 and p3. A sequence of 10 characters still joins a piece holding 243, but at 244 it goes
    // to the next.
    advance_piece([&](std::size_t len) { return len + seq.size() >= 254; });
    current() += seq;
  }
  void emit_text(std::string_view text) {
    // The limit is one higher than for colours: a value of 10 characters still joins a piece
    // holding 244 and moves on at 245.
    advance_piece([&](std::size_t len) { return len + text.size() >= 255; });
    current() += text;
  }

  void run();
  void ordinary();
  void clear_screen();
  void colour_code();
  void named_code();
  void width_suffix();
  bool try_name(const NamedCode& code);
};

// ---- code values -------------------------------------------------------

ShortString number(std::int32_t v) {
  return support::LongToText(v, 0);
}
ShortString whole(double v) {
  return support::DoubleToText(v, 0);
}

// For ratio type 4 this is the daily limit less today's use. For the others it is the ratio times
// the uploads less the downloads, cut to the daily limit: ratio 3 with 1000 bytes up and 500 down
// gives 2500, or 2000 under a limit of 2000. With a limit of 0 or more, an overdrawn balance shows
// as 0.
ShortString bytes_available(const DropRecord& d) {
  if (d.RatioType == 4) {
    // 32-bit arithmetic, wrapping as the BBS's own did.
    const auto diff =
        static_cast<std::uint32_t>(d.DailyByteLimit) - static_cast<std::uint32_t>(d.BytesUsedToday);
    return number(static_cast<std::int32_t>(diff));
  }
  // Computed in floating point, because the product can pass the 32-bit range before the limit
  // cuts it.
  const double x = static_cast<double>(d.RatioValue) * d.UploadBytes - d.DownloadBytes;
  if (x > static_cast<double>(d.DailyByteLimit)) return number(d.DailyByteLimit);
  if (x > 0) return x < 2147483647.0 ? whole(x) : ShortString("2147483647");
  return ShortString("0");
}

// In "@GOTOXY:10,5@" the first loop reads "10", the "," is stepped over and the second loop reads
// "5". Each number has at most two characters. `pos` then stands on the closing "@", which
// try_name consumes.
ShortString goto_xy(Expander& e) {
  ShortString x, y;
  while (x.size() < 2 && e.at(e.pos) != ',' && e.pos < e.size())
    x.push_back(static_cast<char>(e.at(e.pos++)));
  if (e.pos < e.size()) ++e.pos;  // the ","
  while (y.size() < 2 && e.at(e.pos) != '@' && e.pos < e.size())
    y.push_back(static_cast<char>(e.at(e.pos++)));
  // The arguments are consumed in both passes; only the cursor move itself depends on the live
  // one.
  if (e.live) CursorGoto(e.kit, support::TextToInt(x), support::TextToInt(y));
  return ShortString();
}

// One digit selects the text, counted from 1: "@MCI3@" shows texts[2]. The character after the
// name is consumed even when it is no digit. For 0, a non-digit or a number beyond the table,
// value_found goes false and try_name leaves last_len as it was.
ShortString mci_text(Expander& e) {
  int d = 0;
  if (e.pos < e.size()) {
    const int c = e.at(e.pos++);
    if (c >= '0' && c <= '9') d = c - '0';
  }
  const auto& texts = e.kit.blocks.MciTexts;
  if (d == 0 || static_cast<std::size_t>(d) > texts.size()) {
    e.value_found = false;
    return ShortString();
  }
  return texts[static_cast<std::size_t>(d - 1)];
}

ShortString pause_code(Expander& e) {
  if (e.live) {
    PressAnyKey(e.kit);
    return ShortString();
  }
  // The capture copy gets the code itself, seven characters counted from its "@", in the letter
  // case of the input.
  return e.in.text.substr(e.code_start, 7);
}

ShortString hangup_code(Expander& e) {
  // No test of `live` is needed, since named_code passes this code over in the other pass. With
  // Baud 0 the line is left alone.
  if (e.kit.config.Baud != 0) comm::ComHangup(e.kit.comm);
  return ShortString();
}

ShortString delay_code(Expander& e) {
  if (e.live) e.kit.machine.waiter().delay(100);
  return ShortString();
}

ShortString protocol_name(const Kit& kit) {
  const std::uint8_t p = kit.drop.Protocol;
  if (p == 0) return ShortString("None");
  // A number beyond the configured names shows nothing.
  if (p >= kit.config.ProtocolNames.size()) return ShortString();
  // The protocol number is the index itself, so entry 0 is not shown: number 0 was answered with
  // "None" above.
  return kit.config.ProtocolNames[p];
}

ShortString ratio_type(std::uint8_t t) {
  static constexpr std::array<std::string_view, 5> kNames = {"NONE", "FILES&BYTES", "FILES",
                                                             "BYTES", "DISABLED"};
  // Types above 4 give an empty text here, while "@RATIO@" shows DISABLED from type 4 upward.
  return t < kNames.size() ? ShortString(kNames[t]) : ShortString();
}

std::uint8_t current_conf(const Kit& kit) {
  // The conference lookups take a byte, so only the low eight bits count: 300 becomes 44.
  return static_cast<std::uint8_t>(kit.drop.CurrentConf & 0xFF);
}

// Wraps an expression over `k` in a lambda without captures, which alone converts to the plain
// pointer CodeFn. The (void) keeps entries that do not use `k`, such as LEFT, free of warnings. A
// comma outside parentheses would split the expression into two macro arguments.
#define FIELD(expr)                \
  [](Expander& e) -> ShortString { \
    const Kit& k = e.kit;          \
    (void)k;                       \
    return expr;                   \
  }

// clang-format off
// First match wins: names that begin other names come after them (checked below).
constexpr NamedCode kCodes[] = {
    {"BAUDSTR",    FIELD(k.drop.BaudText),                                  LenRule::kValueLength, 0},
    {"BOARDNAME",  FIELD(k.config.BoardName),                               LenRule::kValueLength, 0},
    {"BYTESAVAIL", FIELD(bytes_available(k.drop)),                          LenRule::kValueLength, 0},
    {"CALLS",      FIELD(number(k.drop.Calls)),                             LenRule::kValueLength, 0},
    {"COMPUTER",   FIELD(k.drop.Computer),                                  LenRule::kValueLength, 0},
    {"CONFNUM",    [](Expander& e) -> ShortString {
                     // The position in the NFO file replaces the conference's own number; a
                     // conference not listed there shows as -1.
                     if (e.kit.config.ConfNumFromNfo != 0)
                       return support::IntToText(ConferenceOrdinal(e.kit, current_conf(e.kit)), 0);
                     // Sixteen bits are kept here, not eight as in current_conf, so conference 300
                     // shows as 300.
                     return support::IntToText(static_cast<std::int16_t>(e.kit.drop.CurrentConf & 0xFFFF), 0);
                   },                                                       LenRule::kValueLength, 0},
    {"CONFNAME",   [](Expander& e) { return ConferenceName(e.kit, current_conf(e.kit)); },
                                                                            LenRule::kValueLength, 0},
    {"CPSDOWN",    FIELD(number(k.drop.CpsDown)),                           LenRule::kValueLength, 0},
    {"CPSUP",      FIELD(number(k.drop.CpsUp)),                             LenRule::kValueLength, 0},
    {"LEFT",       FIELD(ShortString("\x1b[1D")),                           LenRule::kValueLength, 0},
    {"RIGHT",      FIELD(ShortString("\x1b[1C")),                           LenRule::kValueLength, 0},
    {"REALNAME",   FIELD(k.drop.RealName),                                  LenRule::kValueLength, 0},
    {"LOCATION",   FIELD(k.drop.Location),                                  LenRule::kValueLength, 0},
    {"PHONE",      FIELD(k.drop.Phone),                                     LenRule::kValueLength, 0},
    {"WHO1",       FIELD(ShortString(k.drop.Who1Flag != 0 ? "YES" : "NO ")), LenRule::kValueLength, 0},
    {"LASTDIR",    [](Expander& e) {
                     return support::IntToText(HighestFileArea(e.kit, current_conf(e.kit)), 0);
                   },                                                       LenRule::kValueLength, 0},
    {"SYSOP",      FIELD(k.config.SysopName),                               LenRule::kValueLength, 0},
    {"HANGUP",     hangup_code,                                             LenRule::kFixed,       0},
    {"LOCATED",    FIELD(k.config.BoardLocation),                           LenRule::kValueLength, 0},
    {"USERNAME",   FIELD(k.drop.UserName),                                  LenRule::kValueLength, 0},
    {"SENTBY",     FIELD(k.drop.SentBy),                                    LenRule::kValueLength, 0},
    {"NAME",       FIELD(k.drop.UserName),                                  LenRule::kValueLength, 0},
    {"ONLINEBAUD", FIELD(k.drop.OnlineBaud),                                LenRule::kValueLength, 0},
    {"NODE",       FIELD(number(k.drop.NodeNumber)),                        LenRule::kValueLength, 0},
    {"NETNAME",    FIELD(k.drop.NetName),                                   LenRule::kValueLength, 0},
    {"ENTER",      FIELD(ShortString("\r\n")),                              LenRule::kFixed,       5},
    {"TIMELEFT",   FIELD(number(k.drop.TimeLeft / 60)),                     LenRule::kValueLength, 0},
    {"TIME",       FIELD(support::ClockHHMMSS(k.machine.clock())),          LenRule::kFixed,       8},
    {"DATE",       FIELD(support::DateMMDDYY(k.machine.clock())),           LenRule::kFixed,       8},
    {"DELAY",      delay_code,                                              LenRule::kFixed,       5},
    {"PROTOCOL",   FIELD(protocol_name(k)),                                 LenRule::kValueLength, 0},
    {"PAUSEOFF",   [](Expander& e) {
                     // Takes effect in either pass, as there is no test of `live`; doing it twice
                     // leaves the same state. The same holds for PAUSEON below.
                     e.kit.session().PauseOn = 0;
                     e.kit.session().LineCount = 0;
                     return ShortString();
                   },                                                       LenRule::kUnchanged,   0},
    {"PAUSEON",    [](Expander& e) {
                     e.kit.session().PauseOn = 1;
                     e.kit.session().LineCount = 0;
                     return ShortString();
                   },                                                       LenRule::kUnchanged,   0},
    {"PAUSE",      pause_code,                                              LenRule::kFixed,       5},
    {"DLBYTES",    FIELD(whole(k.drop.DownloadBytes)),                      LenRule::kValueLength, 0},
    {"RATIOTYPE",  FIELD(ratio_type(k.drop.RatioType)),                     LenRule::kValueLength, 0},
    {"RATIO",      FIELD(k.drop.RatioType >= 4 ? ShortString("DISABLED") : number(k.drop.RatioValue)),
                                                                            LenRule::kValueLength, 0},
    {"MSGLEFT",    FIELD(number(k.drop.MsgLeft)),                           LenRule::kValueLength, 0},
    {"MSGREAD",    FIELD(number(k.drop.MsgRead)),                           LenRule::kValueLength, 0},
    {"LASTDATEON", FIELD(k.drop.LastDateOn),                                LenRule::kValueLength, 0},
    {"SECURITY",   FIELD(number(k.drop.SecurityLevel)),                     LenRule::kValueLength, 0},
    {"UPBYTES",    FIELD(whole(k.drop.UploadBytes)),                        LenRule::kValueLength, 0},
    {"DLFILES",    FIELD(number(k.drop.DownloadFiles)),                     LenRule::kValueLength, 0},
    {"UPFILES",    FIELD(number(k.drop.UploadFiles)),                       LenRule::kValueLength, 0},
    {"UP",         FIELD(ShortString("\x1b[1A")),                           LenRule::kValueLength, 0},
    {"DOWN",       FIELD(ShortString("\x1b[1B")),                           LenRule::kValueLength, 0},
    {"GOTOXY:",    goto_xy,                                                 LenRule::kFixed,       0},
    {"MCI",        mci_text,                                                LenRule::kValueLength, 0},
};
// clang-format on

#undef FIELD

// No name is a prefix of a later one, which would then never match
// ("TIME" before "TIMELEFT" would swallow every "@TIMELEFT@").
constexpr bool no_name_hides_a_later_one() {
  for (std::size_t i = 0; i < std::size(kCodes); ++i)
    for (std::size_t j = i + 1; j < std::size(kCodes); ++j)
      if (kCodes[j].name.starts_with(kCodes[i].name)) return false;
  return true;
}
// A new entry placed after a shorter name that begins it stops the build here.
static_assert(no_name_hides_a_later_one(), "a code name hides a later one: move it below");

// ---- scanning ----------------------------------------------------------

void Expander::run() {
  // The emit functions only append, so whatever an earlier call left in the pieces has to go
  // first.
  out.p1.clear();
  out.p2.clear();
  out.p3.clear();
  while (pos < size()) {
    // Every path through the loop moves `pos` on by at least one, which is what ends it. A colour
    // code cut short by the end of the text can carry `pos` past the end; the loop test and at()
    // both allow for that.
    if (const std::size_t end = ordinary_run_end(in, any_user, pos); end != pos) {
      ordinary_run(end);
      continue;
    }
    const int c = at(pos);
    if (in.user_at(pos)) {
      // In a user's text only colour codes act (in typed text none does);
      // everything else is shown as it stands.
      if (c == '@' && upper_at(pos + 1) == 'X' && pos + 1 < size() && in.user_colour_code_at(pos)) {
        colour_code();
      } else {
        ordinary();
      }
      continue;
    }
    const int next = own_upper_at(pos + 1);
    // A ":" matters only before A or B. Any other character that is not "@" goes to ordinary(),
    // which also handles the pause character.
    if (c != '@' && !(c == ':' && (next == 'A' || next == 'B'))) {
      ordinary();
    } else if (next == 'C' && own_upper_at(pos + 2) == 'L' && own_upper_at(pos + 3) == 'S' &&
               own_upper_at(pos + 4) == '@') {
      clear_screen();
    } else if (next == 'X' && pos + 1 < size()) {
      colour_code();
    } else if (c == '@') {
      just_coded = true;
      named_code();
    } else {
      width_suffix();
    }
  }
}

// Handles one character that stopped a run but starts no code. It writes by the same 254 rule as
// append_ordinary, so the pieces break at the same places either way.
void Expander::ordinary() {
  just_coded = false;
  const int c = at(pos++);
  if (in.user_at(pos - 1) && (c < 0x20 || c == ascii::kDel)) {
    last_len = 0;
    emit_char('?');
    return;
  }
  // The pause character leaves nothing in the output of either pass, and last_len stays as it was.
  if (c == kPauseChar) {
    if (live) PressAnyKey(kit);
    return;
  }
  last_len = 0;
  emit_char(static_cast<char>(c));
}

void Expander::clear_screen() {
  // Callers without ANSI get a form feed instead of the escape sequence.
  if (ansi) {
    emit_text("\x1b[2J");
  } else {
    emit_text("\f");
  }
  kit.session().LineCount = 1;
  // The five characters of "@CLS@", all of which run() has matched.
  pos += 5;
}

void Expander::colour_code() {
  // The background digit comes first: "@X1F" is bright white on blue, sent as ESC "[1;37;44m".
  const int b = upper_at(pos + 2);
  const int f = at(pos + 3);
  // The code is consumed before the ANSI test, so callers without ANSI see no trace of it.
  pos += 4;
  if (!ansi) return;
  // A digit that is none gives dark grey on light grey.
  const int fg = colour_digit(f, 8);
  const int bg = colour_digit(b, 7);
  const auto ansi_digit = [](int pc) {
    return static_cast<char>('0' + platform::colour::ansi_of_pc(pc));
  };
  // ESC "[0;3f;4bm": bold ("1") for a bright foreground, ";5" (blink) for a bright background.
  std::array<char, 12> seq = {ascii::kEsc, '[', fg > 7 ? '1' : '0', ';', '3', ansi_digit(fg),
                              ';', '4', ansi_digit(bg)};
  std::size_t n = 9;
  // The longest sequence fills `seq` exactly: nine characters so far, two for ";5" and the closing
  // "m" make 12.
  if (bg > 7) {
    seq[n++] = ';';
    seq[n++] = '5';
  }
  seq[n++] = 'm';
  emit_colour(std::string_view(seq.data(), n));
}

bool Expander::try_name(const NamedCode& code) {
  // Nothing is changed until the whole name has matched, so named_code can go on to the next entry
  // after a false.
  for (std::size_t i = 0; i < code.name.size(); ++i)
    if (own_upper_at(pos + 1 + i) != static_cast<unsigned char>(code.name[i])) return false;
  code_start = pos;
  // `pos` must stand behind the name before the value function runs: goto_xy and mci_text read
  // their arguments from there.
  pos += 1 + code.name.size();
  value_found = true;
  const ShortString value = code.value(*this);
  switch (code.len_rule) {
    case LenRule::kValueLength:
      if (value_found) last_len = static_cast<int>(value.size());
      break;
    case LenRule::kFixed:
      last_len = code.fixed_len;
      break;
    case LenRule::kUnchanged:
      break;
  }
  if (!(value.size() == 1 && value[0] == '@')) last_value = value;
  // With a length other than 0 only an "@" is consumed. In "@NAME:A10@" the ":" therefore stays
  // for width_suffix, and the one "@" at the end closes both.
  if (last_len != 0) {
    if (at(pos) == '@') ++pos;
  } else if (pos < size()) {
    // An MCI code whose text was not found keeps a following ":" for a suffix.
    if (!(!value_found && at(pos) == ':')) ++pos;
  }
  emit_text(value);
  return true;
}

void Expander::named_code() {
  for (const NamedCode& code : kCodes) {
    if (!live && code.name == "HANGUP") continue;  // the capture copy keeps it as text
    if (try_name(code)) return;
  }
  // No name matches: the "@" stands for itself.
  ++pos;
  // Only the "@" is consumed and the letters after it are scanned again, so "@HOME@" comes out
  // unchanged.
  emit_text("@");
}

void Expander::width_suffix() {
  // "A" keeps the value at the left of its field and "B" puts it at the right. "Bob" with ":A6@"
  // becomes "Bob" and three blanks, with ":B6@" three blanks and "Bob". A value that is too long
  // keeps its beginning both ways: "Robert" in width 3 gives "Rob".
  const bool left = upper_at(pos + 1) == 'A';
  if (just_coded) {
    // `p` looks ahead while `pos` stays on the ":", so the text path below can still start from
    // there. More than five characters before the "@" make it no suffix.
    std::size_t p = pos + 2;
    ShortString digits;
    while (digits.size() < 5 && p < size() && at(p) != '@')
      digits.push_back(static_cast<char>(at(p++)));
    if (at(p) == '@' && support::parse_whole_number(digits.view())) {
      // A width below 0 counts as 0: a suffix never reaches into the text before its code.
      const int n = std::max<int>(support::TextToInt(digits), 0);
      // emit_text puts a value into a single piece, so the cut below needs to look only at the
      // current one; the min keeps it from passing the start of that piece.
      ShortString& cur = current();
      ShortString output;
      if (left) {
        if (static_cast<int>(last_value.size()) > n)
          cur.truncate(
              cur.size() -
              std::min<std::size_t>(cur.size(), last_value.size() - static_cast<std::size_t>(n)));
        if (last_len < n) output = ShortString(static_cast<std::size_t>(n - last_len), ' ');
      } else {
        // Takes the value out again, so that the blanks can go in front of it.
        cur.truncate(cur.size() -
                     std::min<std::size_t>(cur.size(), static_cast<std::size_t>(last_len)));
        if (last_len < n) output = ShortString(static_cast<std::size_t>(n - last_len), ' ');
        output += last_value.substr(0, static_cast<std::size_t>(n)).view();
      }
      // A second suffix straight after this one is therefore plain text.
      just_coded = false;
      last_len = 0;
      pos = p + 1;  // the closing "@", consumed by the code's terminator
      if (!(output.size() == 1 && output[0] == '@')) last_value = output;
      emit_text(output);
      return;
    }
  }
  // Not a suffix: the ":" is text and the letter after it an ordinary character.
  emit_text(":");
  last_value = ShortString(":");
  last_len = 0;
  just_coded = false;
  ++pos;
}

}  // namespace

void ExpandCodes(Kit& kit, const MarkedText& text, Pieces& out, ExpandPass pass) {
  // The shortcut fills the pieces with append_ordinary, just as run() does for ordinary
  // characters, so the text breaks at the same places either way. No session state is touched.
  if (ExpandsToItself(text)) {
    out.p1.clear();
    out.p2.clear();
    out.p3.clear();
    int piece = 1;
    append_ordinary(out, piece, text.text.view());
    return;
  }
  Expander e(kit, text, out, pass == ExpandPass::kLive, is_ansi_caller(kit));
  e.run();
}

// True for an empty text. The test errs towards false: a lone "@" of a user's already fails it,
// although run() would write that character unchanged. A long text that passes is still spread
// over several pieces.
bool ExpandsToItself(const MarkedText& text) {
  return ordinary_run_end(text, text.from_user.any(), 0) == text.text.size();
}

}  // namespace doorkit
