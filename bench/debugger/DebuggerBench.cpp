// The cost of the debugger on the demo: frames of a game (the controls of a player, so that the
// game's code runs, not only its title screen) with no debugger, with one attached and nothing
// set, and with a few breakpoints whose conditions never hold.
#include <benchmark/benchmark.h>

#include <memory>

#include "Debugger.h"
#include "Movie.h"

namespace vorlix::bench {
namespace {

std::uint8_t gameControls(std::int64_t frame) {
  constexpr std::uint8_t kLeft = 1 << 2, kRight = 1 << 3, kFire = 1 << 4, kStart = 1 << 5;
  if (frame >= 10 && frame < 14) return kStart;
  return static_cast<std::uint8_t>((frame / 40 % 2 == 0 ? kRight : kLeft) |
                                   (frame % 9 < 4 ? kFire : 0));
}

enum class Attached { none, bare, breakpoints, hotLoop };

void DemoFrames(benchmark::State& state, Attached attached) {
  auto machine = std::make_unique<Machine>();
  if (!machine->initMachine(VORLIX_DEMO_DIR).ok()) {
    state.SkipWithError("the demo's ROM set is not built");
    return;
  }
  ImageSurface surface;
  machine->powerOn(1, surface);
  machine->frameSkip = 1;
  std::unique_ptr<Debugger> debugger;
  if (attached != Attached::none) {
    debugger = std::make_unique<Debugger>(*machine);
    if (debugger->loadDebugInfoBeside(VORLIX_DEMO_DIR)) state.SkipWithError("no debug info");
  }
  if (attached == Attached::breakpoints) {
    // What a ROM author sets: three on execute in the game's routines (a condition each that
    // never holds) and one on writes to a variable, the lives, which this game never loses.
    for (const char* where :
         {"irq if a == 1 && frame < 0", "move_enemies if [mode] == 99", "move_bombs if x == 99"}) {
      if (debugger->addBreakpoints(where).fault) state.SkipWithError(where);
    }
    BreakpointSpec setup;
    setup.first = setup.last = debugger->debugInfo()->symbol("lives")->value;
    setup.access = access::write;
    setup.condition = "value == 99";
    if (debugger->addBreakpoint(setup).fault) state.SkipWithError("data breakpoint");
  }
  if (attached == Attached::hotLoop) {
    // The worst place: the loop the game idles in, thousands of instructions a frame, a
    // condition evaluated on every pass; and every write to zero page checked.
    for (const char* where : {"sample_controls if [joy] == 99", "wait_frame if frame < 0"}) {
      if (debugger->addBreakpoints(where).fault) state.SkipWithError(where);
    }
    BreakpointSpec setup;
    setup.first = 0x00;
    setup.last = 0xFF;
    setup.access = access::write;
    setup.condition = "value == 1 && frame < 0";
    if (debugger->addBreakpoint(setup).fault) state.SkipWithError("data breakpoint");
  }
  // Each timing run is the same game: from power-on, kFrames frames.
  constexpr int kFrames = 600;
  for (auto _ : state) {
    state.PauseTiming();
    machine->powerOn(1, surface);
    if (debugger) debugger->forgetHistory();
    state.ResumeTiming();
    for (int frame = 0; frame < kFrames; ++frame) {
      holdControls(machine->board, gameControls(frame));
      if (debugger) {
        if (debugger->runFrame(surface).stopped()) state.SkipWithError("a breakpoint stopped");
      } else {
        machine->runFrame(surface);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK_CAPTURE(DemoFrames, noDebugger, Attached::none)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DemoFrames, attached, Attached::bare)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DemoFrames, fourBreakpoints, Attached::breakpoints)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DemoFrames, hotLoop, Attached::hotLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlix::bench
namespace vorlix::bench {
// The same game run with step6502 4000 times a frame and nothing else: what a debugger that
// saw every instruction would cost at the least.
void StepFloor(benchmark::State& state) {
  auto machine = std::make_unique<Machine>();
  machine->initMachine(VORLIX_DEMO_DIR);
  ImageSurface surface;
  machine->frameSkip = 1;
  for (auto _ : state) {
    state.PauseTiming();
    machine->powerOn(1, surface);
    state.ResumeTiming();
    for (int frame = 0; frame < 600; ++frame) {
      holdControls(machine->board, gameControls(frame));
      for (int i = 0; i < 4000; ++i) machine->cpu.step6502();
      machine->board.memory[kPortIn0] = kFrameEnd;
      machine->board.renderScreen(surface);
      ++machine->frameCount;
    }
  }
}
BENCHMARK(StepFloor)->Unit(benchmark::kMillisecond);
}  // namespace vorlix::bench
