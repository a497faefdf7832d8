// Nothing is allocated while the machine runs: every operator new of this program is counted.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "BusyRom.h"
#include "Movie.h"
#include "Rewind.h"
#include "RomSet.h"

namespace vorlix::test {
namespace {

TEST(Allocation, FramesRendersAndResetsAllocateNothing) {
  RomSet roms;
  // 4000: CLI
  // 4001: LDA $0400 ; STA $1000,X ; STA $13D0,X ; LDA $2000 ; LDA $2010 ; INX ; BRA $4001
  roms.put(0x4000, {0x58, 0xAD, 0x00, 0x04, 0x9D, 0x00, 0x10, 0x9D, 0xD0, 0x13, 0xAD, 0x00, 0x20,
                    0xAD, 0x10, 0x20, 0xE8, 0x80, 0xEE});
  roms.put(0x4100, {0xE6, 0x20, 0x40});  // 4100: INC $20 ; RTI
  roms.vectors(0x4000, 0x4100);
  for (std::size_t k = 0; k < roms.gfx.size(); ++k) roms.gfx[k] = static_cast<std::uint8_t>(k * 29);
  auto machine = startedMachine(roms);
  ImageSurface surface;
  machine->frameSkip = 1;
  machine->runFrame(surface);

  const std::size_t before = allocationCount();
  for (int frame = 0; frame < 50; ++frame) machine->runFrame(surface);
  machine->reset(surface);
  machine->frameSkip = 2;
  for (int frame = 0; frame < 50; ++frame) machine->runFrame(surface);
  EXPECT_EQ(allocationCount(), before);
  EXPECT_GT(surface.plotCount(), 0);
  EXPECT_GT(machine->board.memory[0x20], 0);  // the interrupt ran
}

// The rewind ring runs every frame, a recording and a playback too: their buffers are made
// beforehand, and a frame through them allocates nothing.
TEST(Allocation, RewindRecordingAndPlaybackAllocateNothingPerFrame) {
  auto machine = startedMachine(busyRom());
  ImageSurface surface;
  machine->frameSkip = 1;
  RewindRing ring;
  MovieRecorder recorder = MovieRecorder::fromPowerOn(*machine, surface, 9, 5);

  std::size_t before = allocationCount();
  for (int frame = 0; frame < 60; ++frame) {
    machine->board.keyState[kKeyLeft] = static_cast<std::uint8_t>(frame % 3 == 0);
    if (frame == 30) recorder.reset(*machine, surface);
    if (frame == 40) machine->frameSkip = 2;
    recorder.runFrame(*machine, surface);
    ring.push(*machine);
  }
  EXPECT_EQ(allocationCount(), before);
  MoviePlayer player(recorder.finish(*machine));
  before = allocationCount();
  for (int frame = 0; frame < 20; ++frame) ASSERT_TRUE(ring.stepBack(*machine, surface));
  EXPECT_EQ(allocationCount(), before);

  ASSERT_EQ(player.begin(*machine, surface), std::nullopt);
  before = allocationCount();
  while (!player.finished()) player.runFrame(*machine, surface);
  EXPECT_EQ(allocationCount(), before);
  EXPECT_EQ(player.verdict(), "verified");
}

}  // namespace
}  // namespace vorlix::test
