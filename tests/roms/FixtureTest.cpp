// Files that earlier builds wrote, kept as they were written: every later build must still load
// the states and verify the movies. A format change that drops one of them fails here, not for a
// player with a shelf of saved games. tests/roms/fixtures/README.md says how each was made.
#include <gtest/gtest.h>

#include "Files.h"
#include "Hash.h"
#include "MachineState.h"
#include "Movie.h"
#include "RomRun.h"

namespace vorlix::test {
namespace {

const std::filesystem::path kFixtures = VORLIX_FIXTURE_DIR;

std::unique_ptr<Machine> started(const std::filesystem::path& folder) {
  auto machine = std::make_unique<Machine>();
  const StartupReport report = machine->initMachine(folder);
  EXPECT_TRUE(report.ok()) << report.message();
  machine->reset6502();
  return machine;
}

// What each state held when it was written: its frame, the processor's pc and the hash that
// format 1 movies check, all read from the machine the file was saved from.
struct StateCase {
  const char* file;
  std::filesystem::path folder;
  std::int64_t frameCount;
  std::int32_t pc;
  std::uint64_t hash;
};

TEST(Fixtures, EveryKeptStateLoadsAsItWasSaved) {
  const StateCase cases[] = {
      {"demo-format1.vstate", kDemoDir, 268, 16541, 0x5056f0f9470b3131},
      {"selftest-format1.vstate", kSelfTestDir, 200, 16630, 0xac71d58471345930},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.file);
    auto machine = started(c.folder);
    const FileRead read = readFileBytes(kFixtures / c.file, kMaxStateFile);
    ASSERT_FALSE(read.fault) << *read.fault;
    const auto fault = loadState(*machine, read.bytes);
    ASSERT_FALSE(fault) << *fault;
    EXPECT_EQ(machine->frameCount, c.frameCount);
    EXPECT_EQ(machine->cpu.pc, c.pc);
    EXPECT_EQ(hashText(stateHash(*machine)), hashText(c.hash));
  }
}

TEST(Fixtures, EveryKeptMovieVerifies) {
  for (const char* file : {"demo-power-on-format1.vmovie", "demo-from-state-format1.vmovie",
                           "demo-power-on-format2.vmovie"}) {
    SCOPED_TRACE(file);
    const MovieRead read = readMovieFile(kFixtures / file);
    ASSERT_FALSE(read.fault) << *read.fault;
    // Written back out, a movie keeps its format and so its checks.
    const MovieRead again = parseMovie(movieText(read.movie));
    ASSERT_FALSE(again.fault) << *again.fault;
    for (const Movie& movie : {read.movie, again.movie}) {
      auto machine = started(kDemoDir);
      ImageSurface surface;
      MoviePlayer player(movie);
      const auto fault = player.begin(*machine, surface);
      ASSERT_FALSE(fault) << *fault;
      while (!player.finished()) player.runFrame(*machine, surface);
      EXPECT_EQ(player.verdict(), "verified");
      EXPECT_EQ(player.framesRun(), 268);
    }
  }
}

// A kept movie with one check changed must not verify: the verdict above is the movie's own.
TEST(Fixtures, AKeptMovieWithAWrongCheckDiverges) {
  MovieRead read = readMovieFile(kFixtures / "demo-power-on-format1.vmovie");
  ASSERT_FALSE(read.fault) << *read.fault;
  for (MovieStep& step : read.movie.steps) {
    if (step.kind == MovieStep::Kind::check) {
      step.hash ^= 1;
      break;
    }
  }
  auto machine = started(kDemoDir);
  ImageSurface surface;
  MoviePlayer player(read.movie);
  ASSERT_FALSE(player.begin(*machine, surface));
  while (!player.finished()) player.runFrame(*machine, surface);
  EXPECT_EQ(player.verdict(), "diverged at frame 60");
}

}  // namespace
}  // namespace vorlix::test
