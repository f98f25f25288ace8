// The file reader alone: a 1 MB ANSI-art file from a real drive C: read the
// way DisplayFile reads it (each line's characters as buffered, then past the
// line end), and line by line with ReadLn.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/dos/file_system.h"
#include "platform/dos/text_file.h"
#include "platform/machine.h"
#include "tools/ansi_art.h"

namespace {

class Drive {
 public:
  Drive() {
    std::string pattern = (std::filesystem::temp_directory_path() / "text-file-bench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    bytes_ = tools::ansi_art_stream(1 << 20).size();
    std::ofstream(root_ / "BIG.ANS", std::ios::binary) << tools::ansi_art_stream(1 << 20);
  }
  ~Drive() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;

  platform::Machine::TestSetup setup() const {
    platform::Machine::TestSetup s;
    s.variables["DOORKIT_DRIVE_C"] = root_.string();
    return s;
  }
  std::size_t bytes() const { return bytes_; }

 private:
  std::filesystem::path root_;
  std::size_t bytes_ = 0;
};

void BM_TextFileAsDisplayed(benchmark::State& state) {
  const Drive drive;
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
  const Drive drive;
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
