// Helpers for running our own ROM sets headless: a machine started from a set's folder with a
// repeatable pseudo-random source, the set's labels (from the linker's label file), and the text
// that a program wrote on the playfield.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "vorlix.h"

namespace vorlix::test {

inline const std::filesystem::path kDemoDir = VORLIX_DEMO_DIR;
inline const std::filesystem::path kSelfTestDir = VORLIX_SELFTEST_DIR;
inline const std::filesystem::path kDemoLabels = VORLIX_DEMO_LABELS;
inline const std::filesystem::path kSelfTestLabels = VORLIX_SELFTEST_LABELS;
inline const std::filesystem::path kRomsDataDir = VORLIX_ROMS_DATA_DIR;  // fixtures of these tests

// Addresses of a program's labels, read from an ld65 label file ("al 0040A3 .wait_frame").
class Labels {
 public:
  explicit Labels(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string kind, value, name;
      if (fields >> kind >> value >> name && kind == "al" && name.size() > 1) {
        addresses[name.substr(1)] = static_cast<std::int32_t>(std::stoul(value, nullptr, 16));
      }
    }
  }
  // The address of a label; fails the test (and gives -1) when the program has no such label.
  std::int32_t operator[](const std::string& name) const {
    auto it = addresses.find(name);
    if (it == addresses.end()) {
      ADD_FAILURE() << "no label " << name;
      return -1;
    }
    return it->second;
  }
  bool empty() const { return addresses.empty(); }

 private:
  std::map<std::string, std::int32_t> addresses;
};

// A repeatable stand-in for the board's generator: the same values on every run and build.
struct SteadyRandom {
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  static double next(void* context) {
    auto& self = *static_cast<SteadyRandom*>(context);
    self.state = self.state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(self.state >> 11) * 0x1.0p-53;
  }
};

// A machine started from a ROM set's folder, reset and ready to run, drawing its pseudo-random
// bytes from random.
inline std::unique_ptr<Machine> startMachine(const std::filesystem::path& folder,
                                             SteadyRandom& random) {
  auto machine = std::make_unique<Machine>();
  const StartupReport report = machine->initMachine(folder);
  EXPECT_TRUE(report.ok()) << report.message();
  machine->board.setRandomSource(&SteadyRandom::next, &random);
  machine->reset6502();
  return machine;
}

// The text of `length` playfield cells from column `column` of row `row` (0 at the top), in
// either font, with trailing blanks removed.
inline std::string playfieldText(const Board& board, int column, int row, int length) {
  std::string text;
  for (int u = column; u < column + length && u < 30; ++u) {
    const std::uint8_t code =
        board.memory[static_cast<std::size_t>(kPlayfield + 32 * u + 31 - row)];
    text += static_cast<char>((code & 0x3F) + 0x20);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace vorlix::test
