// Nothing is allocated while the machine runs: every operator new of this program is counted.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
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

}  // namespace
}  // namespace vorlix::test
