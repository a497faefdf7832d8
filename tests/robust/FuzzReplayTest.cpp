// Replays through the fuzz targets' own code: every input that a fuzz run found faulty (kept in
// fuzz-inputs/<target>/ once fixed), our ROM sets, and machine runs built to reach the edges that
// random inputs reach only rarely.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "CpuHarness.h"
#include "DebugInfoHarness.h"
#include "MachineHarness.h"
#include "Movie.h"
#include "MovieHarness.h"
#include "RomLoaderHarness.h"
#include "StateBytes.h"
#include "StateHarness.h"

namespace vorlix::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct SavedInput {
  std::string target;  // machine, cpu, rom_loader, state, movie or debug_info
  fs::path file;
};

std::vector<SavedInput> savedInputs() {
  std::vector<SavedInput> inputs;
  for (const char* target : {"machine", "cpu", "rom_loader", "state", "movie", "debug_info"}) {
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
  const auto failure = input.target == "machine"      ? runMachineInput(bytes)
                       : input.target == "cpu"        ? runCpuInput(bytes)
                       : input.target == "rom_loader" ? runRomLoaderInput(bytes)
                       : input.target == "state"      ? runStateInput(bytes)
                       : input.target == "movie"      ? runMovieInput(bytes)
                                                      : runDebugInput(bytes);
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

// State files made in each of the state target's ways: whole, cut, with a byte of the header or
// of the sections changed, or sections that lack most of what a state holds; each is what it
// says (its fault), and passes the target's checks.
TEST(StateInputs, RefusedOrLoadedAsTheTargetChecks) {
  const auto machine = harnessMachine();
  auto of = [](StateInputKind kind, std::vector<std::uint8_t> rest) {
    rest.insert(rest.begin(), static_cast<std::uint8_t>(kind));
    return rest;
  };
  // Offsets into the sections: FRAM's frame skip, and plane 0's pixel (1, 2).
  constexpr std::uint32_t kFrameSkip = 8 + 25 + 8 + 131745 + 8 + 2498 + 8 + 8;
  constexpr std::uint32_t kPixel = kFrameSkip + 1 + 8 + 16 + 8 + 257 + 2;
  auto at = [](std::uint32_t offset, std::uint8_t byte) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(offset),
                                     static_cast<std::uint8_t>(offset >> 8),
                                     static_cast<std::uint8_t>(offset >> 16), byte};
  };
  using K = StateInputKind;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> input;
    const char* fault;  // nullptr: loads
  };
  const Case cases[] = {
      {"nothing", {}, "not a Vorlix state file"},
      {"the file", of(K::file, saveState(*machine)), nullptr},
      {"the file cut in its header", of(K::editedFile, {20, 0}), "not a Vorlix state file"},
      {"the file cut in its sections", of(K::editedFile, {0x00, 0x01}), "the file is truncated"},
      {"another magic", of(K::editedFile, {0, 0, 0, 0, 'X'}), "not a Vorlix state file"},
      {"a newer format", of(K::editedFile, {0, 0, 10, 0, 5}), "made by a newer Vorlix"},
      {"a byte of the compressed sections", of(K::editedFile, {0, 0, 0x00, 0x02, 0x55}),
       "damaged: the compressed"},
      {"frame skip 0", of(K::editedSections, at(kFrameSkip, 0)), "frame skip 0"},
      {"another first register", of(K::editedSections, at(8, 0x77)), nullptr},
      {"a cycle count past the threshold", of(K::editedSections, at(30, 0x7F)), "cycle count"},
      {"a colour index of 9", of(K::editedSections, at(kPixel, 9)), "plane 0 holds 9 at (1, 2)"},
      {"only a CPU section", of(K::sections, {'C', 'P', 'U', ' ', 25, 0, 0, 0}),
       "runs past the end"},
  };
  for (const Case& c : cases) {
    auto target = harnessMachine();
    const auto fault = loadState(*target, stateFileOfInput(*machine, c.input));
    if (c.fault == nullptr) {
      EXPECT_EQ(fault, std::nullopt) << c.what;
    } else {
      ASSERT_TRUE(fault) << c.what;
      EXPECT_NE(fault->find(c.fault), std::string::npos) << c.what << ": " << *fault;
    }
    const auto failure = runStateInput(c.input);
    EXPECT_FALSE(failure) << c.what << ": " << *failure;
  }
}

// Movies of the harness machine, as recorded and changed, damaged, and of another ROM set.
TEST(MovieInputs, ReadPlayedOrRefusedAsTheTargetChecks) {
  auto machine = harnessMachine();
  ImageSurface surface;
  MovieRecorder recorder = MovieRecorder::fromHere(*machine, 2);
  for (int frame = 0; frame < 8; ++frame) {
    holdControls(machine->board, static_cast<std::uint8_t>(frame * 5));
    recorder.runFrame(*machine, surface);
  }
  const std::string text = movieText(recorder.finish(*machine));
  auto changed = [&](std::string_view from, std::string_view to) {
    std::string out = text;
    out.replace(out.find(from), from.size(), to);
    return out;
  };
  const std::vector<std::pair<const char*, std::string>> inputs{
      {"as recorded", text},
      {"a frame changed", changed("\n........\n", "\nU.......\n")},
      {"another ROM set", changed("roms ", "roms 1")},
      {"its state damaged", changed("\nstate ", "\nstate AAAA")},
      {"cut short", text.substr(0, text.size() / 2)},
      {"a script", "..L.F... 3\nreset\n"},
  };
  for (const auto& [what, input] : inputs) {
    const auto failure =
        runMovieInput({reinterpret_cast<const std::uint8_t*>(input.data()), input.size()});
    EXPECT_FALSE(failure) << what << ": " << *failure;
  }
}

}  // namespace
}  // namespace vorlix::fuzz
