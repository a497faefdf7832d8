// Writes the seed inputs of the fuzz targets, in each target's own input form, from the ROM sets
// given on the command line (and a few that need no ROM set), so the fuzzers start from programs
// that really run, folders that really load, and states and movies of the machine that the state
// and movie targets load them into.
//   vorlix_fuzz_seeds <output folder> [<ROM folder> ...]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

#include "MachineHarness.h"
#include "Movie.h"
#include "RomFolder.h"
#include "RomSet.h"
#include "StateBytes.h"
#include "StateHarness.h"

namespace fs = std::filesystem;
using vorlix::fuzz::Action;
using vorlix::fuzz::MachineInput;
using vorlix::test::Entry;

namespace {

void write(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Every input the game reads held and let go, Reset twice, and each frame skip in turn.
std::vector<vorlix::fuzz::ScriptEvent> busyScript() {
  std::vector<vorlix::fuzz::ScriptEvent> script;
  for (std::uint8_t key :
       {vorlix::kKeyCtrl, vorlix::kKeyLeft, vorlix::kKeyUp, vorlix::kKeyRight, vorlix::kKeyDown,
        vorlix::kKey1, vorlix::kKey2, vorlix::kKey3, vorlix::kKeyEscape}) {
    script.push_back({7, Action::keyDown, key});
    script.push_back({5, Action::keyUp, key});
  }
  script.push_back({3, Action::frameSkip, 0});
  script.push_back({4, Action::reset, 0});
  script.push_back({6, Action::frameSkip, 1});
  script.push_back({0, Action::keyDown, vorlix::kKeyRight});
  script.push_back({9, Action::reset, 0});
  script.push_back({1, Action::frameSkip, 2});
  script.push_back({10, Action::releaseAll, 0});
  return script;
}

// The CPU target's form: a, x, y, sp, p, pc (3 bytes), cycleCount (2 bytes), then memory from 0.
std::vector<std::uint8_t> cpuSeed(const MachineInput& input) {
  const int pc = input.roms.program[0x3FFC] | input.roms.program[0x3FFD] << 8;
  std::vector<std::uint8_t> bytes{
      0, 0, 0, 0xFF, 0x34, static_cast<std::uint8_t>(pc), static_cast<std::uint8_t>(pc >> 8),
      0, 0, 0};
  bytes.resize(bytes.size() + 0x4000, 0);
  bytes.insert(bytes.end(), input.roms.program.begin(), input.roms.program.end());
  return bytes;
}

// The loader target's form: a kind and a length selector per file, then the six contents.
std::vector<std::uint8_t> loaderSeed(const MachineInput& input, std::array<Entry, 6> kinds,
                                     std::array<std::uint8_t, 6> lengths) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < 6; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(kinds[i]));
    bytes.push_back(lengths[i]);
  }
  for (std::size_t i = 0; i < vorlix::kRomFiles.size(); ++i) {
    const auto image = input.roms.image(i);
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  return bytes;
}

void writeSeeds(const fs::path& out, const std::string& name, const MachineInput& input) {
  write(out / "machine" / (name + ".bin"), encodeMachineInput(input));
  MachineInput scripted = input;
  scripted.script = busyScript();
  write(out / "machine" / (name + "-script.bin"), encodeMachineInput(scripted));
  write(out / "cpu" / (name + ".bin"), cpuSeed(input));
  write(out / "rom_loader" / (name + ".bin"), loaderSeed(input, {}, {}));
  write(out / "rom_loader" / (name + "-faults.bin"),
        loaderSeed(input,
                   {Entry::missing, Entry::file, Entry::directory, Entry::linkToLarge, Entry::fifo,
                    Entry::linkToDevice},
                   {0, 1, 0, 3, 0, 0}));
}

std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

std::vector<std::uint8_t> kindThen(vorlix::fuzz::StateInputKind kind,
                                   const std::vector<std::uint8_t>& rest) {
  std::vector<std::uint8_t> input{static_cast<std::uint8_t>(kind)};
  input.insert(input.end(), rest.begin(), rest.end());
  return input;
}

// The state target's seeds: the harness machine's file as it is, the same with a byte of its
// header and of its sections changed, and the start of its sections (whole, they are longer than
// the target's inputs).
void writeStateSeeds(const fs::path& out) {
  using vorlix::fuzz::StateInputKind;
  const auto machine = vorlix::fuzz::harnessMachine();
  write(out / "state" / "file.bin", kindThen(StateInputKind::file, vorlix::saveState(*machine)));
  write(out / "state" / "edited-file.bin", kindThen(StateInputKind::editedFile, {0, 0, 20, 0, 7}));
  write(out / "state" / "edited-sections.bin",
        kindThen(StateInputKind::editedSections, {0x10, 0x00, 0x00, 0x00}));
  std::vector<std::uint8_t> sections = vorlix::test::rawState(*machine);
  sections.resize(vorlix::kSectionHead + vorlix::kCpuSection);
  write(out / "state" / "sections.bin", kindThen(StateInputKind::sections, sections));
}

// The movie target's seeds: movies of the harness machine from power-on and from its state, with
// keys, Resets, frame skip changes and a check every other frame, and an input script.
void writeMovieSeeds(const fs::path& out) {
  vorlix::ImageSurface surface;
  for (const bool fromPowerOn : {true, false}) {
    auto machine = vorlix::fuzz::harnessMachine();
    vorlix::MovieRecorder recorder =
        fromPowerOn ? vorlix::MovieRecorder::fromPowerOn(*machine, surface, 3, 2)
                    : vorlix::MovieRecorder::fromHere(*machine, 2);
    for (int frame = 0; frame < 8; ++frame) {
      vorlix::holdControls(machine->board, static_cast<std::uint8_t>(frame * 37));
      if (frame == 3) recorder.reset(*machine, surface);
      if (frame == 5) machine->frameSkip = 1;
      recorder.runFrame(*machine, surface);
    }
    write(out / "movie" / (fromPowerOn ? "power-on.vmovie" : "state.vmovie"),
          bytes(vorlix::movieText(recorder.finish(*machine))));
  }
  write(out / "movie" / "script.txt",
        bytes("# a script\n..L.F... 3\nreset\nframe-skip 2\nUDLRF123\n"));
}

// The debug-info target's seeds: a ROM set's debug info as the linker wrote it, a small file of
// each record kind, and conditions.
void writeDebugSeeds(const fs::path& out, const fs::path& romFolder) {
  const auto kindThen = [](char kind, const std::string& text) {
    return bytes(std::string(1, kind) + text);
  };
  if (!romFolder.empty()) {
    std::ifstream in(romFolder / "zarnoket.dbg", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!text.empty()) write(out / "debug_info" / "linker.dbg", kindThen('\0', text));
  }
  write(out / "debug_info" / "small.dbg",
        kindThen('\0',
                 "version\tmajor=2,minor=0\nfile\tid=0,name=\"a.s\",size=1,mtime=0x1,mod=0\n"
                 "seg\tid=0,name=\"CODE\",start=0x004000,size=0x10,addrsize=absolute\n"
                 "span\tid=0,seg=0,start=2,size=3\nline\tid=0,file=0,line=7,span=0\n"
                 "sym\tid=0,name=\"go\",val=0x4002,seg=0,type=lab\n"
                 "sym\tid=1,name=\"@l\",val=0x4004,parent=0,type=lab\n"));
  write(out / "debug_info" / "condition.txt",
        kindThen('\1', "a == $12 && [$80 + x] != 0 || (frame % 60) << 2 >= cycle"));
  write(out / "debug_info" / "access.txt", kindThen('\1', "write && value == %1010 && !(~y & 1)"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: vorlix_fuzz_seeds <output folder> [<ROM folder> ...]\n";
    return 2;
  }
  const fs::path out = argv[1];
  writeSeeds(out, "zero", MachineInput{});  // no ROM set: every image all zeros
  writeSeeds(out, "random-video", vorlix::fuzz::randomVideoInput(1));
  writeStateSeeds(out);
  writeMovieSeeds(out);
  writeDebugSeeds(out, argc > 2 ? fs::path(argv[2]) : fs::path());
  for (int i = 2; i < argc; ++i) {
    const fs::path folder = argv[i];
    if (const auto roms = vorlix::test::RomSet::read(folder)) {
      MachineInput fromFolder;
      fromFolder.roms = *roms;
      writeSeeds(out, folder.filename().string(), fromFolder);
    } else {
      std::cerr << "vorlix_fuzz_seeds: skipping " << folder << " (not a complete ROM set)\n";
    }
  }
  return 0;
}
