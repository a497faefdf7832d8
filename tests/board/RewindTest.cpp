// The rewind ring: stepping back gives exactly the states of the frames before, the surface
// redrawn; a full ring drops its oldest states; resuming after a step back records the new
// frames, never those stepped back over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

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

// A store of a couple of thousand bytes and deltas of two lengths a byte apart (bytes of RAM
// changed between frames): the deltas wrap round the store again and again, and the room left at
// the oldest one is often a byte short of the next delta, the tightest case of all. Every few
// dozen frames the ring is stepped back to the oldest state it holds, each state compared with the
// one kept on the way, and the run resumes from there.
TEST(Rewind, DeltasPackedTightlyRoundTheStoreStayWhole) {
  const std::size_t buffers = RewindRing(0).memoryBytes();
  for (const std::uint32_t shortest : {20u, 45u, 90u, 150u}) {
    RewindRing ring(buffers + 2000, 100000);
    Recorded run(idleRom());
    std::uint32_t random = shortest;
    auto next = [&random](std::uint32_t below) {
      random = random * 1664525u + 1013904223u;
      return (random >> 8) % below;
    };
    bool whole = true;
    for (int round = 0; round < 12 && whole; ++round) {
      const std::uint32_t frames = 20 + next(60);
      for (std::uint32_t frame = 0; frame < frames; ++frame) {
        run.machine->runFrame(run.surface);
        const std::uint32_t changed = shortest + next(2);
        for (std::uint32_t i = 0; i < changed; ++i) {
          run.machine->board.memory[0x200 + i] ^= static_cast<std::uint8_t>(1 + next(255));
        }
        ring.push(*run.machine);
        run.states.push_back(rawState(*run.machine));
      }
      const std::size_t held = ring.states();
      ASSERT_GE(held, 5u) << shortest;
      const std::string where = "deltas of " + std::to_string(shortest) + " bytes, round " +
                                std::to_string(round) + ", of " + std::to_string(held - 1) +
                                " frames held ";
      for (std::size_t back = 1; back < held && whole; ++back) {
        if (!ring.stepBack(*run.machine, run.surface)) {
          ADD_FAILURE() << where << "stepping back stopped after " << back - 1;
          whole = false;
          break;
        }
        const std::string differs =
            difference(rawState(*run.machine), run.states[run.states.size() - 1 - back]);
        if (!differs.empty()) {
          ADD_FAILURE() << where << back << " frames back: " << differs;
          whole = false;
        }
      }
      if (!whole) break;
      EXPECT_FALSE(ring.stepBack(*run.machine, run.surface)) << where;
      run.states.resize(run.states.size() - held + 1);
    }
  }
}

// The store's pages are taken from the system as deltas reach them: a large ring costs little
// resident memory until it holds much.
TEST(Rewind, ResidentMemoryGrowsWithWhatTheRingHolds) {
  auto resident = [] {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t pages = 0;
    statm >> size >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  };
  Recorded run;
  const std::size_t before = resident();
  RewindRing ring(std::size_t{256} << 20);
  const std::size_t made = resident();
  run.frames(ring, 100);
  const std::size_t held = resident();
  const std::size_t buffers = RewindRing(0).memoryBytes();
  // Its buffers, not its 256 MiB; then about what the deltas of 100 frames take, with the states
  // the test keeps beside them.
  EXPECT_LT(made - std::min(made, before), buffers + (std::size_t{4} << 20));
  EXPECT_LT(held - std::min(held, made),
            ring.deltaBytes() + run.states.size() * kRawStateSize + (std::size_t{8} << 20));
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
