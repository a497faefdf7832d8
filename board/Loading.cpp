// Start-up data: copying ROM images into memory and gfxRom, the initial port bytes, the palette.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "vorlix.h"

namespace vorlix {

namespace {

std::string hex(std::int32_t n) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "0x%X", static_cast<unsigned>(n));
  return text.data();
}

// A range is loaded only where all of it lies inside the target's positions 0 to size - 1.
std::optional<std::string> rangeFault(std::int32_t start, std::int32_t end, std::size_t size,
                                      const char* target) {
  if (start >= 0 && start < end && static_cast<std::size_t>(end) <= size) return std::nullopt;
  return "range " + hex(start) + " to " + hex(end) + " is not inside " + target;
}

// Copies the first end - start bytes of image to target[start..]; refuses a range outside the
// first `size` positions of target and an image shorter than the range. The one place that words
// a short image or file.
template <std::size_t N>
std::optional<std::string> copyImage(std::array<std::uint8_t, N>& target, std::size_t size,
                                     const char* name, std::span<const std::uint8_t> image,
                                     std::int32_t start, std::int32_t end) {
  if (auto fault = rangeFault(start, end, size, name)) return fault;
  const auto count = static_cast<std::size_t>(end - start);
  if (image.size() < count) {
    return std::to_string(image.size()) + " bytes, " + std::to_string(count) + " expected";
  }
  std::copy_n(image.begin(), count, target.begin() + start);
  return std::nullopt;
}

// Reads the file into a buffer of the range's size, then hands what was read to load. A range
// that does not fit the target is refused before the file is opened.
template <class Load>
std::optional<std::string> loadFile(const std::filesystem::path& fileName, std::int32_t start,
                                    std::int32_t end, std::size_t size, const char* name,
                                    Load load) {
  if (auto fault = rangeFault(start, end, size, name)) return fault;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(end - start));
  const RomRead read = readRomFile(fileName, buffer);
  if (read.fault) return read.fault;
  return load(std::span<const std::uint8_t>(buffer).first(read.size));
}

// The guard bytes after the address space are never written.
constexpr auto kMemoryPositions = static_cast<std::size_t>(m6502::kMemorySize);

// Red, green and blue of palette entries 0 to 11.
constexpr std::array<std::array<std::uint32_t, 3>, 12> kColours{{
    {0, 0, 0},
    {148, 0, 216},
    {216, 0, 0},
    {248, 100, 216},
    {0, 216, 0},
    {0, 248, 216},
    {216, 216, 148},
    {216, 248, 216},
    {248, 148, 68},
    {0, 0, 216},
    {248, 0, 0},
    {255, 0, 255},
}};

}  // namespace

std::optional<std::string> Board::loadProgramRom(std::span<const std::uint8_t> image,
                                                 std::int32_t start, std::int32_t end) {
  return copyImage(memory, kMemoryPositions, "memory", image, start, end);
}

std::optional<std::string> Board::loadGfxRom(std::span<const std::uint8_t> image,
                                             std::int32_t start, std::int32_t end) {
  return copyImage(gfxRom, gfxRom.size(), "gfxRom", image, start, end);
}

std::optional<std::string> Board::loadProgramRom(const std::filesystem::path& fileName,
                                                 std::int32_t start, std::int32_t end) {
  return loadFile(
      fileName, start, end, kMemoryPositions, "memory",
      [&](std::span<const std::uint8_t> bytes) { return loadProgramRom(bytes, start, end); });
}

std::optional<std::string> Board::loadGfxRom(const std::filesystem::path& fileName,
                                             std::int32_t start, std::int32_t end) {
  return loadFile(
      fileName, start, end, gfxRom.size(), "gfxRom",
      [&](std::span<const std::uint8_t> bytes) { return loadGfxRom(bytes, start, end); });
}

void Board::storeInitialPorts() {
  memory[kPortIn0] = kFrameEnd;
  memory[kRandomAFixed] = 0x20;
  memory[kRandomBFixed] = 0x02;
}

void Board::setPalette() {
  for (std::size_t i = 0; i < kColours.size(); ++i) {
    palette[i] = kColours[i][0] + 256 * kColours[i][1] + 65536 * kColours[i][2];
  }
}

}  // namespace vorlix
