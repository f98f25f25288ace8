// The key wait and its watchdog on the fake clock: inactivity, the time
// allowance, the carrier, the event check, the blanker and the ring alert.
#include "doorkit/watchdog.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>
#include <vector>

#include "doorkit/key_input.h"
#include "platform/pc/bios_data_area.h"
#include "session_rig.h"

namespace {

using session_test::count_of;
using session_test::kUartNode;
using session_test::SessionRig;
namespace kbd = platform::kbd_flags;

constexpr int kNoExit = -1;

TEST(GetKey, EndsTheDoorAtTheSixthMinuteChangeItSeesCountingFromMinuteZero) {
  struct Case {
    support::DateTime entered;
    const char* ends_at;
  };
  // clang-format off
  const Case cases[] = {
      {{1999, 12, 31, 10, 3, 30, 0}, "10:08:00"},  // the first pass counts minute 3
      {{1999, 12, 31, 10, 0, 30, 0}, "10:06:00"},  // minute 0 is where the count starts
  };
  // clang-format on
  for (const Case& c : cases) {
    SessionRig rig("", "", c.entered);
    bool returned = false;
    const int code = rig.door([&] {
      doorkit::GetKey(rig.kit());
      returned = true;
    });
    EXPECT_FALSE(returned);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(rig.time(), c.ends_at);
    EXPECT_EQ(rig.row(4), "\xFE User timeout");
  }
}

// The moments of the door's clock at which the waiter made a pass, up to a
// given one (a wake of the door makes a pass or two at the same moment).
class PassCounter final : public platform::WakeSource {
 public:
  PassCounter(platform::Machine& m, std::int64_t before_ms) : m_(m), before_ms_(before_ms) {
    m_.waiter().add(*this);
  }
  ~PassCounter() override { m_.waiter().remove(*this); }
  void on_fds(std::span<const pollfd>) override {
    if (m_.clock().now_ms() < before_ms_) moments.insert(m_.clock().now_ms());
  }
  std::set<std::int64_t> moments;

 private:
  platform::Machine& m_;
  std::int64_t before_ms_;
};

// Everything the idle key wait watches counts whole clock minutes, so it
// sleeps from one minute change to the next instead of waking every second.
TEST(GetKey, AnIdleWaitWakesOncePerClockMinute) {
  for (const char* config : {"", kUartNode, "BlankerOn = 1\nBlankerDelay = 120\n"}) {
    SessionRig rig(config, "", {1999, 12, 31, 10, 0, 30, 0});
    std::unique_ptr<PassCounter> counter;
    rig.door([&] {
      rig.kit().session().SecondsLeft = 100000;
      rig.kit().session().TimeWatch = 1;
      // Counted up to the last minute change, where the door ends.
      counter = std::make_unique<PassCounter>(rig.machine(), rig.clock().now_ms() + 330'000);
      doorkit::GetKey(rig.kit());
    });
    EXPECT_EQ(rig.row(4), "\xFE User timeout") << config;
    ASSERT_TRUE(counter) << config;
    EXPECT_EQ(counter->moments.size(), 6u)
        << config << ": at entry, then at each of five minute changes";
  }
}

TEST(GetKey, TakesTheCallersByteOnlyWhileTheCarrierIsUp) {
  struct Case {
    const char* what;
    bool carrier;
    const char* drop;
    char key;  // returned; 0: the door ended
    int source;
  };
  // clang-format off
  const Case cases[] = {
      {"remote, carrier up",            true,  "",               'x', 2},
      {"local logon, no carrier",       false, "LocalOnly = 1\n", 'k', 1},
      {"remote, carrier gone",          false, "",               0,   0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SessionRig rig(kUartNode, c.drop);
    char key = 0;
    const int code = rig.door([&] {
      rig.line.status.carrier = c.carrier;
      rig.caller_types("x");
      rig.push_key('k');
      key = doorkit::GetKey(rig.kit());
      EXPECT_EQ(rig.kit().session().KeySource, c.source) << c.what;
    });
    EXPECT_EQ(key, c.key) << c.what;
    EXPECT_EQ(code, 0) << c.what;
    if (c.key == 0) {
      EXPECT_EQ(rig.row(4), "\xFE Lost carrier") << c.what;
      EXPECT_TRUE(rig.line.sent.ends_with("ATH0\r\r")) << c.what << ": " << rig.line.sent;
    }
  }
}

TEST(CheckTimeLeft, WarnsBelow180EndsBelow1AndWrapsIn32Bits) {
  struct Case {
    const char* what;
    std::int32_t seconds_left;  // counted from 09:30:00, the clock at 10:00:00: 1800 used
    std::uint8_t time_watch;
    std::int32_t time_left;
    bool warned;
    int exit_code;
  };
  // clang-format off
  const Case cases[] = {
      {"exactly 180",        1980,          1, 180,        false, kNoExit},
      {"179",                1979,          1, 179,        true,  kNoExit},
      {"none left",          1800,          1, 0,          false, 0},
      {"none, not watched",  1800,          0, 0,          true,  kNoExit},
      {"wraps to positive",  INT_MIN + 1000, 1, 2147482848, false, kNoExit},
  };
  // clang-format on
  for (const Case& c : cases) {
    SessionRig rig(kUartNode);
    std::int32_t time_left = 0;
    int warnings_sent = 0;
    bool returned = false;
    const int code = rig.door([&] {
      doorkit::Kit& kit = rig.kit();
      kit.session().SecondsLeft = c.seconds_left;
      kit.session().TimeWatch = c.time_watch;
      doorkit::CheckTimeLeft(kit);
      time_left = kit.drop.TimeLeft;
      doorkit::CheckTimeLeft(kit);  // the warning comes once
      warnings_sent = static_cast<int>(count_of(rig.line.sent, "Three minutes left"));
      EXPECT_EQ(kit.session().TimeWarned != 0, c.warned) << c.what;
      returned = true;
    });
    if (c.exit_code == kNoExit) {
      EXPECT_TRUE(returned) << c.what;
      EXPECT_EQ(time_left, c.time_left) << c.what;
      EXPECT_EQ(warnings_sent, c.warned ? 1 : 0) << c.what;
      if (c.warned) {
        EXPECT_TRUE(rig.line.sent.ends_with("\n\rThree minutes left\n\r "))
            << c.what << ": " << rig.line.sent;
      }
    } else {
      EXPECT_FALSE(returned) << c.what;
      EXPECT_EQ(code, c.exit_code) << c.what;
      EXPECT_EQ(rig.row(4), "\xFE Usertime expired") << c.what;
      EXPECT_NE(rig.line.sent.find("No time left\n\r"), std::string::npos) << rig.line.sent;
    }
  }
}

TEST(CheckTimeLeft, TheWarningReachesAMorePromptWithoutWarningAgain) {
  // A one-line page: each line of the warning asks for more, and the more
  // prompt's key wait comes back to the time check.
  SessionRig rig(kUartNode, "ScreenLines = 1\n");
  bool returned = false;
  rig.door([&] {
    doorkit::Kit& kit = rig.kit();
    kit.session().PauseOn = 1;
    kit.session().SecondsLeft = 1979;
    for (int i = 0; i < 3; ++i) rig.push_key('\r');
    doorkit::CheckTimeLeft(kit);
    returned = true;
  });
  EXPECT_TRUE(returned);
  EXPECT_EQ(count_of(rig.line.sent, "Three minutes left"), 1u) << rig.line.sent;
  EXPECT_EQ(rig.machine().keyboard().buffered(), 1u) << "one key for each of the two prompts";
}

TEST(WatchSession, LooksAtTheNextEventOncePerClockMinute) {
  struct Case {
    const char* what;
    const char* last_event;
    const char* next_at_first_pass;  // then LOGOFF at 10:01 for the second pass
    bool logoff;
  };
  // clang-format off
  const Case cases[] = {
      {"due",                    "xx:xx", "10:01", true},
      {"the last event's time",  "10:01", "10:01", false},
      {"this minute checked",    "xx:xx", "10:02", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SessionRig rig(kUartNode, "", {1999, 12, 31, 10, 1, 0, 0});
    bool returned = false;
    const int code = rig.door([&] {
      doorkit::SessionState& s = rig.kit().session();
      s.NextEvent.Time = c.next_at_first_pass;
      s.NextEvent.Flags = 0x29;  // LOGOFF
      s.LastEvent.Time = c.last_event;
      doorkit::WatchSession(rig.kit());
      EXPECT_EQ(s.WatchMinute, 1) << c.what;
      s.NextEvent.Time = "10:01";
      rig.clock().advance_ms(1000);
      doorkit::WatchSession(rig.kit());
      returned = true;
    });
    EXPECT_EQ(returned, !c.logoff) << c.what;
    EXPECT_EQ(code, 0) << c.what;
    if (c.logoff) {
      EXPECT_EQ(rig.row(4), "\xFE Forced logoff") << c.what;
      EXPECT_NE(rig.line.sent.find("Logged off by the event"), std::string::npos) << rig.line.sent;
    }
  }
}

TEST(WatchSession, TheBlankerDarkensAtTheSixthMinuteChangeForADelayOf300) {
  SessionRig rig("BlankerOn = 1\nBlankerDelay = 300\n");
  std::string dark_at;
  rig.door([&] {
    const platform::TextScreen& screen = rig.machine().screen();
    for (int s = 0; s < 600 && screen.video_on(); ++s) {
      rig.clock().advance_ms(1000);
      EXPECT_FALSE(doorkit::WatchSession(rig.kit()));
    }
    dark_at = rig.time();
    EXPECT_EQ(rig.kit().session().ScreenBlanked, 1);

    rig.clock().advance_ms(5000);
    rig.push_key('k');
    EXPECT_TRUE(doorkit::WatchSession(rig.kit())) << "the key waits";
    EXPECT_TRUE(screen.video_on());
    EXPECT_EQ(rig.kit().session().ScreenBlanked, 0);
    EXPECT_EQ(rig.kit().session().LastLocalKeyTime.str(), "10:06:05");
    EXPECT_EQ(rig.machine().keyboard().buffered(), 1u) << "and stays in the buffer";
  });
  EXPECT_EQ(dark_at, "10:06:00") << "360 > 300; 300 at 10:05 is not enough";
}

// Reads the screen each time the door asks whether a key is waiting; while
// the speaker sounds that is the end of a flash step. Pushes a key there at
// step `key_at_step`.
class RingProbe final : public platform::WakeSource {
 public:
  struct Step {
    std::uint8_t border = 0;
    std::uint8_t locks = 0;
    friend bool operator==(const Step&, const Step&) = default;
  };
  RingProbe(platform::Machine& m, int key_at_step) : m_(m), key_at_step_(key_at_step) {
    m_.waiter().add(*this);
  }
  ~RingProbe() override { m_.waiter().remove(*this); }
  void on_fds(std::span<const pollfd>) override {
    if (!m_.speaker().sounding()) return;
    steps.push_back(
        {m_.screen().border(), static_cast<std::uint8_t>(m_.screen().keyboard_flags() & 0x70)});
    if (static_cast<int>(steps.size()) == key_at_step_) m_.keyboard().push_key({'k', 0});
  }
  std::vector<Step> steps;

 private:
  platform::Machine& m_;
  int key_at_step_;
};

TEST(WatchSession, TheRingAlertFlashesTenStepsOrUntilAKeyWaits) {
  using Step = RingProbe::Step;
  // clang-format off
  const std::vector<Step> all_steps = {
      {0x00, kbd::kCapsLock},   {0xFF, kbd::kScrollLock}, {0x00, kbd::kNumLock},
      {0xFF, kbd::kCapsLock},   {0x00, kbd::kScrollLock}, {0xFF, kbd::kNumLock},
      {0x00, kbd::kCapsLock},   {0xFF, kbd::kScrollLock}, {0x00, kbd::kNumLock},
      {0xFF, kbd::kCapsLock},
  };
  // clang-format on
  for (const int key_at_step : {4, 0}) {
    SessionRig rig(std::string(kUartNode) + "RingWatch = 1\nRingFlash = 1\nRingSound = 1\n",
                   "LocalOnly = 1\n");
    RingProbe probe(rig.machine(), key_at_step);
    rig.door([&] {
      rig.line.status.ring = true;
      EXPECT_FALSE(doorkit::WatchSession(rig.kit())) << "no key waited when the pass began";
    });
    const std::size_t steps = key_at_step != 0 ? static_cast<std::size_t>(key_at_step) : 10u;
    EXPECT_EQ(probe.steps, std::vector<Step>(all_steps.begin(), all_steps.begin() + steps));
    std::size_t tones = 0;
    for (const platform::SpeakerEvent& e : rig.machine().speaker().events()) {
      if (e.action == platform::SpeakerAction::kSound && e.hz == 100) ++tones;
    }
    EXPECT_EQ(tones, steps) << "a step after the key would sound again";
    EXPECT_EQ(rig.machine().screen().border(), 0);
    EXPECT_EQ(rig.machine().screen().keyboard_flags() & 0x70, 0) << "every light off";
    EXPECT_FALSE(rig.machine().speaker().sounding());
    EXPECT_EQ(rig.kit().session().StatusPage, 16);
    EXPECT_EQ(rig.row(2).substr(0, 16), " INCOMMING CALL!");
  }
}

}  // namespace
