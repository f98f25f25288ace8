#include "platform/pc/keyboard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/temp_files.h"
#include "platform/host/console/key_script.h"
#include "platform/machine.h"

namespace {

using platform::Keystroke;
using platform::KeyScript;
using platform::Machine;
using Clock = std::chrono::steady_clock;
using test_common::TempDir;

TEST(Keyboard, ExtendedKeysComeAsZeroThenTheScanCode) {
  Machine machine{Machine::TestSetup{}};
  auto& kb = machine.keyboard();
  EXPECT_FALSE(kb.KeyPressed());
  kb.push_key({0, 0x3B});     // F1
  kb.push_key({'a', 0x1E});
  kb.push_key({0, 0x2D});     // Alt-X
  EXPECT_TRUE(kb.KeyPressed());
  EXPECT_EQ(kb.ReadKey(), 0);
  EXPECT_TRUE(kb.KeyPressed());  // the scan code is still to come
  EXPECT_EQ(kb.ReadKey(), 0x3B);
  EXPECT_EQ(kb.ReadKey(), 'a');
  EXPECT_EQ(kb.ReadKey(), 0);
  EXPECT_EQ(kb.ReadKey(), 0x2D);
  EXPECT_FALSE(kb.KeyPressed());
  // Nothing can arrive on a fake clock: a read that would wait forever says so.
  EXPECT_THROW(kb.ReadKey(), std::logic_error);

  // A keystroke of two zeros still has its second half: no reader of the scan
  // code waits for a key that never comes, nor takes the next key for it.
  kb.push_key({0, 0});
  kb.push_key({'b', 0x30});
  EXPECT_EQ(kb.ReadKey(), 0);
  EXPECT_TRUE(kb.KeyPressed());
  EXPECT_EQ(kb.ReadKey(), 0);
  EXPECT_EQ(kb.ReadKey(), 'b');
  EXPECT_FALSE(kb.KeyPressed());
}

TEST(Keyboard, TypeAheadHasNoLimit) {
  Machine machine{Machine::TestSetup{}};
  auto& kb = machine.keyboard();
  for (int i = 0; i < 5000; ++i) kb.push_key({static_cast<std::uint8_t>('0' + i % 10), 0});
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(kb.ReadKey(), '0' + i % 10);
}

TEST(Keyboard, ABufferedKeyEndsAWaitAtOnce) {
  platform::HostClock clock;
  platform::Waiter waiter(clock);
  platform::Keyboard kb(waiter);
  kb.push_key({'k', 0});
  const auto t0 = Clock::now();
  waiter.wait(60'000);
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(30));
  EXPECT_EQ(kb.ReadKey(), 'k');
}

TEST(Keyboard, AReadWhileFedEndsWhenNoKeyCanCome) {
  Machine machine{Machine::TestSetup{}};
  auto& kb = machine.keyboard();
  kb.push_key({0, 0x3B});
  kb.push_key({'a', 0});
  EXPECT_EQ(kb.ReadKeyWhileFed(), 0);
  EXPECT_EQ(kb.ReadKeyWhileFed(), 0x3B);
  EXPECT_EQ(kb.ReadKeyWhileFed(), 'a');
  // Nothing feeds a test machine's keyboard: an empty buffer is the end.
  EXPECT_EQ(kb.ReadKeyWhileFed(), std::nullopt);
  // A feed that says keys can still come, on a fake clock that cannot wait.
  kb.set_feed([] { return true; });
  EXPECT_THROW(kb.ReadKeyWhileFed(), std::logic_error);
}

TEST(Keyboard, TheConsolesLineInputEndsAsAtEnterWhenTheKeyScriptEnds) {
  // A key file on a real machine: its keys come, then its end; the line
  // input takes what was typed instead of waiting for ever.
  TempDir dir;
  for (const char* keys : {"text:C:\\SHOW", "text:ab\nBackspace\ntext:cd\n"}) {
    const std::string path = dir.at("keys");
    std::ofstream(path, std::ios::binary) << keys;
    platform::HostEnvironment host;
    host.variables = {{"DOORKIT_CONSOLE", "headless"}, {"DOORKIT_KEYS", path}};
    Machine machine(host);
    const auto line = machine.console().ReadLn(machine.keyboard());
    EXPECT_EQ(line.str(), std::string(keys).starts_with("text:C") ? "C:\\SHOW" : "acd") << keys;
    EXPECT_TRUE(machine.key_script()->finished());
    EXPECT_EQ(machine.console().WhereY(), 2) << "and the line ended as after Enter";
  }
}

// clang-format off
struct LineCase { std::string_view line; std::vector<Keystroke> keys; };
const LineCase kKeyLines[] = {
    {"a",            {{'a', 0}}},
    {" ",            {{' ', 0}}},
    {"Enter",        {{0x0D, 0x1C}}},
    {"eNTER\r",      {{0x0D, 0x1C}}},
    {"Esc",          {{0x1B, 0x01}}},
    {"F1",           {{0, 0x3B}}},
    {"Shift-F10",    {{0, 0x5D}}},
    {"alt-x",        {{0, 0x2D}}},
    {"Ctrl-C",       {{0x03, 0x2E}}},
    {"PgDn",         {{0, 0x51}}},
    {"text:Hi!",     {{'H', 0}, {'i', 0}, {'!', 0}}},
    {"TEXT:a b",     {{'a', 0}, {' ', 0}, {'b', 0}}},
    {"text:",        {}},
    {"text:Gr\xC3\xBC\xC3\x9F",  {{'G', 0}, {'r', 0}, {0x81, 0}, {0xE1, 0}}},  // UTF-8 to code page 437
    {"text:\x81\xE1",             {{0x81, 0}, {0xE1, 0}}},                      // already code page 437
    {"\xE2\x96\xA0", {{0xFE, 0}}},
    // 00h is Ctrl-2 (an extended key), as the terminal's key decoder makes it.
    {std::string_view("\0", 1),        {{0, 0x03}}},
    {std::string_view("text:a\0b", 8), {{'a', 0}, {0, 0x03}, {'b', 0}}},
};
// clang-format on

TEST(KeyScriptLines, KeysTextAndNames) {
  for (const auto& c : kKeyLines) {
    const auto parsed = platform::parse_key_line(c.line);
    const auto* keys = std::get_if<platform::KeyLineKeys>(&parsed);
    ASSERT_NE(keys, nullptr) << c.line;
    EXPECT_EQ(keys->keys, c.keys) << c.line;
  }
}

TEST(KeyScriptLines, SleepBlankAndUnknown) {
  using platform::KeyLineBlank;
  using platform::KeyLineSleep;
  using platform::KeyLineUnknown;
  EXPECT_EQ(std::get<KeyLineSleep>(platform::parse_key_line("sleep:250")).ms, 250);
  EXPECT_EQ(std::get<KeyLineSleep>(platform::parse_key_line("Sleep:0\r")).ms, 0);
  for (const char* blank : {"", "\r"})
    EXPECT_TRUE(std::holds_alternative<KeyLineBlank>(platform::parse_key_line(blank))) << blank;
  for (const char* bad : {"sleep:", "sleep:x", "sleep:-5", "sleep:1.5", "F11", "Alt-", "two words",
                          "  ", "Enter\r\r", "\xFF\xFE"})
    EXPECT_TRUE(std::holds_alternative<KeyLineUnknown>(platform::parse_key_line(bad))) << bad;
}

// A real clock, so that waits really block: the point of several tests here.
struct ScriptRig {
  platform::HostClock clock;
  platform::Waiter waiter{clock};
  platform::Keyboard kb{waiter};
  std::ostringstream errors;
  std::unique_ptr<KeyScript> script;

  void open(const std::string& path) {
    script = KeyScript::open(path, kb, errors);
    ASSERT_NE(script, nullptr) << errors.str();
    waiter.add(*script);
  }
  ~ScriptRig() {
    if (script) waiter.remove(*script);
  }
  std::vector<Keystroke> keys() {
    std::vector<Keystroke> out;
    while (kb.KeyPressed()) {
      const std::uint8_t a = kb.ReadKey();
      out.push_back({a, a == 0 ? kb.ReadKey() : std::uint8_t{0}});
    }
    return out;
  }
  std::size_t polled_fds() {
    std::vector<pollfd> fds;
    script->collect_fds(fds);
    return fds.size();
  }
};

TEST(KeyScript, AFileIsReadLineByLineAndUnknownLinesAreReported) {
  TempDir dir;
  const std::string path = dir.at("keys");
  std::ofstream(path) << "a\nbogus\n\ntext:xy\r\nF1\r\n\nEsc";  // no line feed after the last
  ScriptRig rig;
  rig.open(path);
  const std::vector<Keystroke> expected = {{'a', 0}, {'x', 0}, {'y', 0}, {0, 0x3B}, {0x1B, 0}};
  EXPECT_EQ(rig.keys(), expected);
  EXPECT_EQ(rig.errors.str(), "DOORKIT_KEYS: unknown key line \"bogus\" skipped\n");
  EXPECT_TRUE(rig.script->finished());
  EXPECT_EQ(rig.polled_fds(), 0u);  // the end of the file: nothing left to poll
}

TEST(KeyScript, AMissingFileIsReported) {
  platform::HostClock clock;
  platform::Waiter waiter(clock);
  platform::Keyboard kb(waiter);
  std::ostringstream errors;
  EXPECT_EQ(KeyScript::open("/nonexistent/keys", kb, errors), nullptr);
  EXPECT_EQ(errors.str(),
            "DOORKIT_KEYS: cannot open \"/nonexistent/keys\": No such file or directory; no local "
            "keys will come\n");
}

TEST(KeyScript, SleepHoldsTheStreamForRealTime) {
  TempDir dir;
  const std::string path = dir.at("keys");
  std::ofstream(path) << "a\nsleep:150\nb\n";
  ScriptRig rig;
  const auto t0 = Clock::now();
  rig.open(path);
  rig.waiter.poll_now();
  EXPECT_EQ(rig.kb.buffered(), 1u);
  ASSERT_TRUE(rig.script->deadline().has_value());
  EXPECT_EQ(rig.polled_fds(), 0u);  // nothing is read while the stream sleeps
  EXPECT_EQ(rig.kb.ReadKey(), 'a');
  EXPECT_EQ(rig.kb.ReadKey(), 'b');  // blocks in the Waiter until the sleep is over
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(150));
  EXPECT_TRUE(rig.script->finished());
}

TEST(KeyScript, AFifoEndsWhenItsWritersCloseAndIsNotPolledAfterwards) {
  TempDir dir;
  const std::string path = dir.at("keys.fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  ScriptRig rig;
  rig.open(path);

  // No writer yet: the wait blocks for its whole time instead of returning at once.
  auto t0 = Clock::now();
  rig.waiter.wait(100);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(100));
  EXPECT_EQ(rig.kb.buffered(), 0u);

  const int w = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(w, 0);
  ASSERT_EQ(::write(w, "text:a", 6), 6);
  rig.waiter.poll_now();
  EXPECT_EQ(rig.kb.buffered(), 0u);  // half a line waits for the rest
  ASSERT_EQ(::write(w, "b\nEnter\nz", 9), 9);
  ::close(w);
  rig.waiter.poll_now();
  const std::vector<Keystroke> expected = {{'a', 0}, {'b', 0}, {0x0D, 0}, {'z', 0}};
  EXPECT_EQ(rig.keys(), expected);
  EXPECT_TRUE(rig.script->finished());
  EXPECT_EQ(rig.polled_fds(), 0u);

  // A FIFO without writers reports POLLHUP for ever; a wait must still block.
  t0 = Clock::now();
  rig.waiter.wait(100);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(100));
}

TEST(KeyScript, ReadKeyWaitsForAKeyFromTheFifo) {
  TempDir dir;
  const std::string path = dir.at("keys.fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  ScriptRig rig;
  rig.open(path);
  std::thread writer([&] {
    const int w = ::open(path.c_str(), O_WRONLY);
    if (w >= 0) {
      [[maybe_unused]] auto n = ::write(w, "F10\n", 4);
      ::close(w);
    }
  });
  EXPECT_EQ(rig.kb.ReadKey(), 0);
  EXPECT_EQ(rig.kb.ReadKey(), 0x44);
  writer.join();
}

}  // namespace
