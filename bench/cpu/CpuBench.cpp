// Emulated instructions per second of the core: run6502 over the mixed loop, a stream of NOPs, the
// NOPs as a loop, a branch to itself and a DEX/BNE loop on the flat bus, the mixed loop on the
// board's bus, and step6502 called one instruction at a time (BenchPrograms.h).
#include <benchmark/benchmark.h>

#include "BenchPrograms.h"
#include "FlatBus.h"
#include "vorlix.h"

namespace m6502::bench {
namespace {

template <Bus B>
void runBatches(benchmark::State& state, Program program) {
  BenchMachine<B> m(program);
  for (auto _ : state) {
    m.cpu->run6502(kStepsPerBatch);  // step6502, kStepsPerBatch times
    benchmark::DoNotOptimize(m.cpu->a);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kStepsPerBatch);
}

void BM_Step6502FlatBus(benchmark::State& state) {
  runBatches<FlatBus>(state, Program::loop);
}
BENCHMARK(BM_Step6502FlatBus);

void BM_Run6502Nops(benchmark::State& state) {
  runBatches<FlatBus>(state, Program::nops);
}
BENCHMARK(BM_Run6502Nops);

// The loop shapes: BRA to itself, DEX/BNE, and the NOP stream above as a sled of one-byte steps.
// The NOPs above as a loop closed by a JMP: the same host code per NOP, its dispatch no longer
// always to the same place.
void BM_Run6502NopLoop(benchmark::State& state) {
  runBatches<FlatBus>(state, Program::nopLoop);
}
BENCHMARK(BM_Run6502NopLoop);

void BM_Run6502BranchToSelf(benchmark::State& state) {
  runBatches<FlatBus>(state, Program::branchToSelf);
}
BENCHMARK(BM_Run6502BranchToSelf);

void BM_Run6502CountDown(benchmark::State& state) {
  runBatches<FlatBus>(state, Program::countDown);
}
BENCHMARK(BM_Run6502CountDown);

void BM_Run6502BoardBus(benchmark::State& state) {
  runBatches<vorlix::Board>(state, Program::loop);
}
BENCHMARK(BM_Run6502BoardBus);

// The loop with step6502 called from outside, one instruction per call, as a test does: the
// registers then go back to the object after every instruction.
void BM_Step6502SingleCalls(benchmark::State& state) {
  BenchMachine<FlatBus> m(Program::loop);
  for (auto _ : state) {
    for (int i = 0; i < kStepsPerBatch; ++i) m.cpu->step6502();
    benchmark::DoNotOptimize(m.cpu->a);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kStepsPerBatch);
}
BENCHMARK(BM_Step6502SingleCalls);

}  // namespace
}  // namespace m6502::bench

BENCHMARK_MAIN();
