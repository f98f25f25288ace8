// The event schedule: which line becomes the next event, what the keyword
// walk makes of a line, and what carrying an event out does.
#include "doorkit/events.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "platform/core/program_exit.h"
#include "platform/pc/speaker.h"

namespace {

using display_test::DisplayKit;
using platform::SpeakerAction;
using platform::SpeakerEvent;

// The schedule lies in the DataPath set by DisplayKit, with the node number as its extension.
constexpr char kSchedule[] = "C:\\DATA\\EVENTS.1";

// Plain copies of the fields of an EventRecord, so that the tables below can hold expected events
// as literals.
struct Event {
  std::string time;
  int flags;
  std::string arg;
};

Event next_event(DisplayKit& k) {
  const doorkit::EventRecord& e = k.kit.session().NextEvent;
  return {e.Time.str(), e.Flags, e.Arg.str()};
}

// Joins the lines as a DOS text file, with CR LF after the last line too.
std::string lines(const std::vector<std::string>& ls) {
  std::string s;
  for (const std::string& l : ls) s += l + "\r\n";
  return s;
}

// A kit on node 1 at `hh`:`mm` with the start-up's seed event.
struct ScheduleKit : DisplayKit {
  // The seed event stays in NextEvent when no schedule line replaces it, so 00:00 with flags 0x01
  // in a result means that nothing was chosen. "xx:xx" equals no time in a schedule, so no line
  // counts as already run.
  ScheduleKit(int hh, int mm) {
    kit.drop.NodeNumber = 1;
    doorkit::SessionState& s = kit.session();
    s.NextEvent = {"00:00", 0x01, ""};
    s.LastEvent.Time = "xx:xx";
    at(hh, mm);
  }
  // The date stays the same whatever the time, so a later call may set the clock back, as from
  // 13:30 to 09:00. The choice of an event goes by the time of day.
  void at(int hh, int mm) { clock().set({1999, 12, 31, hh, mm, 30, 0}); }
};

// The nearest time after the current minute wins, counted round midnight: at 13:31, 09:00 is 19 h
// 29 min ahead and 13:05 is 23 h 34 min ahead, so 09:00 is taken. Lines whose time equals
// LastEvent.Time are passed over. A time of four characters, such as 9:00, loses even to 12:59,
// which at 13:00 is almost a day away.
TEST(LoadNextEvent, ChoosesTheLineThatComesNext) {
  const std::string long_arg(40, 'A');
  struct Case {
    const char* what;
    int hh, mm;
    std::vector<std::string> file;
    const char* last_time;
    Event expected;
  };
  // clang-format off
  const Case cases[] = {
      {"the current minute is passed over", 13, 5,  {"13:05 BEEP 2", "13:30 TYPE NEWS", "09:00 RESET"}, "xx:xx", {"13:30", 0x26, "NEWS"}},
      {"forward through midnight",          13, 31, {"13:05 BEEP 2", "13:30 TYPE NEWS", "09:00 RESET"}, "13:30", {"09:00", 0x11, ""}},
      {"a tie goes to the later line",      13, 0,  {"14:00 BEEP 1", "14:00 BEEP 3"},                   "xx:xx", {"14:00", 0x08, "3"}},
      {"the time that ran is passed over",  14, 1,  {"14:00 BEEP 1", "14:00 BEEP 3", "15:00 RESET"},    "14:00", {"15:00", 0x11, ""}},
      {"... until another one has run",     14, 1,  {"14:00 BEEP 1", "14:00 BEEP 3"},                   "xx:xx", {"14:00", 0x08, "3"}},
      {"lines count from 1, comments too",  13, 0,  {"; 13:10 BEEP 1", "", "14:00 RESET", "13:30 BEEP 2"}, "xx:xx", {"13:30", 0x08, "2"}},
      {"blanks around the words",           13, 0,  {"  14:00   beep   3"},                             "xx:xx", {"14:00", 0x08, "3"}},
      {"a short time only without others",  13, 0,  {"9:00 RESET"},                                     "xx:xx", {"9:00",  0x11, ""}},
      {"any 5-character time beats it",     13, 0,  {"9:00 RESET", "12:59 BEEP 1"},                     "xx:xx", {"12:59", 0x08, "1"}},
      {"among short times the last",        13, 0,  {"9:00 RESET", "8:00 BEEP 1"},                      "xx:xx", {"8:00",  0x08, "1"}},
      {"Time cut to 5, Arg to 30",          13, 0,  {"14:00:30 TYPE " + long_arg},                       "xx:xx", {"14:00", 0x26, long_arg.substr(0, 30)}},
      {"a time alone changes nothing",      13, 0,  {"15:00"},                                          "xx:xx", {"00:00", 0x01, ""}},
      {"no keyword: only the time",         13, 0,  {"15:00 PARTY"},                                    "xx:xx", {"15:00", 0x01, ""}},
      {"only comments",                     13, 0,  {"; 14:00 RESET"},                                  "xx:xx", {"00:00", 0x01, ""}},
  };
  // clang-format on
  for (const Case& c : cases) {
    ScheduleKit k(c.hh, c.mm);
    // Replaces the constructor's "xx:xx", so a case can say which event has already run.
    k.kit.session().LastEvent.Time = c.last_time;
    k.write_file(kSchedule, lines(c.file));
    doorkit::LoadNextEvent(k.kit);
    const Event e = next_event(k);
    EXPECT_EQ(e.time, c.expected.time) << c.what;
    EXPECT_EQ(e.flags, c.expected.flags) << c.what;
    EXPECT_EQ(e.arg, c.expected.arg) << c.what;
  }
}

// Every word from the second on is a keyword in turn; the argument is always word 3.
TEST(LoadNextEvent, KeywordWalk) {
  // The low four bits hold the kind of event, 0x10 is the No column, 0x20 the Yes column, 0x40 on
  // hook and 0x80 off hook. Keywords rework the flags from left to right: in RESET OFFHOOK, 0x11
  // keeps its 0x10 and becomes 0x90, while in LOGOFF ONHOOK, 0x29 keeps its 0x20 and becomes 0x60.
  // The kind is replaced, not merged, so BEEP turns the seed's 0x01 into 0x08.
  struct Case {
    const char* words;
    int flags;
    const char* arg;
  };
  // clang-format off
  const Case cases[] = {
      {"RESET",               0x11, ""},
      {"OFFHOOK",             0x80, ""},
      {"LOGOFF",              0x29, ""},
      {"ONHOOK",              0x40, ""},
      {"RUNDOOR VELORANK",    0x23, "VELORANK"},
      {"RUN MAINT",           0x17, "MAINT"},
      {"TYPE NEWS",           0x26, "NEWS"},
      {"CDPLAY 4",            0x04, "4"},
      {"CDSTOP",              0x05, ""},
      {"BEEP 3",              0x08, "3"},
      {"RESET OFFHOOK",       0x90, ""},       // the No column runs on to OFFHOOK
      {"OFFHOOK RESET",       0x11, ""},       // the hook bit does not
      {"RUN MAINT TYPE NEWS", 0x26, "MAINT"},  // TYPE turns No into Yes; word 3 stays the argument
      {"LOGOFF RUN MAINT",    0x17, "RUN"},    // Yes turned into No
      {"LOGOFF ONHOOK",       0x60, ""},
      {"TYPE NEWS PARTY",     0x26, "NEWS"},   // a word that is no keyword changes nothing
  };
  // clang-format on
  for (const Case& c : cases) {
    ScheduleKit k(13, 0);
    // The time is word 1, so the words of a case start at word 2. In LOGOFF RUN MAINT word 3 is
    // therefore RUN, and that becomes the argument.
    k.write_file(kSchedule, lines({std::string("14:00 ") + c.words}));
    doorkit::LoadNextEvent(k.kit);
    const Event e = next_event(k);
    EXPECT_EQ(e.time, "14:00") << c.words;
    EXPECT_EQ(e.flags, c.flags) << c.words;
    EXPECT_EQ(e.arg, c.arg) << c.words;
  }
}

// The day on the demo board's example: each run event is passed over next.
TEST(LoadNextEvent, AfterEachRunTheFollowingEvent) {
  // The clock stands on the first line's own minute, which is passed over, so 13:30 comes first.
  ScheduleKit k(13, 5);
  k.write_file(kSchedule, lines({"13:05 BEEP 2", "13:30 TYPE NEWS", "09:00 RESET"}));
  doorkit::LoadNextEvent(k.kit);
  EXPECT_EQ(next_event(k).time, "13:30");
  k.at(13, 30);
  // RunEvent copies NextEvent to LastEvent, and the next load passes that time over. The two calls
  // have to alternate in this order for the schedule to move on.
  doorkit::RunEvent(k.kit, true);
  doorkit::LoadNextEvent(k.kit);
  const Event reset = next_event(k);
  EXPECT_EQ(reset.time, "09:00");
  EXPECT_EQ(reset.flags, 0x11);
  EXPECT_EQ(reset.arg, "NEWS") << "RESET takes no argument: the old one stays";
  // The clock goes back to 09:00 on the same date, and after RESET has run the nearest later time
  // is 13:05.
  k.at(9, 0);
  doorkit::RunEvent(k.kit, true);
  doorkit::LoadNextEvent(k.kit);
  EXPECT_EQ(next_event(k).time, "13:05");
}

// With no EVENTS.1 the load returns without an error and leaves the seed event in place.
TEST(LoadNextEvent, AMissingScheduleChangesNothing) {
  ScheduleKit k(13, 0);
  k.write_file("C:\\DATA\\EVENTS.2", lines({"14:00 RESET"}));  // another node's
  doorkit::LoadNextEvent(k.kit);
  const Event e = next_event(k);
  EXPECT_EQ(e.time, "00:00");
  EXPECT_EQ(e.flags, 0x01);
}

TEST(LoadNextEvent, AScheduleThatCannotBeReadEndsTheProgram) {
  ScheduleKit k(13, 0);
  // The file itself is not used: writing it creates the DATA directory that the link needs.
  k.write_file("C:\\DATA\\PLACE", "");
  // On Linux this file opens, but reading it from offset 0 fails because nothing is mapped at that
  // address. The load thus meets a read error, code 100, and not a missing file.
  std::filesystem::create_symlink("/proc/self/mem", k.host_path(kSchedule));
  try {
    doorkit::LoadNextEvent(k.kit);
    ADD_FAILURE() << "no error raised";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.code, 100);
  }
}

// LOGOFF, RUN, TYPE, CDPLAY, CDSTOP and BEEP leave the border at 4; the other rows leave it at 0.
// TYPE shows its file when displays are allowed, the Yes bit 0x20 is set and the No bit 0x10 is
// clear, so 0x06 and 0x36 show nothing. BEEP takes its count from the argument, and 0, -1 and x
// give no tone.
TEST(RunEvent, WhatEachEventDoes) {
  struct Case {
    const char* what;
    int flags;
    const char* arg;
    bool displays_allowed;
    int border_after;
    bool forced_logoff;
    int tones;
    bool news_shown;
  };
  // clang-format off
  const Case cases[] = {
      {"RESET",                   0x11, "",      true,  0, false, 0, false},
      {"OFFHOOK",                 0x80, "",      true,  0, false, 0, false},
      {"LOGOFF",                  0x29, "",      true,  4, true,  0, false},
      {"ONHOOK",                  0x40, "",      true,  0, false, 0, false},
      {"RUNDOOR",                 0x23, "VELO",  true,  0, false, 0, false},
      {"RUN",                     0x17, "MAINT", true,  4, false, 0, false},
      {"TYPE",                    0x26, "NEWS",  true,  4, false, 0, true},
      {"TYPE, no displays",       0x26, "NEWS",  false, 4, false, 0, false},
      {"TYPE without the Yes bit",0x06, "NEWS",  true,  4, false, 0, false},
      {"TYPE with the No bit",    0x36, "NEWS",  true,  4, false, 0, false},
      {"CDPLAY",                  0x04, "4",     true,  4, false, 0, false},
      {"CDSTOP",                  0x05, "",      true,  4, false, 0, false},
      {"BEEP 2",                  0x08, "2",     true,  4, false, 2, false},
      {"BEEP 0",                  0x08, "0",     true,  4, false, 0, false},
      {"BEEP x",                  0x08, "x",     true,  4, false, 0, false},
      {"BEEP -1",                 0x08, "-1",    true,  4, false, 0, false},
      {"the start-up seed",       0x01, "",      true,  0, false, 0, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    ScheduleKit k(12, 0);
    // Language 1 selects this directory, where TYPE NEWS finds NEWS.ANS. The file exists in every
    // case, so an empty first row means that the event did not show it, not that it was missing.
    k.kit.config.LanguageDirs[1] = "C:\\TEXT";
    k.kit.drop.Language = 1;
    k.write_file("C:\\TEXT\\NEWS.ANS", "news");
    doorkit::SessionState& s = k.kit.session();
    // The event is set directly and not loaded from a schedule, which allows flag combinations
    // that no single keyword gives, such as 0x36.
    s.NextEvent = {"12:00", static_cast<std::uint8_t>(c.flags), c.arg};
    doorkit::RunEvent(k.kit, c.displays_allowed);
    // LastEvent takes over the time, flags and argument whatever the event does, even when it has
    // no visible effect.
    EXPECT_EQ(s.LastEvent.Time, "12:00") << c.what;
    EXPECT_EQ(s.LastEvent.Flags, c.flags) << c.what;
    EXPECT_EQ(s.LastEvent.Arg, c.arg) << c.what;
    EXPECT_EQ(k.machine().screen().border(), c.border_after) << c.what;
    EXPECT_EQ(s.ForcedLogoff != 0, c.forced_logoff) << c.what;
    int tones = 0;
    // A beep leaves a kSound and a kNoSound entry, so counting the kSound entries gives the number
    // of beeps.
    for (const SpeakerEvent& e : k.machine().speaker().events())
      tones += e.action == SpeakerAction::kSound;
    EXPECT_EQ(tones, c.tones) << c.what;
    EXPECT_EQ(k.row_trimmed(1), c.news_shown ? "news" : "") << c.what;
  }
}

// A beep is 50 ms of silence and then 100 ms of tone at 1000 Hz. Two beeps sound from 50 to 150
// and from 200 to 300, and the clock ends at 300 with no pause after the last.
TEST(RunEvent, BeepsOnTheDoorsClock) {
  ScheduleKit k(12, 0);
  k.kit.session().NextEvent = {"12:00", 0x08, "2"};
  const std::int64_t t0 = k.clock().now_ms();
  doorkit::RunEvent(k.kit, true);
  const std::vector<SpeakerEvent> expected = {
      {t0 + 50, SpeakerAction::kSound, 1000},
      {t0 + 150, SpeakerAction::kNoSound, 0},
      {t0 + 200, SpeakerAction::kSound, 1000},
      {t0 + 300, SpeakerAction::kNoSound, 0},
  };
  const auto& events = k.machine().speaker().events();
  EXPECT_EQ(std::vector<SpeakerEvent>(events.begin(), events.end()), expected);
  EXPECT_EQ(k.clock().now_ms(), t0 + 300);
}

// The off-hook bit 0x80 sends the configured busy string with a CR added; the on-hook bit 0x40
// drops DTR and raises it again. RESET, 0x11, has neither bit and sends nothing.
TEST(RunEvent, BusyStringAndHangUpOnARemoteNode) {
  struct Case {
    int flags;
    std::string sent;
  };
  // clang-format off
  const Case cases[] = {
      {0x80, "ATH1M0\r"},
      {0x40, "<DTR0><DTR1>"},
      {0xC0, "ATH1M0\r<DTR0><DTR1>"},  // off hook first, then the hang-up
      {0x11, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    ScheduleKit k(12, 0);
    // From here on the FOSSIL calls go to line, which records bytes and DTR changes in one string,
    // so their order can be compared too.
    k.make_remote();
    k.kit.config.ModemBusyString = "ATH1M0";
    k.kit.session().NextEvent = {"12:00", static_cast<std::uint8_t>(c.flags), ""};
    doorkit::RunEvent(k.kit, true);
    EXPECT_EQ(k.line.sent, c.sent) << c.flags;
  }
}

}  // namespace
