// The six ROM images of a set, built in memory: the program ROM (0x4000-0x7FFF) and the graphics
// ROM as arrays, with the six file images cut from them in loading order. Tests, benchmarks and
// the fuzz harness build their sets with it, start machines from it and write it to folders.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>

#include "vorlix.h"

namespace vorlix::test {

struct RomSet {
  std::array<std::uint8_t, kProgramRomEnd - kProgramRom> program{};  // program[a - 0x4000]: a
  std::array<std::uint8_t, 0x1000> gfx{};

  // Places bytes at processor address `address` (0x4000 to 0x7FFF).
  RomSet& put(std::int32_t address, std::initializer_list<std::uint8_t> bytes);
  RomSet& put(std::int32_t address, std::span<const std::uint8_t> bytes);
  RomSet& vectors(std::int32_t reset, std::int32_t interrupt);

  // The image of file kRomFiles[file].
  std::span<const std::uint8_t> image(std::size_t file) const;
  RomImages images() const;
  // Writes the six files into folder, each at its full size.
  void writeFiles(const std::filesystem::path& folder) const;
  // The six files of a folder; nothing when any is missing or short.
  static std::optional<RomSet> read(const std::filesystem::path& folder);

  static std::uint8_t lo(std::int32_t w) { return static_cast<std::uint8_t>(w & 0xFF); }
  static std::uint8_t hi(std::int32_t w) { return static_cast<std::uint8_t>((w >> 8) & 0xFF); }
};

// A machine started from the set's images and reset, ready to run; throws when start-up reports a
// fault.
std::unique_ptr<Machine> startedMachine(const RomSet& roms);

}  // namespace vorlix::test
