// Cost of one code expansion: typical report lines (a row's two halves, the
// header) and a 255-character line dense with codes, in both passes.
#include <benchmark/benchmark.h>

#include <string>

#include "doorkit/expand_codes.h"
#include "doorkit/kit.h"
#include "platform/machine.h"

namespace {

using doorkit::ExpandPass;
using doorkit::MarkedText;

// A kit as after the start-up: an ANSI caller, blocks created.
struct BenchKit {
  platform::Machine machine{platform::Machine::TestSetup{}};
  doorkit::Kit kit{machine};
  BenchKit() {
    doorkit::CreateBlocks(kit);
    kit.drop.Emulation = "ANS";
    kit.drop.UserName = "Rick Rocket";
    kit.drop.TimeLeft = 3600;
    kit.drop.ScreenLines = 24;
    kit.session().ScreenRows = 25;
  }
};

MarkedText row_left() {
  MarkedText t;
  t.append("@X03").append(" 7").append("  ").append("@X07");
  t.append_user("Bartholomew Fitz").append(" ").append("@X03");
  t.append_user("Dublin, Ireland      ").append(" ").append("@X02").append("    31.250.000");
  return t;
}

MarkedText row_right() {
  return MarkedText(" @X05     2.500.000 @X04   133");
}

MarkedText header() {
  return MarkedText(
      "@CLS@@X16 #  Name/Handle      Group/Location          Upload-Bytes   Dnload-Bytes  Calls");
}

// 255 characters, nearly all of them codes: colours, values, width suffixes.
MarkedText dense() {
  std::string s;
  const std::string unit = "@X1F@NAME:A8@@x0e@TIMELEFT@:B4@@X07@TIME@@UPBYTES@";
  while (s.size() + unit.size() <= 255) s += unit;
  s.resize(255, 'x');
  return MarkedText(s);
}

void expand(benchmark::State& state, const MarkedText& text, ExpandPass pass) {
  BenchKit b;
  for (auto _ : state) {
    doorkit::Pieces pieces;
    doorkit::ExpandCodes(b.kit, text, pieces, pass);
    benchmark::DoNotOptimize(pieces);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.text.size()));
}

void BM_ExpandRowLeft(benchmark::State& state) {
  expand(state, row_left(), ExpandPass::kLive);
}
void BM_ExpandRowRight(benchmark::State& state) {
  expand(state, row_right(), ExpandPass::kLive);
}
void BM_ExpandHeader(benchmark::State& state) {
  expand(state, header(), ExpandPass::kLive);
}
void BM_ExpandDense255Live(benchmark::State& state) {
  expand(state, dense(), ExpandPass::kLive);
}
void BM_ExpandDense255Quiet(benchmark::State& state) {
  expand(state, dense(), ExpandPass::kQuiet);
}

BENCHMARK(BM_ExpandRowLeft);
BENCHMARK(BM_ExpandRowRight);
BENCHMARK(BM_ExpandHeader);
BENCHMARK(BM_ExpandDense255Live);
BENCHMARK(BM_ExpandDense255Quiet);

}  // namespace
