// The file reader alone: a 1 MB ANSI-art file from a real drive C: read the
// way DisplayFile reads it (each line's characters as buffered, then past the
// line end), and line by line with ReadLn.
#include <benchmark/benchmark.h>

#include <string_view>

#include "bench/art_drive.h"
#include "platform/dos/file_system.h"
#include "platform/dos/text_file.h"
#include "platform/machine.h"

namespace {

void BM_TextFileAsDisplayed(benchmark::State& state) {
  const bench::ArtDrive drive("BIG.ANS");
  platform::Machine machine(drive.setup());
  platform::TextFile file(machine.dos());
  for (auto _ : state) {
    if (file.Reset("C:\\BIG.ANS") != 0) state.SkipWithError("cannot open the file");
    std::size_t taken = 0;
    while (!file.Eof()) {
      for (std::string_view run = file.peek_line(); !run.empty(); run = file.peek_line()) {
        taken += run.size();
        file.skip(run.size());
      }
      file.ReadLn();
    }
    benchmark::DoNotOptimize(taken);
    file.Close();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(drive.bytes()));
}

void BM_TextFileReadLn(benchmark::State& state) {
  const bench::ArtDrive drive("BIG.ANS");
  platform::Machine machine(drive.setup());
  platform::TextFile file(machine.dos());
  support::ShortString line;
  for (auto _ : state) {
    if (file.Reset("C:\\BIG.ANS") != 0) state.SkipWithError("cannot open the file");
    while (!file.Eof()) file.ReadLn(line);
    benchmark::DoNotOptimize(line);
    file.Close();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(drive.bytes()));
}

BENCHMARK(BM_TextFileAsDisplayed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextFileReadLn)->Unit(benchmark::kMillisecond);

}  // namespace
