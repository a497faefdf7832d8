// Speed of rendering and of whole frames of the headless machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "BusyRom.h"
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

// Frames per second on the busy image (items per second = frames per second).
void MachineFrames(benchmark::State& state) {
  const test::RomSet rom = test::busyRom();
  auto machine = std::make_unique<Machine>();
  if (!machine->initMachine(rom.images()).ok()) {
    state.SkipWithError("busy image did not start");
    return;
  }
  machine->reset6502();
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

}  // namespace
}  // namespace vorlix::bench
