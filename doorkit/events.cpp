#include "doorkit/events.h"

#include <cstdint>
#include <limits>
#include <string>

#include "comm/comm_port.h"
#include "doorkit/console_services.h"
#include "doorkit/file_display.h"
#include "doorkit/kit.h"
#include "doorkit/startup.h"
#include "platform/dos/io_error.h"
#include "platform/dos/text_file.h"
#include "support/ascii.h"
#include "support/text.h"

namespace doorkit {
namespace {

using support::ShortString;
namespace ef = event_flags;

// clang-format off
constexpr std::int32_t  kNever       = std::numeric_limits<std::int32_t>::max();
constexpr std::uint8_t  kBorderRed   = 4;
constexpr std::uint8_t  kBorderBlack = 0;
constexpr std::int64_t  kBeepGapMs   = 50;
constexpr std::int64_t  kBeepToneMs  = 100;
constexpr std::uint16_t kBeepHz      = 1000;

// Kind bits that RunEvent tests.
constexpr std::uint8_t kBitReset  = 0x01;
constexpr std::uint8_t kBitExit   = 0x02;
constexpr std::uint8_t kBitOnline = 0x04;
constexpr std::uint8_t kBitBeep   = 0x08;
// clang-format on

// What a keyword does to the running caller-column value.
enum class Column : std::uint8_t {
  kKeep,
  kNo,   // 10h on, 20h off (RESET sets the value to 10h: the same, as only these bits occur)
  kYes,  // 20h on, 10h off
};

struct Keyword {
  const char* word;
  Column column;
  std::uint8_t flags;  // ORed into the running value
  bool takes_arg;
};

// clang-format off
constexpr Keyword kKeywords[] = {
    {"RESET",   Column::kNo,   0x01,          false},
    {"OFFHOOK", Column::kKeep, ef::kOffHook,  false},
    {"LOGOFF",  Column::kYes,  0x09,          false},
    {"ONHOOK",  Column::kKeep, ef::kHangUp,   false},
    {"RUNDOOR", Column::kYes,  0x03,          true },
    {"RUN",     Column::kNo,   0x07,          true },
    {"TYPE",    Column::kYes,  0x06,          true },
    {"CDPLAY",  Column::kKeep, 0x04,          true },
    {"CDSTOP",  Column::kKeep, 0x05,          false},
    {"BEEP",    Column::kKeep, 0x08,          true },
};
// clang-format on

const Keyword* find_keyword(const ShortString& word) {
  const ShortString upper = support::UpperCaseStr(word);
  for (const Keyword& k : kKeywords) {
    if (upper == k.word) return &k;
  }
  return nullptr;
}

ShortString schedule_file(const Kit& kit) {
  return kit.config.DataPath + "\\EVENTS." + support::IntToText(kit.drop.NodeNumber, 0);
}

// The schedule, read line by line; every failure ends the program.
class ScheduleReader {
 public:
  ScheduleReader(Kit& kit, const ShortString& name) : file_(kit.machine.dos()) {
    platform::raise_on_error(file_.Reset(name.view()), "opening ", name.view());
  }
  // The next line (cut at 255 characters), or false at the end of the file.
  bool next(ShortString& line) {
    // At the end this reads nothing, but reports a read error that the end
    // test met.
    const bool more = !file_.Eof();
    platform::raise_on_error(file_.ReadLn(line), "reading ", file_.name());
    return more;
  }

 private:
  platform::TextFile file_;
};

bool is_comment_or_empty(const ShortString& line) {
  return line.empty() || line[0] == ';';
}

// The number of the line (from 1) whose time comes next, or 0.
int ChooseLine(Kit& kit, const ShortString& name) {
  const SessionState& s = kit.session();
  const ShortString now = support::ClockHHMMSS(kit.machine.clock());
  const ShortString this_minute = now.substr(0, 5);
  std::int32_t best = kNever;
  int chosen = 0;
  ScheduleReader reader(kit, name);
  ShortString line;
  for (int number = 1; reader.next(line); ++number) {
    if (is_comment_or_empty(line)) continue;
    const ShortString time = support::ExtractWord(line, 1);
    const std::int32_t distance = support::SecondsUntil(now, time + ":59");
    const ShortString hhmm = time.substr(0, 5);
    if (distance <= best && hhmm != s.LastEvent.Time.view() && hhmm != this_minute) {
      chosen = number;
      best = distance;
    }
  }
  return chosen;
}

ShortString ReadLine(Kit& kit, const ShortString& name, int number) {
  ScheduleReader reader(kit, name);
  ShortString line;
  int read = 0;
  while (read < number && reader.next(line)) ++read;
  return line;
}

// Every word from the second on is a keyword in turn; the last one decides
// the kind, the caller column runs on from word to word.
void TakeOver(EventRecord& event, const ShortString& line) {
  const support::Text<5> time = support::ExtractWord(line, 1);
  std::uint8_t column = 0;
  for (int w = 2;; ++w) {
    const ShortString word = support::ExtractWord(line, w);
    if (word.empty()) break;
    event.Time = time;
    const Keyword* k = find_keyword(word);
    if (k == nullptr) continue;
    switch (k->column) {
      case Column::kKeep:
        break;
      case Column::kNo:
        column = ef::kNo;
        break;
      case Column::kYes:
        column = ef::kYes;
        break;
    }
    event.Flags = static_cast<std::uint8_t>(column | k->flags);
    if (k->takes_arg) event.Arg = support::ExtractWord(line, 3);
  }
}

void Beep(Kit& kit, int times) {
  platform::Waiter& waiter = kit.machine.waiter();
  platform::Speaker& speaker = kit.machine.speaker();
  for (int i = 0; i < times; ++i) {
    waiter.delay(kBeepGapMs);
    speaker.Sound(kBeepHz);
    waiter.delay(kBeepToneMs);
    speaker.NoSound();
  }
}

bool has(std::uint8_t flags, std::uint8_t bits) {
  return (flags & bits) == bits;
}

}  // namespace

void LoadNextEvent(Kit& kit) {
  const ShortString name = schedule_file(kit);
  if (!FileExists(kit, name.view())) return;
  const int chosen = ChooseLine(kit, name);
  if (chosen == 0) return;
  TakeOver(kit.session().NextEvent, ReadLine(kit, name, chosen));
}

void RunEvent(Kit& kit, bool displays_allowed) {
  SessionState& s = kit.session();
  SetBorder(kit, kBorderRed);
  s.LastEvent = s.NextEvent;
  const EventRecord event = s.NextEvent;
  const std::uint8_t f = event.Flags;
  if (has(f, ef::kOffHook)) {
    // Built whole, so that a busy string of 255 characters keeps its CR.
    comm::ComSendString(kit.comm,
                        std::string(kit.config.ModemBusyString.view()) + support::ascii::kCr);
  }
  if (has(f, ef::kHangUp)) comm::ComHangup(kit.comm);

  if (has(f, kBitReset | kBitBeep)) {
    s.ForcedLogoff = 1;
  } else if (has(f, kBitBeep)) {
    Beep(kit, support::TextToInt(event.Arg));
  } else if (has(f, kBitExit | kBitOnline | ef::kYes) && !has(f, ef::kNo) && displays_allowed) {
    DisplayFile(kit, LanguageDir(kit) + "\\" + event.Arg);
  } else if (has(f, kBitOnline)) {
    // The border stays red.
  } else {
    SetBorder(kit, kBorderBlack);
  }
}

}  // namespace doorkit
