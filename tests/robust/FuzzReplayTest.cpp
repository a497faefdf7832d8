// Replays through the fuzz targets' own code: every input that a fuzz run found faulty (kept in
// fuzz-inputs/<target>/ once fixed), our ROM sets, and machine runs built to reach the edges that
// random inputs reach only rarely.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "CpuHarness.h"
#include "MachineHarness.h"
#include "RomLoaderHarness.h"

namespace vorlix::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct SavedInput {
  std::string target;  // machine, cpu or rom_loader
  fs::path file;
};

std::vector<SavedInput> savedInputs() {
  std::vector<SavedInput> inputs;
  for (const char* target : {"machine", "cpu", "rom_loader"}) {
    const fs::path folder = fs::path(VORLIX_FUZZ_INPUTS) / target;
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file()) inputs.push_back({target, entry.path()});
    }
  }
  std::sort(inputs.begin(), inputs.end(),
            [](const SavedInput& a, const SavedInput& b) { return a.file < b.file; });
  return inputs;
}

void PrintTo(const SavedInput& input, std::ostream* out) {
  *out << input.file;
}

class SavedFuzzInput : public testing::TestWithParam<SavedInput> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SavedFuzzInput);

TEST_P(SavedFuzzInput, PassesItsTargetsChecks) {
  const SavedInput& input = GetParam();
  const std::vector<std::uint8_t> bytes = readAll(input.file);
  const auto failure = input.target == "machine" ? runMachineInput(bytes)
                       : input.target == "cpu"   ? runCpuInput(bytes)
                                                 : runRomLoaderInput(bytes);
  EXPECT_FALSE(failure) << input.file << ": " << *failure;
}

INSTANTIATE_TEST_SUITE_P(, SavedFuzzInput, testing::ValuesIn(savedInputs()),
                         [](const testing::TestParamInfo<SavedInput>& p) {
                           std::string name = p.param.target + "_" + p.param.file.stem().string();
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });

// Keys held and let go, Reset, and frame skip changed, some of them in the same frame.
std::vector<ScriptEvent> restlessScript() {
  std::vector<ScriptEvent> script;
  for (int i = 0; i < 120; ++i) {
    const auto n = static_cast<std::uint8_t>(i);
    script.push_back({static_cast<std::uint8_t>(i % 3 == 0 ? 0 : 1), Action::frameSkip, n});
    script.push_back(
        {0, i % 2 ? Action::keyUp : Action::keyDown, static_cast<std::uint8_t>(n * 37)});
    if (i % 7 == 0) script.push_back({0, Action::reset, 0});
    if (i % 50 == 49) script.push_back({0, Action::releaseAll, 0});
  }
  return script;
}

TEST(MachineRuns, VideoMemoryRewrittenAtRandomEveryFrame) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    MachineInput input = randomVideoInput(seed);
    input.script = restlessScript();
    const auto failure = runMachine(input);
    EXPECT_FALSE(failure) << "seed " << seed << ": " << *failure;
  }
}

TEST(MachineRuns, OurRomSetsWithKeysResetsAndFrameSkipChanges) {
  int sets = 0;
  for (const char* set : {"demo", "selftest"}) {
    const auto roms = test::RomSet::read(fs::path(VORLIX_ROM_SETS) / set);
    if (!roms) continue;
    ++sets;
    MachineInput input;
    input.roms = *roms;
    EXPECT_FALSE(runMachine(input)) << set;
    MachineInput restless = input;
    restless.script = restlessScript();
    const auto failure = runMachine(restless);
    EXPECT_FALSE(failure) << set << ": " << *failure;
  }
  if (sets == 0) GTEST_SKIP() << "no ROM set built in " << VORLIX_ROM_SETS;
}

// Starting registers that a program reaches only by running off the end of memory or by a stack
// that wraps: pc on the last bytes of the address space, sp at both ends, the interrupt due.
TEST(MachineRuns, RegistersAtTheEdges) {
  struct Edge {
    std::int32_t pc;
    std::uint8_t sp;
    std::uint8_t p;
    std::int32_t cycleCount;
  };
  for (const Edge& edge :
       {Edge{131744, 0x00, 0x00, 7999}, Edge{131743, 0xFF, 0x00, 7990}, Edge{0xFFFF, 0x01, 0x08, 0},
        Edge{0x10000, 0x80, 0xFF, 7999}, Edge{0x0000, 0x00, 0x00, 7999}}) {
    MachineInput input = randomVideoInput(7);
    input.frames = 20;
    input.setRegisters = true;
    input.pc = edge.pc;
    input.sp = edge.sp;
    input.p = edge.p;
    input.cycleCount = edge.cycleCount;
    const auto failure = runMachine(input);
    EXPECT_FALSE(failure) << "pc " << edge.pc << ": " << *failure;
  }
}

}  // namespace
}  // namespace vorlix::fuzz
