// Test helpers: ROM images built in memory, a machine started from them, and a unique temporary
// folder for file fixtures.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>

#include "vorlix.h"

namespace vorlix::test {

// The program ROM (0x4000-0x7FFF) and the graphics ROM as arrays, with the six file images cut
// from them in loading order.
struct RomSet {
  std::array<std::uint8_t, 0x4000> program{};  // program[a - 0x4000] is address a
  std::array<std::uint8_t, 0x1000> gfx{};

  // Places bytes at processor address `address` (0x4000 to 0x7FFF).
  RomSet& put(std::int32_t address, std::initializer_list<std::uint8_t> bytes) {
    std::size_t i = static_cast<std::size_t>(address - 0x4000);
    for (std::uint8_t b : bytes) program[i++] = b;
    return *this;
  }
  RomSet& vectors(std::int32_t reset, std::int32_t interrupt) {
    return put(0x7FFC, {lo(reset), hi(reset), lo(interrupt), hi(interrupt)});
  }
  std::span<const std::uint8_t> image(std::size_t file) const {
    const RomFile& f = kRomFiles[file];
    const auto size = static_cast<std::size_t>(f.size());
    if (f.target == RomTarget::memory) {
      return {program.data() + (f.start - 0x4000), size};
    }
    return {gfx.data() + f.start, size};
  }
  RomImages images() const {
    RomImages all;
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = image(i);
    return all;
  }
  void writeFiles(const std::filesystem::path& folder) const {
    for (std::size_t i = 0; i < kRomFiles.size(); ++i) {
      const auto bytes = image(i);
      std::ofstream out(folder / kRomFiles[i].name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
  }

  static std::uint8_t lo(std::int32_t w) { return static_cast<std::uint8_t>(w & 0xFF); }
  static std::uint8_t hi(std::int32_t w) { return static_cast<std::uint8_t>((w >> 8) & 0xFF); }
};

// A machine started from the images and reset, ready to run.
inline std::unique_ptr<Machine> startedMachine(const RomSet& roms) {
  auto machine = std::make_unique<Machine>();
  const StartupReport report = machine->initMachine(roms.images());
  EXPECT_TRUE(report.ok()) << report.message();
  machine->reset6502();
  return machine;
}

// A fresh, empty folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        "vorlix-board-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    if (info != nullptr) name += std::string("-") + info->name();
    for (char& ch : name) {
      if (ch == '/') ch = '_';
    }
    path = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() {
    std::error_code error;
    // Fixtures may have taken permissions away; give them back so that removal succeeds.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(path, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::filesystem::path path;
};

}  // namespace vorlix::test
