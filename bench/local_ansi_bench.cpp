// Throughput of the local ANSI terminal: a 1 MB ANSI-art stream (colour
// changes, cursor moves, box characters, text, a clear per page) through
// LocalAnsiWrite onto the screen model, as the door shows a display file:
// in pieces of at most 255 characters (as the output routines hand them
// over), and character by character. Target: at least 100 MB/s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "doorkit/kit.h"
#include "doorkit/local_ansi.h"
#include "platform/machine.h"
#include "platform/pc/screen_view.h"
#include "tools/ansi_art.h"

namespace {

// What a terminal front-end does on every change: note it, nothing more.
struct DirtyFlag final : platform::ScreenObserver {
  void screen_changed() override { dirty = true; }
  bool dirty = false;
};

enum class Console { kTty, kHeadless };

// A kit as after the start-up of a local node: status bar on, 25 rows, an
// ANSI caller with 24 lines, the window below the bar. On the sysop's
// terminal no notice lines are mirrored; headless every line is watched.
struct BenchKit {
  platform::Machine machine{platform::Machine::TestSetup{}};
  doorkit::Kit kit{machine};
  DirtyFlag observer;
  explicit BenchKit(Console console) {
    doorkit::CreateBlocks(kit);
    kit.config.Lines25 = 1;
    kit.drop.Emulation = "ANS";
    kit.drop.UserName = "Rick Rocket";
    kit.drop.Location = "Dublin, Ireland";
    kit.drop.TimeLeft = 3600;
    kit.drop.ScreenLines = 24;
    kit.drop.StatusBarOn = 1;
    kit.session().ScreenRows = 25;
    kit.session().StatusPage = 1;
    if (console == Console::kTty) machine.console().set_notice_mirror(nullptr);
    machine.screen().set_observer(&observer);
    doorkit::ClearLocalScreen(kit);
  }
  ~BenchKit() { machine.screen().set_observer(nullptr); }
};

const std::string& art() {
  static const std::string stream = tools::ansi_art_stream(1 << 20);
  return stream;
}

void write_pieces(benchmark::State& state, Console console, std::string_view bytes) {
  BenchKit b(console);
  for (auto _ : state) {
    for (std::size_t at = 0; at < bytes.size(); at += 255)
      doorkit::LocalAnsiWrite(b.kit, bytes.substr(at, 255));
    benchmark::DoNotOptimize(b.observer.dirty);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void write_characters(benchmark::State& state, Console console, std::string_view bytes) {
  BenchKit b(console);
  for (auto _ : state) {
    for (char c : bytes) doorkit::LocalAnsiWrite(b.kit, c);
    benchmark::DoNotOptimize(b.observer.dirty);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_LocalAnsiPiecesTty(benchmark::State& state) {
  write_pieces(state, Console::kTty, art());
}
void BM_LocalAnsiPiecesHeadless(benchmark::State& state) {
  write_pieces(state, Console::kHeadless, art());
}
void BM_LocalAnsiCharsTty(benchmark::State& state) {
  write_characters(state, Console::kTty, art());
}
void BM_LocalAnsiCharsHeadless(benchmark::State& state) {
  write_characters(state, Console::kHeadless, art());
}

BENCHMARK(BM_LocalAnsiPiecesTty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalAnsiPiecesHeadless)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalAnsiCharsTty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalAnsiCharsHeadless)->Unit(benchmark::kMillisecond);

}  // namespace
