// Graphics decoding: the two bit planes of gfxRom become one colour index per tile pixel.
#include "vorlix.h"

namespace vorlix {

// Bit n counted from the most significant bit of byte 0.
bool Board::gfxBit(std::int16_t n) const {
  const auto byte = gfxRom[static_cast<std::size_t>(n / 8)];
  return (byte & (0x80 >> (n % 8))) != 0;
}

void Board::decodeTiles() {
  std::size_t j = 0;
  for (int t = 0; t < 256; ++t) {
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) {
        // Rows count from the least significant bit, gfxBit from the most: hence 7 - r.
        const auto b = static_cast<std::int16_t>(64 * t + 8 * c + (7 - r));
        const bool low = gfxBit(b);
        const bool high = gfxBit(static_cast<std::int16_t>(b + 16384));  // the high-bit plane
        tilePixels[j++] = static_cast<std::uint8_t>((low ? 1 : 0) + (high ? 2 : 0));
      }
    }
  }
  gfxRom.fill(0);  // nothing reads the raw image after this
  tilesChanged();
}

}  // namespace vorlix
