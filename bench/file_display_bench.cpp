// DisplayFile of a 1 MB ANSI-art file from a real drive C: on a local-only
// kit (the local screen headless, paging off): the file reader, the chunking
// of DisplayFile's own loop, DoorWrite with code expansion and the local
// ANSI terminal, without the capture copy and with it. The caller's line is
// door_write_bench's and bench-line.sh's business.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench/art_drive.h"
#include "doorkit/file_display.h"
#include "doorkit/kit.h"
#include "doorkit/local_ansi.h"
#include "platform/dos/text_file.h"
#include "platform/machine.h"

namespace {

// A local node as the start-up leaves it: status bar on, an ANSI caller,
// paging off; with the capture on, its copy goes to /dev/null.
struct BenchDoor {
  BenchDoor(const bench::ArtDrive& drive, bool capture) : machine(drive.setup()), kit(machine) {
    doorkit::CreateBlocks(kit);
    kit.config.Lines25 = 1;
    kit.drop.Emulation = "ANS";
    kit.drop.UserName = "Rick Rocket";
    kit.drop.ScreenLines = 24;
    kit.drop.StatusBarOn = 1;
    kit.drop.LocalOnly = 1;
    kit.session().ScreenRows = 25;
    kit.session().StatusPage = 1;
    doorkit::ClearLocalScreen(kit);
    if (capture) {
      kit.CaptureFile = std::make_unique<platform::TextFile>(machine.dos());
      if (kit.CaptureFile->Rewrite("/dev/null") != 0) std::abort();
      kit.drop.CaptureOn = 1;
    }
  }
  platform::Machine machine;
  doorkit::Kit kit;
};

void display(benchmark::State& state, bool capture) {
  const bench::ArtDrive drive("ART/BIG.ANS");
  BenchDoor door(drive, capture);
  const support::ShortString name("C:\\ART\\BIG.ANS");
  for (auto _ : state) {
    door.kit.session().PauseOn = 0;
    if (!doorkit::DisplayFile(door.kit, name)) state.SkipWithError("DisplayFile could not open the file");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(drive.bytes()));
}

void BM_DisplayFileLocal(benchmark::State& state) {
  display(state, false);
}
void BM_DisplayFileLocalCapture(benchmark::State& state) {
  display(state, true);
}

BENCHMARK(BM_DisplayFileLocal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFileLocalCapture)->Unit(benchmark::kMillisecond);

}  // namespace
