// Rendering: plane 0 of frameBuffer is composed from the playfield and the sprites, then only the
// pixels that differ from plane 1 (what the surface shows) are plotted. A render that finds its
// inputs as the last one left them has nothing to plot and stops after the refresh.
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vorlix.h"

namespace vorlix {

namespace {

// Bit 6 picks the upper tile bank; bit 7 is not decoded.
int playfieldTile(std::uint8_t code) {
  return (code & 0x3F) + ((code & 0x40) != 0 ? 0xC0 : 0x40);
}

// The sprite column and row formulas go negative (P above 238, say); the screen wraps modulo 256
// in the mathematical sense, which for two's complement is the low byte.
int wrap256(int n) {
  return n & 0xFF;
}

}  // namespace

void Board::drawTile(std::int16_t tile, std::int16_t u, std::int16_t v) {
  screenCurrent = false;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      frameBuffer[0][static_cast<std::size_t>(8 * u + c)][static_cast<std::size_t>(8 * v + r)] =
          tilePixels[static_cast<std::size_t>(64 * tile + 8 * r + c)];
    }
  }
}

void Board::drawSprite(std::int16_t c, std::int16_t p, std::int16_t q) {
  const int t0 = 2 * ((c >> 1) & 0x1F) + 128 * (c & 1);
  const bool mirrored = (c & 0x80) != 0;
  screenCurrent = false;
  FramePlane& plane = frameBuffer[0];
  auto put = [&plane](int x, int y, std::uint8_t index) {
    plane[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = index;
  };
  for (int r = 0; r < 8; ++r) {
    const int y = wrap256(248 - q + r);
    for (int m = 0; m < 8; ++m) {
      const auto k = static_cast<std::size_t>(64 * t0 + 8 * r + m);
      const std::uint8_t left = tilePixels[k];
      const std::uint8_t right = tilePixels[k + 64];
      // Index 0 is transparent; x + 8 is not wrapped, so a tile half past column 239 is dropped.
      if (!mirrored) {
        const int x = wrap256(238 - p + m);
        if (left != 0 && x < kScreenWidth) put(x, y, left);
        if (right != 0 && x + 8 < kScreenWidth) put(x + 8, y, right);
      } else {
        const int x = wrap256(246 - p - m);
        if (left != 0 && x + 8 < kScreenWidth) put(x + 8, y, left);
        if (right != 0 && x < kScreenWidth) put(x, y, right);
      }
    }
  }
}

void Board::tilesChanged() {
  for (std::size_t t = 0; t < 256; ++t) {
    for (std::size_t r = 0; r < 8; ++r) {
      for (std::size_t c = 0; c < 8; ++c)
        tileColumns[64 * t + 8 * c + r] = tilePixels[64 * t + 8 * r + c];
    }
  }
  screenCurrent = false;
}

bool Board::tileColumnsMatch() const {
  for (std::size_t t = 0; t < 256; ++t) {
    for (std::size_t r = 0; r < 8; ++r) {
      for (std::size_t c = 0; c < 8; ++c) {
        if (tileColumns[64 * t + 8 * c + r] != tilePixels[64 * t + 8 * r + c]) return false;
      }
    }
  }
  return true;
}

void Board::clearFrameBuffer() {
  for (FramePlane& plane : frameBuffer) {
    for (auto& column : plane) column.fill(0);
  }
  // Nothing rendered, as on a new board: a saved state of a cleared board is the same whatever
  // was rendered before.
  renderedVideo.fill(0);
  screenCurrent = false;
}

void Board::redrawSurface(PictureSurface& surface) const {
  const FramePlane& shown = frameBuffer[1];
  for (int x = 0; x < kScreenWidth; ++x) {
    for (int y = 0; y < kScreenHeight; ++y) {
      surface.plot(x, y, palette[shown[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]]);
    }
  }
  surface.refresh();
}

// Equivalent to drawTile for every cell in playfield order, one 8-pixel column at a time, from
// tiles stored by column: a column is one copy instead of eight stores.
void Board::composePlayfield() {
  auto i = static_cast<std::size_t>(kPlayfield);
  for (int u = 0; u < kPlayfieldColumns; ++u) {
    for (int v = kPlayfieldRows; v-- > 0;) {
      const auto tile = static_cast<std::size_t>(playfieldTile(memory[i]));
      ++i;
      for (std::size_t c = 0; c < 8; ++c) {
        std::memcpy(
            &frameBuffer[0][8 * static_cast<std::size_t>(u) + c][8 * static_cast<std::size_t>(v)],
            &tileColumns[64 * tile + 8 * c], 8);
      }
    }
  }
}

// Only the composed 240 x 256 pixels are compared: the columns and the row beyond stay 0 in both
// planes.
void Board::plotChanges(PictureSurface& surface) {
  FramePlane& composed = frameBuffer[0];
  FramePlane& shown = frameBuffer[1];
  constexpr std::size_t kWord = 8;           // pixels compared as one 64-bit word
  constexpr std::size_t kBlock = 4 * kWord;  // pixels skipped at once when none changed
  constexpr auto kColumn = static_cast<std::size_t>(kScreenHeight);
  static_assert(kColumn % kBlock == 0);
  for (std::size_t x = 0; x < static_cast<std::size_t>(kScreenWidth); ++x) {
    std::uint8_t* now = composed[x].data();
    std::uint8_t* was = shown[x].data();
    if (std::memcmp(now, was, kColumn) == 0) continue;  // most columns of most frames
    auto plotAt = [&](std::size_t y) {
      surface.plot(static_cast<int>(x), static_cast<int>(y), palette[now[y]]);
      was[y] = now[y];
    };
    // Blocks of 32 unchanged pixels are skipped whole; in the others only the changed bytes are
    // visited, from the top down (the lowest byte of a little-endian word is the topmost pixel).
    if constexpr (std::endian::native == std::endian::little) {
      for (std::size_t y0 = 0; y0 < kColumn; y0 += kBlock) {
        std::array<std::uint64_t, 4> a{};
        std::array<std::uint64_t, 4> b{};
        std::memcpy(a.data(), now + y0, kBlock);
        std::memcpy(b.data(), was + y0, kBlock);
        std::array<std::uint64_t, 4> diff{};
        for (std::size_t w = 0; w < 4; ++w) diff[w] = a[w] ^ b[w];
        if ((diff[0] | diff[1] | diff[2] | diff[3]) == 0) continue;
        for (std::size_t w = 0; w < 4; ++w) {
          while (diff[w] != 0) {
            const auto byte = static_cast<std::size_t>(std::countr_zero(diff[w]) / 8);
            plotAt(y0 + kWord * w + byte);
            diff[w] &= ~(std::uint64_t{0xFF} << (8 * byte));
          }
        }
      }
    } else {
      for (std::size_t y = 0; y < kColumn; ++y) {
        if (now[y] != was[y]) plotAt(y);
      }
    }
  }
}

void Board::renderScreen(PictureSurface& surface) {
#ifdef VORLIX_CHECK_TILE_CACHE
  // Checked builds: a client that changed tilePixels without tilesChanged() stops here rather
  // than rendering from stale tiles.
  if (!tileColumnsMatch()) {
    std::fputs("renderScreen: tilePixels changed without tilesChanged()\n", stderr);
    std::abort();
  }
#endif
  const std::uint8_t* video = memory.data() + kPlayfield;
  if (screenCurrent && std::memcmp(video, renderedVideo.data(), renderedVideo.size()) == 0) {
    surface.refresh();  // composing would give plane 0 as it is, equal to plane 1
    return;
  }
  composePlayfield();
  for (std::int32_t j = 0; j < kSpriteCount; ++j) {
    const std::uint8_t q = memory[static_cast<std::size_t>(kSpriteQ + j)];
    if (q < kHiddenSprite) {
      drawSprite(memory[static_cast<std::size_t>(kSpriteCode + j)],
                 memory[static_cast<std::size_t>(kSpriteP + j)], q);
    }
  }
  plotChanges(surface);
  std::memcpy(renderedVideo.data(), video, renderedVideo.size());
  screenCurrent = true;
  surface.refresh();
}

}  // namespace vorlix
