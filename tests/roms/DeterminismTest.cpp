// Our ROM sets run the same from a state however the run is cut: N frames straight, and the same N
// with the state saved after any of them and loaded into another machine, end in the same state
// and the same picture. A movie of a game plays back "verified". States saved by an earlier build
// load and run on to the state that build reached.
#include <gtest/gtest.h>

#include "Hash.h"
#include "MachineState.h"
#include "Movie.h"
#include "RomRun.h"
#include "StateBytes.h"

namespace vorlix::test {
namespace {

constexpr int kFrames = 240;
constexpr std::uint64_t kSeed = 20240601;

struct SetCase {
  const char* name;
  std::filesystem::path folder;
  std::uint8_t (*controls)(int frame);  // the controls held in frame n (kMovieControls' bits)
};

// A game: started with 1, the ship moved right and left, firing now and then.
std::uint8_t demoControls(int frame) {
  constexpr std::uint8_t kLeft = 1 << 2, kRight = 1 << 3, kFire = 1 << 4, kStart = 1 << 5;
  if (frame >= 10 && frame < 14) return kStart;
  if (frame < 30) return 0;
  return static_cast<std::uint8_t>((frame / 40 % 2 == 0 ? kRight : kLeft) |
                                   (frame % 9 < 4 ? kFire : 0));
}

// The self-test wants every key up.
std::uint8_t noControls(int) {
  return 0;
}

const SetCase kSets[] = {{"demo", kDemoDir, demoControls}, {"selftest", kSelfTestDir, noControls}};

std::unique_ptr<Machine> started(const std::filesystem::path& folder) {
  auto machine = std::make_unique<Machine>();
  const StartupReport report = machine->initMachine(folder);
  EXPECT_TRUE(report.ok()) << report.message();
  return machine;
}

// Frames from..to - 1 of the run: the set's controls, and frame skip 1 from frame 100 on, so that
// both render phases are crossed.
void run(Machine& machine, PictureSurface& surface, const SetCase& set, int from, int to) {
  for (int frame = from; frame < to; ++frame) {
    if (frame == 100) machine.frameSkip = 1;
    holdControls(machine.board, set.controls(frame));
    machine.runFrame(surface);
  }
}

TEST(Determinism, ASaveAndLoadAnywhereChangesNothing) {
  for (const SetCase& set : kSets) {
    ImageSurface straightSurface;
    auto straight = started(set.folder);
    straight->powerOn(kSeed, straightSurface);
    run(*straight, straightSurface, set, 0, kFrames);
    const std::vector<std::uint8_t> end = rawState(*straight);

    for (int split : {0, 1, 2, 3, 59, 99, 100, 101, 177, kFrames - 1, kFrames}) {
      ImageSurface firstSurface;
      auto first = started(set.folder);
      first->powerOn(kSeed, firstSurface);
      run(*first, firstSurface, set, 0, split);
      const std::vector<std::uint8_t> file = saveState(*first);

      // Another machine of the set, with another seed and a few frames run.
      ImageSurface surface;
      auto second = started(set.folder);
      second->reset6502();
      for (int i = 0; i < 5; ++i) second->runFrame(surface);
      ASSERT_EQ(loadState(*second, file), std::nullopt) << set.name << ", split " << split;
      second->board.redrawSurface(surface);
      run(*second, surface, set, split, kFrames);
      EXPECT_EQ(difference(rawState(*second), end), "") << set.name << ", split " << split;
      int pixels = 0;
      for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x)
          pixels += surface.pixel(x, y) != straightSurface.pixel(x, y);
      }
      EXPECT_EQ(pixels, 0) << set.name << ", split " << split << ": pixels that differ";
    }
  }
}

TEST(Determinism, AMovieOfAGamePlaysBackVerified) {
  for (const SetCase& set : kSets) {
    ImageSurface surface;
    auto machine = started(set.folder);
    MovieRecorder recorder = MovieRecorder::fromPowerOn(*machine, surface, kSeed);
    for (int frame = 0; frame < 600; ++frame) {
      holdControls(machine->board, set.controls(frame));
      if (frame == 200) machine->frameSkip = 1;
      if (frame == 400) recorder.reset(*machine, surface);
      recorder.runFrame(*machine, surface);
    }
    const MovieRead read = parseMovie(movieText(recorder.finish(*machine)));
    ASSERT_EQ(read.fault, std::nullopt) << set.name;

    ImageSurface playedSurface;
    auto played = started(set.folder);
    MoviePlayer player(read.movie);
    ASSERT_EQ(player.begin(*played, playedSurface), std::nullopt) << set.name;
    while (!player.finished()) player.runFrame(*played, playedSurface);
    EXPECT_EQ(player.verdict(), "verified") << set.name;
    EXPECT_EQ(player.framesRun(), 600) << set.name;
  }
}

// State files kept from an earlier build (the demo in a game, at frame skip 3 and then 1; the
// self-test part-way through its checks), each loaded and run on with its set's controls. The
// hash after the run is the one that build reached from the same file: a change of the core or
// the board that alters any step, a cycle count or a port byte shows here. Made with the runner:
//   vorlix-runner --input game.txt --seed 7 --save-state demo-in-game.vstate roms/demo
//     (game.txt: 20 frames idle, 4 with 1, 30 idle, 90 right and fire, 56 left and fire)
//   vorlix-runner --seed 7 --frames 150 --save-state selftest-150.vstate roms/selftest
TEST(Determinism, AStateSavedEarlierRunsOnToTheSameHash) {
  struct SavedCase {
    const SetCase& set;
    const char* file;
    std::uint64_t hash;  // stateHash after the run, from the build that saved the file
  };
  const SavedCase cases[] = {
      {kSets[0], "demo-in-game.vstate", 0xb0ecbe925ad21b86},
      {kSets[1], "selftest-150.vstate", 0x635e946ab53c5a19},
  };
  for (const SavedCase& c : cases) {
    ImageSurface surface;
    auto machine = started(c.set.folder);
    ASSERT_EQ(loadStateFile(*machine, kRomsDataDir / c.file), std::nullopt) << c.file;
    machine->board.redrawSurface(surface);
    run(*machine, surface, c.set, 30, 30 + kFrames);
    EXPECT_EQ(hashText(stateHash(*machine)), hashText(c.hash)) << c.file;
  }
}

}  // namespace
}  // namespace vorlix::test
