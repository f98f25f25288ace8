// DisplayFile of a 1 MB ANSI-art file from a real drive C: on a local-only
// kit (the local screen headless, paging off): the file reader, the chunking
// of DisplayFile's own loop, DoorWrite with code expansion and the local
// ANSI terminal, without the capture copy and with it. The caller's line is
// door_write_bench's and bench-line.sh's business.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "doorkit/file_display.h"
#include "doorkit/kit.h"
#include "doorkit/local_ansi.h"
#include "platform/dos/text_file.h"
#include "platform/machine.h"
#include "tools/ansi_art.h"

namespace {

// A temporary drive C: holding ART\BIG.ANS, removed at the end.
class Drive {
 public:
  Drive() {
    std::string pattern = (std::filesystem::temp_directory_path() / "file-display-bench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    std::filesystem::create_directories(root_ / "ART");
    art_ = tools::ansi_art_stream(1 << 20);
    std::ofstream(root_ / "ART" / "BIG.ANS", std::ios::binary) << art_;
  }
  ~Drive() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::size_t bytes() const { return art_.size(); }

 private:
  std::filesystem::path root_;
  std::string art_;
};

platform::Machine::TestSetup setup(const Drive& drive) {
  platform::Machine::TestSetup s;
  s.variables["DOORKIT_DRIVE_C"] = drive.root().string();
  return s;
}

// A local node as the start-up leaves it: status bar on, an ANSI caller,
// paging off; with the capture on, its copy goes to /dev/null.
struct BenchDoor {
  BenchDoor(const Drive& drive, bool capture) : machine(setup(drive)), kit(machine) {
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
  const Drive drive;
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
