// Graphics decoding: the bit order of gfxBit, and where each bit plane's bits end up in tilePixels.
#include <gtest/gtest.h>

#include "RomSet.h"

namespace vorlix::test {
namespace {

// Sets chosen bits in a fresh Board's gfxRom and checks where they come out, first through gfxBit,
// then through decodeTiles. Both tests compare the whole range, so a bit that also appears in a
// second place fails.
TEST(GfxBit, CountsFromTheTopBitOfByteZero) {
  struct Case {
    std::size_t byte;
    std::uint8_t value;
    std::int16_t n;
  };
  // n is 8 * byte plus the distance from the top bit: 0x10 in byte 100 gives 800 + 3.
  const Case cases[] = {{0, 0x80, 0},         {0, 0x01, 7},         {1, 0x80, 8},
                        {0x7FF, 0x01, 16383}, {0x800, 0x80, 16384}, {4095, 0x01, 32767},
                        {100, 0x10, 803}};
  for (const Case& c : cases) {
    auto board = std::make_unique<Board>();
    board->gfxRom[c.byte] = c.value;
    // An int counter, since a 16-bit one could not pass 32767 to end the loop.
    for (int n = 0; n < 32768; ++n) {
      ASSERT_EQ(board->gfxBit(static_cast<std::int16_t>(n)), n == c.n) << "bit " << n;
    }
  }
}

struct TileCase {
  const char* what;
  std::size_t lowByte;  // gfxRom index set in the low plane (or none)
  std::uint8_t low;
  std::size_t highByte;  // gfxRom index set in the high plane (or none)
  std::uint8_t high;
  std::vector<std::pair<std::size_t, std::uint8_t>> pixels;  // every non-zero tilePixels entry
};

// Byte 8 * t + column holds one column, bit r being row r, and lands at 64 * t + 8 * r + column
// with weight 1, or 2 from 0x800 up. Row 7, column 3 is 56 + 3 = 59.
TEST(DecodeTiles, PlacesEachPlaneBitAtItsRowAndColumn) {
  const std::size_t t = 77;
  const TileCase cases[] = {
      {"low bit of row 0, column 0", 8 * t, 0x01, 0, 0x00, {{64 * t, 1}}},
      {"high bit of row 7, column 3", 0, 0x00, 0x800 + 8 * t + 3, 0x80, {{64 * t + 59, 2}}},
      {"both planes of column 2 full",
       8 * t + 2,
       0xFF,
       0x800 + 8 * t + 2,
       0xFF,
       {{64 * t + 2, 3},
        {64 * t + 10, 3},
        {64 * t + 18, 3},
        {64 * t + 26, 3},
        {64 * t + 34, 3},
        {64 * t + 42, 3},
        {64 * t + 50, 3},
        {64 * t + 58, 3}}},
      {"planes on different rows of column 5",
       8 * t + 5,
       0x02,
       0x800 + 8 * t + 5,
       0x40,
       {{64 * t + 13, 1}, {64 * t + 53, 2}}},
      {"last bytes: tile 255, column 7", 0x7FF, 0x81, 0xFFF, 0x80, {{64 * 255 + 7, 1}, {16383, 3}}},
      {"first byte: tile 0", 0, 0x10, 0, 0x00, {{8 * 4, 1}}},
  };
  for (const TileCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto board = std::make_unique<Board>();
    board->gfxRom[c.lowByte] |= c.low;
    // Or-ed in because an unused plane is index 0 with value 0; assigning it would wipe the tile 0
    // case.
    board->gfxRom[c.highByte] |= c.high;
    board->decodeTiles();
    // 256 tiles of 64 pixels fill 16384 entries; the one after them must stay 0.
    std::array<std::uint8_t, 16385> expected{};
    for (const auto& [index, value] : c.pixels) expected[index] = value;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(board->tilePixels[i], expected[i]) << "tilePixels[" << i << "]";
    }
    // Decoding also leaves gfxRom zeroed.
    for (std::uint8_t byte : board->gfxRom) ASSERT_EQ(byte, 0);
  }
}

}  // namespace
}  // namespace vorlix::test
