// The headless machine: one frame's timed part, its render phase, and Reset.
#include <gtest/gtest.h>

#include <vector>

#include "RomSet.h"

namespace vorlix::test {
namespace {

TEST(Frame, RunsFourThousandStepsThenStoresThePortByte) {
  RomSet roms;
  roms.program.fill(0xEA);  // NOP
  // 4000: LDA #$5A ; STA $2000 ; NOP ...   (the interrupt stays masked after reset)
  roms.put(0x4000, {0xA9, 0x5A, 0x8D, 0x00, 0x20}).vectors(0x4000, 0x4000);
  auto machine = startedMachine(roms);
  ImageSurface surface;
  machine->runFrame(surface);
  EXPECT_EQ(machine->cpu.pc, 0x4005 + 3998);
  EXPECT_EQ(machine->board.memory[kPortIn0], 0x80);
  EXPECT_EQ(machine->frameCount, 1);
  machine->runFrame(surface);
  EXPECT_EQ(machine->cpu.pc, 0x4005 + 3998 + 4000);
  EXPECT_EQ(machine->frameCount, 2);
}

struct PhaseCase {
  const char* what;
  std::vector<std::pair<int, int>> runs;  // frame skip, frames run with it
  std::vector<std::int64_t> rendered;     // frameCount values at which a render happened
};

TEST(Frame, RendersWhenFrameCountIsAMultipleOfFrameSkip) {
  const PhaseCase cases[] = {
      {"skip 1", {{1, 5}}, {0, 1, 2, 3, 4}},
      {"skip 2", {{2, 7}}, {0, 2, 4, 6}},
      {"skip 3", {{3, 10}}, {0, 3, 6, 9}},
      {"3 then 2 at frame 7", {{3, 7}, {2, 6}}, {0, 3, 6, 8, 10, 12}},
      {"2 then 3 at frame 5", {{2, 5}, {3, 5}}, {0, 2, 4, 6, 9}},
      {"1 then 3 at frame 2", {{1, 2}, {3, 3}}, {0, 1, 3}},
  };
  RomSet roms;
  roms.program.fill(0xEA);
  roms.vectors(0x4000, 0x4000);
  for (const PhaseCase& c : cases) {
    auto machine = startedMachine(roms);
    ImageSurface surface;
    std::vector<std::int64_t> rendered;
    for (const auto& [skip, frames] : c.runs) {
      machine->frameSkip = skip;
      for (int i = 0; i < frames; ++i) {
        const auto before = surface.refreshCount();
        const auto count = machine->frameCount;
        machine->runFrame(surface);
        if (surface.refreshCount() != before) rendered.push_back(count);
      }
    }
    EXPECT_EQ(rendered, c.rendered) << c.what;
  }
}

// A program that shows tile 127 (all colour 1) in the bottom-left cell, then idles.
RomSet oneTileProgram() {
  RomSet roms;
  roms.program.fill(0xEA);
  // 4000: LDA #$3F ; STA $1000 ; NOP ...
  roms.put(0x4000, {0xA9, 0x3F, 0x8D, 0x00, 0x10});
  roms.put(0x7000, {0x80, 0xFE});  // 7000: BRA $7000
  roms.vectors(0x4000, 0x7000);
  for (int c = 0; c < 8; ++c) roms.gfx[static_cast<std::size_t>(8 * 127 + c)] = 0xFF;
  return roms;
}

std::size_t nonZeroPixels(const FramePlane& plane) {
  std::size_t n = 0;
  for (const auto& column : plane) {
    for (std::uint8_t v : column) n += v != 0 ? 1 : 0;
  }
  return n;
}

TEST(Reset, ResetsTheProcessorAndClearsThePictureButKeepsTheRest) {
  auto machine = startedMachine(oneTileProgram());
  ImageSurface surface;
  machine->frameSkip = 1;
  machine->runFrame(surface);
  ASSERT_EQ(surface.plotCount(), 64);
  ASSERT_EQ(surface.pixel(0, 248), machine->board.palette[1]);

  Board& board = machine->board;
  board.memory[0x0200] = 0x77;
  board.keyState[kKeyUp] = 1;
  board.frameBuffer[2][5][5] = 9;
  machine->frameSkip = 2;
  machine->cpu.a = 0x12;
  const auto palette = board.palette;
  const auto tiles = board.tilePixels;

  machine->reset(surface);
  EXPECT_EQ(surface.clearCount(), 1);
  EXPECT_EQ(surface.pixel(0, 248), 0u);
  for (const FramePlane& plane : board.frameBuffer) EXPECT_EQ(nonZeroPixels(plane), 0u);
  EXPECT_EQ(machine->cpu.pc, 0x4000);
  EXPECT_EQ(machine->cpu.a, 0);
  EXPECT_EQ(machine->cpu.sp, 0xFF);
  EXPECT_EQ(machine->cpu.p, 0x34);
  EXPECT_EQ(board.memory[0x0200], 0x77);
  EXPECT_EQ(board.memory[kPlayfield], 0x3F);
  EXPECT_EQ(board.keyState[kKeyUp], 1);
  EXPECT_EQ(board.palette, palette);
  EXPECT_EQ(board.tilePixels, tiles);
  EXPECT_EQ(machine->frameSkip, 2);
  EXPECT_EQ(machine->frameCount, 1);

  // The render phase is kept: frame 1 is not rendered at skip 2, frame 2 is, and plots exactly
  // the pixels that are not colour 0.
  surface.resetCounters();
  machine->runFrame(surface);
  EXPECT_EQ(surface.refreshCount(), 0);
  machine->runFrame(surface);
  EXPECT_EQ(surface.refreshCount(), 1);
  EXPECT_EQ(static_cast<std::size_t>(surface.plotCount()), nonZeroPixels(board.frameBuffer[0]));
  EXPECT_EQ(surface.plotCount(), 64);
  EXPECT_EQ(surface.pixel(0, 248), board.palette[1]);
  EXPECT_EQ(surface.pixel(7, 255), board.palette[1]);
  EXPECT_EQ(surface.pixel(8, 248), 0u);
}

}  // namespace
}  // namespace vorlix::test
