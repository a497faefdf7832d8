// Speed of rendering, of whole frames of the headless machine, and of the rewind ring.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "BusyRom.h"
#include "MachineState.h"
#include "Movie.h"
#include "Rewind.h"
#include "vorlix.h"

namespace vorlix::bench {
namespace {

// Counts plots so that the compiler cannot drop them, like a window that stores pixels.
class CountingSurface : public PictureSurface {
 public:
  void plot(int x, int y, std::uint32_t colour) override {
    sum += colour + static_cast<std::uint32_t>(x + y);
    ++plots;
  }
  void refresh() override { ++refreshes; }
  void clearToBlack() override {}
  std::uint64_t sum = 0;
  std::int64_t refreshes = 0;
  std::int64_t plots = 0;
};

// Tile 64 all colour 1, tile 65 all colour 2: playfield codes 0 and 1 differ at every pixel.
std::unique_ptr<Board> twoTileBoard() {
  auto board = std::make_unique<Board>();
  for (int i = 0; i < 64; ++i) {
    board->tilePixels[static_cast<std::size_t>(64 * 64 + i)] = 1;
    board->tilePixels[static_cast<std::size_t>(64 * 65 + i)] = 2;
  }
  board->setPalette();
  board->tilesChanged();
  for (int j = 0; j < kSpriteCount; ++j) {
    board->memory[static_cast<std::size_t>(kSpriteQ + j)] = kHiddenSprite;
  }
  return board;
}

void RenderNothingChanged(benchmark::State& state) {
  auto board = twoTileBoard();
  CountingSurface surface;
  board->renderScreen(surface);
  for (auto _ : state) board->renderScreen(surface);
  benchmark::DoNotOptimize(surface.sum);
}
BENCHMARK(RenderNothingChanged)->Unit(benchmark::kMicrosecond);

void RenderEverythingChanged(benchmark::State& state) {
  auto board = twoTileBoard();
  CountingSurface surface;
  std::uint8_t code = 0;
  for (auto _ : state) {
    code ^= 1;
    for (std::int32_t a = kPlayfield; a < kPlayfieldEnd; ++a)
      board->memory[static_cast<std::size_t>(a)] = code;
    board->renderScreen(surface);
  }
  benchmark::DoNotOptimize(surface.sum);
}
BENCHMARK(RenderEverythingChanged)->Unit(benchmark::kMicrosecond);

// The whole composition and comparison with nothing to plot: every render finds its playfield
// codes changed (tiles 64 and 66 in turn), but the two tiles look the same.
void RenderFullNothingPlotted(benchmark::State& state) {
  auto board = twoTileBoard();
  for (int i = 0; i < 64; ++i) board->tilePixels[static_cast<std::size_t>(64 * 66 + i)] = 1;
  board->tilesChanged();
  CountingSurface surface;
  std::uint8_t code = 0;
  board->renderScreen(surface);
  for (auto _ : state) {
    code ^= 2;
    for (std::int32_t a = kPlayfield; a < kPlayfieldEnd; ++a)
      board->memory[static_cast<std::size_t>(a)] = code;
    board->renderScreen(surface);
  }
  if (surface.plots != 240 * 256) state.SkipWithError("plotted more than the first frame");
  benchmark::DoNotOptimize(surface.sum);
}
BENCHMARK(RenderFullNothingPlotted)->Unit(benchmark::kMicrosecond);

// The image's machine, reset and ready to run frames; false (and the benchmark skipped) when
// the image does not start.
bool startMachine(benchmark::State& state, const test::RomSet& rom,
                  std::unique_ptr<Machine>& machine) {
  machine = std::make_unique<Machine>();
  if (!machine->initMachine(rom.images()).ok()) {
    state.SkipWithError("image did not start");
    return false;
  }
  machine->reset6502();
  return true;
}

// Frames per second on the busy image (items per second = frames per second).
void MachineFrames(benchmark::State& state) {
  std::unique_ptr<Machine> machine;
  if (!startMachine(state, test::busyRom(), machine)) return;
  machine->frameSkip = static_cast<std::int32_t>(state.range(0));
  CountingSurface surface;
  for (int i = 0; i < 60; ++i) machine->runFrame(surface);  // past the start-up code
  surface.plots = surface.refreshes = 0;
  for (auto _ : state) machine->runFrame(surface);
  state.SetItemsProcessed(state.iterations());
  // How much the picture changes: pixels plotted per rendered frame.
  state.counters["plots_per_render"] =
      static_cast<double>(surface.plots) /
      static_cast<double>(std::max<std::int64_t>(1, surface.refreshes));
  benchmark::DoNotOptimize(surface.sum);
}
BENCHMARK(MachineFrames)->Arg(1)->Arg(3)->ArgName("frameSkip")->Unit(benchmark::kMicrosecond);

// A machine's sections read back into it, as a load and each step back of the rewind ring do:
// every check of the sections, then the copy.
void StateRead(benchmark::State& state) {
  std::unique_ptr<Machine> machine;
  if (!startMachine(state, test::busyRom(), machine)) return;
  CountingSurface surface;
  for (int i = 0; i < 60; ++i) machine->runFrame(surface);
  std::vector<std::uint8_t> sections(kRawStateSize);
  writeRawState(*machine, std::span(sections).first<kRawStateSize>());
  for (auto _ : state) {
    if (readRawState(*machine, sections)) {
      state.SkipWithError("the sections were refused");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StateRead)->Unit(benchmark::kMicrosecond);

// A program that redraws the whole screen every frame, as a scrolling game does: it adds one to
// every playfield code and sprite byte, over and over (some three times a frame).
//   4000: LDX #$00
//   4002: INC $1000,X ; INC $1100,X ; INC $1200,X ; INC $1300,X ; INX ; BNE $4002 ; BRA $4000
test::RomSet wholeScreenRom() {
  test::RomSet rom;
  rom.put(0x4000, {0xA2, 0x00, 0xFE, 0x00, 0x10, 0xFE, 0x00, 0x11, 0xFE, 0x00, 0x12, 0xFE, 0x00,
                   0x13, 0xE8, 0xD0, 0xF1, 0x80, 0xED});
  rom.vectors(0x4000, 0x4000);
  for (std::size_t k = 0; k < rom.gfx.size(); ++k) {
    rom.gfx[k] = static_cast<std::uint8_t>((k * 37) ^ (k >> 3) ^ 0x5A);
  }
  return rom;
}

// A program that fills the playfield and the sprites with pseudo-random codes, over and over: a
// new picture of noise every frame, the worst a delta can meet.
//   4000: LDX #$00
//   4002: LDA $0400 ; STA $1000,X ; LDA $0401 ; STA $1100,X ; LDA $0402 ; STA $1200,X
//         LDA $0403 ; STA $1300,X ; INX ; BNE $4002 ; BRA $4000
test::RomSet noiseRom() {
  test::RomSet rom = wholeScreenRom();
  rom.put(0x4000, {0xA2, 0x00, 0xAD, 0x00, 0x04, 0x9D, 0x00, 0x10, 0xAD, 0x01, 0x04,
                   0x9D, 0x00, 0x11, 0xAD, 0x02, 0x04, 0x9D, 0x00, 0x12, 0xAD, 0x03,
                   0x04, 0x9D, 0x00, 0x13, 0xE8, 0xD0, 0xE5, 0x80, 0xE1});
  return rom;
}

// The rewind ring on the busy image (0), on one that redraws the whole screen every frame (1) and
// on noise (2), at frame skip 1.
bool startRewindMachine(benchmark::State& state, std::unique_ptr<Machine>& machine) {
  const test::RomSet rom = state.range(0) == 0   ? test::busyRom()
                           : state.range(0) == 1 ? wholeScreenRom()
                                                 : noiseRom();
  if (!startMachine(state, rom, machine)) return false;
  machine->frameSkip = 1;
  return true;
}

// Its cost per frame, the frame itself included, at frame skip 1.
void RewindPush(benchmark::State& state) {
  std::unique_ptr<Machine> machine;
  if (!startRewindMachine(state, machine)) return;
  CountingSurface surface;
  RewindRing ring(RewindRing::kDefaultBytes, std::size_t{1} << 30);
  for (auto _ : state) {
    machine->runFrame(surface);
    ring.push(*machine);
  }
  state.SetItemsProcessed(state.iterations());
  benchmark::DoNotOptimize(surface.sum);
}
BENCHMARK(RewindPush)->Arg(0)->Arg(1)->Arg(2)->ArgName("image")->Unit(benchmark::kMicrosecond);

// Once: how long a ring of the default 64 MiB holds, without its cap of five minutes. It is
// filled until the oldest states are dropped and the count stops growing: seconds_held at 60
// frames a second, and the bytes a state's delta takes.
void RewindFull(benchmark::State& state) {
  std::unique_ptr<Machine> machine;
  if (!startRewindMachine(state, machine)) return;
  CountingSurface surface;
  RewindRing ring(RewindRing::kDefaultBytes, std::size_t{1} << 30);
  std::size_t held = 0;
  for (auto _ : state) {
    held = 0;
    for (int frame = 0; frame < 400000 && ring.states() >= held; ++frame) {
      held = ring.states();
      machine->runFrame(surface);
      ring.push(*machine);
    }
  }
  state.counters["seconds_held"] = static_cast<double>(held) / 60.0;
  state.counters["bytes_per_state"] =
      static_cast<double>(ring.deltaBytes()) /
      static_cast<double>(std::max<std::size_t>(1, ring.states() - 1));
  state.counters["ring_MiB"] = static_cast<double>(ring.memoryBytes()) / (1 << 20);
  benchmark::DoNotOptimize(surface.sum);
}
BENCHMARK(RewindFull)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("image")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A movie's playback against a plain run of the same frames (items per second = frames per
// second): the busy image from power-on for 600 frames at frame skip 1, the controls changing now
// and then, run by hand (0) and played from the movie with its checks (1). Their ratio is what
// playing a movie costs.
void MoviePlayback(benchmark::State& state) {
  constexpr int kFrames = 600;
  constexpr std::uint64_t kSeed = 99;
  std::unique_ptr<Machine> machine;
  if (!startMachine(state, test::busyRom(), machine)) return;
  machine->frameSkip = 1;
  CountingSurface surface;
  std::vector<std::uint8_t> held(kFrames);
  for (int frame = 0; frame < kFrames; ++frame) {
    held[static_cast<std::size_t>(frame)] = static_cast<std::uint8_t>(frame / 45 % 7 << 2);
  }
  MovieRecorder recorder = MovieRecorder::fromPowerOn(*machine, surface, kSeed);
  for (const std::uint8_t controls : held) {
    holdControls(machine->board, controls);
    recorder.runFrame(*machine, surface);
  }
  const Movie movie = recorder.finish(*machine);
  const bool played = state.range(0) == 1;
  for (auto _ : state) {
    if (played) {
      MoviePlayer player(movie);
      if (player.begin(*machine, surface)) {
        state.SkipWithError("the movie was refused");
        return;
      }
      while (!player.finished()) player.runFrame(*machine, surface);
      if (player.divergedAt()) {
        state.SkipWithError("the movie diverged");
        return;
      }
    } else {
      machine->powerOn(kSeed, surface);
      for (const std::uint8_t controls : held) {
        holdControls(machine->board, controls);
        machine->runFrame(surface);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  benchmark::DoNotOptimize(surface.sum);
}
BENCHMARK(MoviePlayback)->Arg(0)->Arg(1)->ArgName("played")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlix::bench
