// The rewind ring: stepping back gives exactly the states of the frames before, the surface
// redrawn; a full ring drops its oldest states; resuming after a step back records the new
// frames, never those stepped back over.
#include <gtest/gtest.h>

#include "BusyRom.h"
#include "Rewind.h"
#include "StateBytes.h"

namespace vorlix::test {
namespace {

// A machine of the busy image (every frame changes RAM, sprites and the playfield) with keys
// that change as it runs.
struct Recorded {
  std::unique_ptr<Machine> machine;
  ImageSurface surface;
  std::vector<std::vector<std::uint8_t>> states;  // after each frame pushed

  explicit Recorded(const RomSet& roms = busyRom()) : machine(startedMachine(roms)) {
    machine->frameSkip = 1;
  }
  void frames(RewindRing& ring, int n) {
    for (int i = 0; i < n; ++i) {
      machine->board.keyState[kKeyRight] = static_cast<std::uint8_t>(machine->frameCount % 5 < 2);
      machine->runFrame(surface);
      ring.push(*machine);
      states.push_back(rawState(*machine));
    }
  }
  bool surfaceShowsPlaneOne() const {
    for (int x = 0; x < kScreenWidth; ++x) {
      for (int y = 0; y < kScreenHeight; ++y) {
        const auto index =
            machine->board.frameBuffer[1][static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
        if (surface.pixel(x, y) != machine->board.palette[index]) return false;
      }
    }
    return true;
  }
};

// A program that waits with the interrupt masked: from frame to frame only the registers and the
// frame counter change, and the deltas are short enough to be kept as they are.
RomSet idleRom() {
  RomSet roms;
  roms.put(0x4000, {0xA9, 0x3F, 0x8D, 0x00, 0x10, 0x80, 0xFE});  // LDA #$3F ; STA $1000 ; BRA *
  roms.vectors(0x4000, 0x4000);
  for (std::size_t k = 0; k < roms.gfx.size(); ++k) roms.gfx[k] = static_cast<std::uint8_t>(k);
  return roms;
}

TEST(Rewind, StepsBackThroughEveryFrameToTheOldest) {
  for (const auto& [what, roms] : {std::pair{"busy", busyRom()}, std::pair{"idle", idleRom()}}) {
    RewindRing ring;
    Recorded run(roms);
    run.frames(ring, 120);
    EXPECT_EQ(ring.states(), 120u);
    for (int back = 1; back < 120; ++back) {
      ASSERT_TRUE(ring.stepBack(*run.machine, run.surface)) << what << back;
      ASSERT_EQ(
          difference(rawState(*run.machine), run.states[static_cast<std::size_t>(119 - back)]), "")
          << what << ", " << back << " frames back";
    }
    EXPECT_TRUE(run.surfaceShowsPlaneOne()) << what;
    EXPECT_EQ(ring.states(), 1u);
    const auto oldest = everything(*run.machine);
    EXPECT_FALSE(ring.stepBack(*run.machine, run.surface));
    EXPECT_EQ(everything(*run.machine), oldest) << what;
  }
}

TEST(Rewind, ResumingRecordsTheNewFramesOnly) {
  RewindRing ring;
  Recorded run;
  run.frames(ring, 50);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(ring.stepBack(*run.machine, run.surface));
  run.states.resize(30);                    // frames 31 to 50 are stepped back over
  run.machine->board.keyState[kKeyUp] = 1;  // and the play goes another way
  run.frames(ring, 10);
  EXPECT_EQ(ring.states(), 40u);
  for (int back = 1; back < 40; ++back) {
    ASSERT_TRUE(ring.stepBack(*run.machine, run.surface));
    ASSERT_EQ(difference(rawState(*run.machine), run.states[static_cast<std::size_t>(39 - back)]),
              "")
        << back << " frames back";
  }
  EXPECT_FALSE(ring.stepBack(*run.machine, run.surface));
}

// However small its memory or its count of states, the ring keeps the newest states that fit and
// gives them back exactly.
TEST(Rewind, AFullRingDropsItsOldestStates) {
  struct Case {
    const char* what;
    std::size_t bytes;
    std::size_t maxStates;
    std::size_t fewest, most;  // states held after 80 frames
  };
  // What a ring needs for its buffers before any delta; 10 KB more hold a handful of the busy
  // image's deltas, so that the store wraps round many times.
  const std::size_t buffers = RewindRing(0).memoryBytes();
  for (const Case& c : {Case{"room for a few deltas", buffers + 10000, 1000, 3, 20},
                        Case{"room for no delta", buffers + 100, 1000, 1, 1},
                        Case{"ten states at most", RewindRing::kDefaultBytes, 10, 10, 10},
                        Case{"one state at most", RewindRing::kDefaultBytes, 1, 1, 1}}) {
    RewindRing ring(c.bytes, c.maxStates);
    EXPECT_LE(ring.memoryBytes(), c.bytes) << c.what;
    Recorded run;
    run.frames(ring, 80);
    const std::size_t held = ring.states();
    EXPECT_GE(held, c.fewest) << c.what;
    EXPECT_LE(held, c.most) << c.what;
    for (std::size_t back = 1; back < held; ++back) {
      ASSERT_TRUE(ring.stepBack(*run.machine, run.surface)) << c.what;
      ASSERT_EQ(difference(rawState(*run.machine), run.states[79 - back]), "") << c.what;
    }
    EXPECT_FALSE(ring.stepBack(*run.machine, run.surface)) << c.what;
    EXPECT_LE(ring.deltaBytes(), c.bytes) << c.what;
  }
}

TEST(Rewind, HoldsTheStatesOfAFewFramesInTheirDeltas) {
  RewindRing ring;
  Recorded run;
  run.frames(ring, 200);
  // The busy image changes a few hundred bytes of RAM and the sprites' pixels every frame.
  EXPECT_LT(ring.deltaBytes() / 199, kRawStateSize / 20);
  ring.clear();
  EXPECT_EQ(ring.states(), 0u);
  EXPECT_FALSE(ring.stepBack(*run.machine, run.surface));
}

}  // namespace
}  // namespace vorlix::test
