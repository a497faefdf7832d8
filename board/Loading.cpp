// Start-up data: copying ROM images into memory and gfxRom, the initial port bytes, the palette.
#include <algorithm>

#include "vorlix.h"

namespace vorlix {

namespace {

// Copies the first end - start bytes of image (fewer if the image is shorter) to target[start..].
template <std::size_t N>
void copyImage(std::array<std::uint8_t, N>& target, std::span<const std::uint8_t> image,
               std::int32_t start, std::int32_t end) {
  const auto count = std::min(image.size(), static_cast<std::size_t>(end - start));
  std::copy_n(image.begin(), count, target.begin() + start);
}

// Reads the file into a buffer of the range's size, then hands it to load.
template <class Load>
std::optional<std::string> loadFile(const std::filesystem::path& fileName, std::int32_t start,
                                    std::int32_t end, Load load) {
  std::array<std::uint8_t, 0x1000> buffer{};  // the largest range, 4096 bytes
  const std::span<std::uint8_t> bytes(buffer.data(), static_cast<std::size_t>(end - start));
  if (auto fault = readRomFile(fileName, bytes)) return fault;
  load(bytes);
  return std::nullopt;
}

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

void Board::loadProgramRom(std::span<const std::uint8_t> image, std::int32_t start,
                           std::int32_t end) {
  copyImage(memory, image, start, end);
}

void Board::loadGfxRom(std::span<const std::uint8_t> image, std::int32_t start, std::int32_t end) {
  copyImage(gfxRom, image, start, end);
}

std::optional<std::string> Board::loadProgramRom(const std::filesystem::path& fileName,
                                                 std::int32_t start, std::int32_t end) {
  return loadFile(fileName, start, end,
                  [&](std::span<const std::uint8_t> bytes) { loadProgramRom(bytes, start, end); });
}

std::optional<std::string> Board::loadGfxRom(const std::filesystem::path& fileName,
                                             std::int32_t start, std::int32_t end) {
  return loadFile(fileName, start, end,
                  [&](std::span<const std::uint8_t> bytes) { loadGfxRom(bytes, start, end); });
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
