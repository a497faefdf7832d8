// The demo under the debugger: its folder, source and labels, a machine powered on with a fixed
// seed, and the controls of a game (started with 1, the ship moved and firing).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "Debugger.h"
#include "MachineState.h"
#include "Movie.h"

namespace vorlix::test {

inline const std::filesystem::path kDemoDir = VORLIX_DEMO_DIR;
inline const std::filesystem::path kDemoSource = VORLIX_DEMO_SOURCE;
inline const std::filesystem::path kDemoLabels = VORLIX_DEMO_LABELS;
inline constexpr std::uint64_t kSeed = 20260103;

// The linker's label file ("al 0040A3 .wait_frame"): what the assembler says, to check the
// debug info's reading against.
inline std::map<std::string, std::int32_t> demoLabels() {
  std::map<std::string, std::int32_t> labels;
  std::ifstream in(kDemoLabels);
  std::string kind, value, name;
  while (in >> kind >> value >> name) {
    if (kind == "al" && name.size() > 1) labels[name.substr(1)] = std::stoi(value, nullptr, 16);
  }
  return labels;
}

// One label's address from that file.
inline std::int32_t label(const char* name) {
  return demoLabels().at(name);
}

// The number of the first line of demo.s that is `text` (leading blanks ignored), after the
// first line that is `after`; 0 when there is none.
inline int demoLine(const std::string& text, const std::string& after = {}) {
  std::ifstream in(kDemoSource);
  std::string line;
  bool past = after.empty();
  for (int n = 1; std::getline(in, line); ++n) {
    const std::string trimmed = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
    if (!past) {
      past = trimmed == after;
      continue;
    }
    if (trimmed == text) return n;
  }
  return 0;
}

inline std::uint8_t gameControls(std::int64_t frame) {
  constexpr std::uint8_t kLeft = 1 << 2, kRight = 1 << 3, kFire = 1 << 4, kStart = 1 << 5;
  if (frame >= 10 && frame < 14) return kStart;
  if (frame < 30) return 0;
  return static_cast<std::uint8_t>((frame / 40 % 2 == 0 ? kRight : kLeft) |
                                   (frame % 9 < 4 ? kFire : 0));
}

struct DemoRun {
  ImageSurface surface;
  std::unique_ptr<Machine> machine = std::make_unique<Machine>();
  std::unique_ptr<Debugger> debugger;

  DemoRun() {
    const StartupReport report = machine->initMachine(kDemoDir);
    EXPECT_TRUE(report.ok()) << report.message();
    machine->powerOn(kSeed, surface);
    debugger = std::make_unique<Debugger>(*machine);
    EXPECT_EQ(debugger->loadDebugInfoBeside(kDemoDir), std::nullopt);
  }
  // Frames under the debugger with the game's controls, to the first stop.
  Stop frames(std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) {
      if (debugger->position().step == 0)
        holdControls(machine->board, gameControls(machine->frameCount));
      const Stop stop = debugger->runFrame(surface);
      if (stop.stopped()) return stop;
    }
    return {};
  }
  std::vector<std::uint8_t> state() const {
    std::vector<std::uint8_t> bytes(kRawStateSize);
    writeRawState(*machine, std::span<std::uint8_t, kRawStateSize>(bytes.data(), kRawStateSize));
    return bytes;
  }
};

}  // namespace vorlix::test
