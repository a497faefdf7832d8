// Rendering: playfield codes and cells, sprite placement, mirroring, clipping and transparency,
// and plotting only what changed.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "RomSet.h"

namespace vorlix::test {
namespace {

// Playfield tiles that name themselves: row 0 holds the tile number's bits (column c = bit c),
// row 7 is all 3, the rows between are 0. Sprite tiles stay empty.
std::unique_ptr<Board> boardWithNamedTiles() {
  auto board = std::make_unique<Board>();
  for (int t = 0; t < 256; ++t) {
    // Playfield codes can only select tiles with bit 6 set, so the tiles skipped here are the ones
    // sprites use. They stay 0, which is transparent, so sprite entries left at zero in memory
    // draw nothing over the named tiles.
    if ((t & 0x40) == 0) continue;  // 64 to 127 and 192 to 255 only
    for (int c = 0; c < 8; ++c) {
      // A tile is 64 bytes, row by row, so column c of row r is at 64 * t + 8 * r + c and the
      // offset 56 below starts row 7. Tile 69, which is 64 + 4 + 1, gets the top row 1 0 1 0 0 0 1
      // 0.
      board->tilePixels[static_cast<std::size_t>(64 * t + c)] = (t >> c) & 1;
      board->tilePixels[static_cast<std::size_t>(64 * t + 56 + c)] = 3;
    }
  }
  board->palette = {0x000000, 0x111111, 0x222222, 0x333333};
  // Tests that write tilePixels directly must call this before renderScreen, so that the board
  // composes from the new pixels.
  board->tilesChanged();
  return board;
}

// The tile drawn with its top-left corner at (x, y) of plane 0, or -1 if none is.
int tileAt(const Board& board, int x, int y) {
  const auto& plane = board.frameBuffer[0];
  int t = 0;
  for (int c = 0; c < 8; ++c) {
    const auto column = static_cast<std::size_t>(x + c);
    const std::uint8_t top = plane[column][static_cast<std::size_t>(y)];
    // The name holds only bits, and row 7 must be solid 3. Anything else at this corner, such as a
    // blank area, gives -1. The six rows between are not checked, and the caller must keep x + 7
    // and y + 7 inside the plane.
    if (top > 1 || plane[column][static_cast<std::size_t>(y + 7)] != 3) return -1;
    t |= top << c;
  }
  return t;
}

TEST(Playfield, TileCodesSelectTiles) {
  // The low six bits count from tile 64, or from 192 when bit 6 is set, and bit 7 has no effect.
  // So 0xC5 gives 5 + 192 = 197, while 0xBF gives 63 + 64 = 127, the same tile as 0x3F.
  const std::pair<std::uint8_t, int> cases[] = {{0x00, 64}, {0x3F, 127}, {0x40, 192}, {0x7F, 255},
                                                {0x80, 64}, {0xC5, 197}, {0xBF, 127}, {0x15, 85}};
  for (const auto& [code, tile] : cases) {
    auto board = boardWithNamedTiles();
    board->memory[kPlayfield] = code;
    ImageSurface surface;
    board->renderScreen(surface);
    EXPECT_EQ(tileAt(*board, 0, 248), tile) << "code 0x" << std::hex << int{code};
  }
}

TEST(Playfield, CodesRunUpColumnsOfCells) {
  struct Case {
    std::int32_t offset;
    int x;
    int y;
  };
  // Each column of cells takes 32 codes, starting at the bottom, so x is 8 * (offset / 32) and y
  // is 248 - 8 * (offset % 32). Offset 0x1E5 is 485 = 15 * 32 + 5, which gives x 120 and y 208.
  const Case cases[] = {{0x000, 0, 248},   {0x001, 0, 240}, {0x01F, 0, 0},    {0x020, 8, 248},
                        {0x3A0, 232, 248}, {0x3BF, 232, 0}, {0x1E5, 120, 208}};
  for (const Case& c : cases) {
    auto board = boardWithNamedTiles();
    board->memory[static_cast<std::size_t>(kPlayfield + c.offset)] = 0x05;  // tile 69; others 64
    ImageSurface surface;
    board->renderScreen(surface);
    int found = 0;
    // The whole grid of 30 by 32 cells is searched, not just the expected cell, so that a code
    // which also shows up somewhere else fails through the count below.
    for (int x = 0; x < 240; x += 8) {
      for (int y = 0; y < 256; y += 8) {
        const int t = tileAt(*board, x, y);
        ASSERT_TRUE(t == 64 || t == 69) << x << "," << y;
        if (t == 69) {
          ++found;
          EXPECT_EQ(x, c.x) << "offset 0x" << std::hex << c.offset;
          EXPECT_EQ(y, c.y) << "offset 0x" << std::hex << c.offset;
        }
      }
    }
    EXPECT_EQ(found, 1);
  }
}

// Sprite tiles t0 and t0 + 1 with their columns told apart: t0 is 1 3 3 3 3 3 3 3, t0 + 1 is
// 2 3 3 3 3 3 3 1 (column 0 first), the same on all eight rows.
void paintSpritePair(Board& board, int t0) {
  for (int r = 0; r < 8; ++r) {
    for (int m = 0; m < 8; ++m) {
      const auto k = static_cast<std::size_t>(64 * t0 + 8 * r + m);
      board.tilePixels[k] = m == 0 ? 1 : 3;
      // Adding 64 reaches the same pixel of the next tile. The end columns differ between the two
      // tiles, so a drawn row tells which tile is on the left and whether its columns are
      // reversed.
      board.tilePixels[k + 64] = m == 0 ? 2 : (m == 7 ? 1 : 3);
    }
  }
}

struct SpriteCase {
  std::int16_t c;
  std::int16_t p;
  std::int16_t q;
  int t0;           // the pair the code byte must select
  int top;          // first row, or -1 when nothing may be drawn
  int left;         // column of the first character of row
  const char* row;  // the row from `left` on, '0' for nothing drawn; all else stays 0
};

TEST(Sprites, PlacementMirroringAndClipping) {
  // Bits 1 to 5 of C give the even tile number and bit 0 adds 128: 0x3F selects 62 + 128 = 190.
  // Bit 7 mirrors. The top row is 248 - Q, and the left column is 238 - P, or 239 - P when
  // mirrored, so P 100 starts at 138 or 139. With P 255 the left column would be -17, which wraps
  // to 239, the last one on screen. With P 245 it would be -7, and only the last column of each
  // tile appears.
  const SpriteCase cases[] = {
      {0x00, 238, 0, 0, 248, 0, "1333333323333331"},
      {0x00, 238, 247, 0, 1, 0, "1333333323333331"},
      {0x80, 238, 100, 0, 148, 0, "01333333233333331"},  // mirrored: t1 left, columns reversed
      {0x40, 238, 100, 0, 148, 0, "1333333323333331"},   // bit 6 ignored
      {0x03, 238, 100, 130, 148, 0, "1333333323333331"},
      {0x3E, 100, 100, 62, 148, 138, "1333333323333331"},
      {0x3F, 100, 100, 190, 148, 138, "1333333323333331"},
      {0xBF, 100, 100, 190, 148, 139, "1333333233333331"},
      {0x00, 0, 100, 0, 148, 238, "13"},         // t0 columns 0 and 1 only
      {0x80, 0, 100, 0, 148, 239, "1"},          // mirrored: t1 column 7 only
      {0x00, 245, 100, 0, 148, 0, "300000001"},  // the two columns 7, at 0 and 8
      {0x00, 255, 100, 0, 148, 239, "1"},        // negative intermediates wrap to 239..
      {0x00, 250, 100, 0, -1, 0, ""},            // ..or off the screen: 244..251, 252..259
      {0x00, 230, 100, 0, 148, 8, "1333333323333331"},
      {0x80, 246, 100, 0, 148, 0, "200000001"},  // mirrored: the two columns 0, at 0 and 8
  };
  for (const SpriteCase& s : cases) {
    SCOPED_TRACE("C=" + std::to_string(s.c) + " P=" + std::to_string(s.p) +
                 " Q=" + std::to_string(s.q));
    auto board = std::make_unique<Board>();
    paintSpritePair(*board, s.t0);
    board->drawSprite(s.c, s.p, s.q);
    const auto& plane = board->frameBuffer[0];
    const std::string row(s.row);
    // Both loops run to 256, beyond the 240 by 256 screen, so that pixels written into the margin
    // of the plane are caught as well as wrong ones on screen.
    for (int y = 0; y < 257; ++y) {
      const bool inSprite = s.top >= 0 && y >= s.top && y < s.top + 8;
      for (int x = 0; x < 257; ++x) {
        char expected = '0';
        // Outside the sprite's eight rows, and past the end of the row text, the expected value
        // stays '0'. A top of -1 makes that hold for the whole plane.
        if (inSprite && x >= s.left && x - s.left < static_cast<int>(row.size())) {
          expected = row[static_cast<std::size_t>(x - s.left)];
        }
        ASSERT_EQ(static_cast<char>(
                      '0' + plane[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]),
                  expected)
            << "x " << x << " y " << y;
      }
    }
  }
}

TEST(Sprites, RowsRunDownAndZeroIsTransparent) {
  auto board = std::make_unique<Board>();
  // Playfield memory left at 0 selects tile 64 in every cell, so the background is solid 2 and any
  // sprite pixel that is wrongly opaque would replace it.
  for (int i = 0; i < 64; ++i) board->tilePixels[static_cast<std::size_t>(64 * 64 + i)] = 2;
  board->tilePixels[0] = 1;      // tile 0, row 0, column 0
  board->tilePixels[8 * 7] = 3;  // tile 0, row 7, column 0; every other sprite pixel is 0
  board->tilesChanged();
  board->memory[kSpriteCode] = 0x00;
  board->memory[kSpriteP] = 238;
  board->memory[kSpriteQ] = 100;
  for (int j = 1; j < kSpriteCount; ++j) {
    // An entry left at zero would be visible: P 0 and Q 0 put tile 0 at column 238, row 248, and
    // its two set pixels would spoil the background check below.
    board->memory[static_cast<std::size_t>(kSpriteQ + j)] = kHiddenSprite;
  }
  ImageSurface surface;
  board->renderScreen(surface);
  const auto& plane = board->frameBuffer[0];
  // Q 100 puts the top row at 248 - 100 = 148, so row 7 of the tile lands on 155. An upside-down
  // sprite would swap the 1 and the 3.
  EXPECT_EQ(plane[0][148], 1);
  EXPECT_EQ(plane[0][155], 3);
  for (int x = 0; x < 240; ++x) {
    for (int y = 0; y < 256; ++y) {
      if (x == 0 && (y == 148 || y == 155)) continue;
      ASSERT_EQ(plane[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)], 2)
          << x << "," << y;
    }
  }
}

TEST(Sprites, LaterEntriesWinAndHiddenEntriesAreSkipped) {
  auto board = std::make_unique<Board>();
  // Each pair of sprite tiles is filled with one value, so a pixel in the plane tells which entry
  // drew it. The playfield tiles stay 0, and only the hidden entries select the value 3.
  for (int i = 0; i < 128; ++i) {
    board->tilePixels[static_cast<std::size_t>(i)] = 1;        // tiles 0, 1
    board->tilePixels[static_cast<std::size_t>(128 + i)] = 2;  // tiles 2, 3
    board->tilePixels[static_cast<std::size_t>(256 + i)] = 3;  // tiles 4, 5
  }
  board->tilesChanged();
  auto entry = [&](int j, std::uint8_t c, std::uint8_t p, std::uint8_t q) {
    board->memory[static_cast<std::size_t>(kSpriteCode + j)] = c;
    board->memory[static_cast<std::size_t>(kSpriteP + j)] = p;
    board->memory[static_cast<std::size_t>(kSpriteQ + j)] = q;
  };
  for (int j = 0; j < kSpriteCount; ++j) entry(j, 0, 0, kHiddenSprite);
  entry(3, 0x00, 238, 100);   // columns 0-15
  entry(7, 0x02, 230, 100);   // columns 8-23, over entry 3
  entry(9, 0x04, 238, 248);   // hidden
  entry(15, 0x04, 200, 255);  // hidden
  ImageSurface surface;
  board->renderScreen(surface);
  const auto& plane = board->frameBuffer[0];
  for (int x = 0; x < 30; ++x) {
    // The overlap is columns 8 to 15, where entry 7 must beat entry 3. A 3 appearing here would
    // mean that a hidden entry was drawn.
    const int expected = x < 8 ? 1 : (x < 24 ? 2 : 0);
    EXPECT_EQ(plane[static_cast<std::size_t>(x)][148], expected) << x;
  }
  for (int x = 0; x < 240; ++x) {
    for (int y = 0; y < 256; ++y) {
      if (y >= 148 && y <= 155) continue;
      ASSERT_EQ(plane[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)], 0)
          << x << "," << y;
    }
  }
}

// Records every call in order.
struct RecordingSurface : PictureSurface {
  struct Plot {
    int x, y;
    std::uint32_t colour;
  };
  std::vector<Plot> plots;
  int refreshes = 0;
  void plot(int x, int y, std::uint32_t colour) override { plots.push_back({x, y, colour}); }
  void refresh() override { ++refreshes; }
  void clearToBlack() override {}
};

TEST(Plotting, OnlyChangedPixelsInColumnOrderThenOneRefresh) {
  auto board = boardWithNamedTiles();
  board->memory[kPlayfield + 0x1E5] = 0x3F;  // tile 127: a full row 0 at (120, 208)
  RecordingSurface surface;
  board->renderScreen(surface);
  const auto& plane = board->frameBuffer[0];
  // Plane 1 holds what the surface already shows and starts at all 0, so the first render must
  // plot exactly the pixels that are not 0 in plane 0. The count covers the whole plane, so a
  // value left in its margin would also break the equality.
  std::size_t nonZero = 0;
  for (const auto& column : plane) {
    for (std::uint8_t v : column) nonZero += v != 0 ? 1 : 0;
  }
  ASSERT_EQ(surface.plots.size(), nonZero);
  EXPECT_EQ(surface.refreshes, 1);
  for (std::size_t i = 0; i < surface.plots.size(); ++i) {
    const auto& p = surface.plots[i];
    ASSERT_LT(p.x, 240);
    ASSERT_LT(p.y, 256);
    const std::uint8_t index = plane[static_cast<std::size_t>(p.x)][static_cast<std::size_t>(p.y)];
    ASSERT_EQ(p.colour, board->palette[index]);
    // After a render plane 1 must match what was plotted, since the next render compares against
    // it.
    ASSERT_EQ(board->frameBuffer[1][static_cast<std::size_t>(p.x)][static_cast<std::size_t>(p.y)],
              index);
    if (i > 0) {
      const auto& q = surface.plots[i - 1];
      // The order is strict, so it also proves that no pixel is plotted twice.
      ASSERT_TRUE(q.x < p.x || (q.x == p.x && q.y < p.y)) << "x outer, y inner";
    }
  }

  // Unchanged video memory: nothing to plot, one more refresh.
  surface.plots.clear();
  board->renderScreen(surface);
  EXPECT_TRUE(surface.plots.empty());
  EXPECT_EQ(surface.refreshes, 2);

  // One cell from tile 127 back to 64: row 0 loses bits 0 to 5 (bit 6 stays).
  board->memory[kPlayfield + 0x1E5] = 0x00;
  board->renderScreen(surface);
  // The top rows of tiles 127 and 64 differ by 63, which is bits 0 to 5, and their other rows are
  // equal. Six pixels therefore go from 1 to 0 and are plotted in the colour of index 0.
  ASSERT_EQ(surface.plots.size(), 6u);
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(surface.plots[static_cast<std::size_t>(c)].x, 120 + c);
    EXPECT_EQ(surface.plots[static_cast<std::size_t>(c)].y, 208);
    EXPECT_EQ(surface.plots[static_cast<std::size_t>(c)].colour, 0x000000u);
  }
}

TEST(Plotting, TheSurfaceShowsThePaletteColoursOfTheFrame) {
  auto board = boardWithNamedTiles();
  // The two colours sit at opposite ends of the value, so an exchange of the colour bytes would
  // show in the last two checks. Tile 127 supplies index 1 at its top row, 248, and index 3 at its
  // bottom row, 255.
  board->palette[1] = 0x0000FF;
  board->palette[3] = 0xFF0000;
  board->memory[kPlayfield] = 0x3F;
  ImageSurface surface;
  board->renderScreen(surface);
  for (int x = 0; x < 240; ++x) {
    for (int y = 0; y < 256; ++y) {
      const std::uint8_t index =
          board->frameBuffer[0][static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
      // Pixels of index 0 were never plotted, so they match only because a new ImageSurface is
      // black and so is palette entry 0.
      ASSERT_EQ(surface.pixel(x, y), board->palette[index]) << x << "," << y;
    }
  }
  EXPECT_EQ(surface.pixel(0, 248), 0x0000FFu);
  EXPECT_EQ(surface.pixel(0, 255), 0xFF0000u);
}

// A render after any change of what it composes from shows the frame that a board rendering the
// same state for the first time shows; one after no change, or after drawing by hand, plots
// nothing.
TEST(Plotting, EveryChangeOfTheInputsIsRendered) {
  // The change runs between two renders of the same board, and plots tells whether the second
  // render must plot anything.
  struct Case {
    const char* what;
    std::function<void(Board&, ImageSurface&)> change;
    bool plots;
  };
  const Case cases[] = {
      {"nothing", [](Board&, ImageSurface&) {}, false},
      {"a playfield code", [](Board& b, ImageSurface&) { b.memory[kPlayfield + 0x100] = 0x3F; },
       true},
      {"a sprite code", [](Board& b, ImageSurface&) { b.memory[kSpriteCode + 5] = 0x02; }, true},
      {"a sprite's column", [](Board& b, ImageSurface&) { b.memory[kSpriteP + 5] = 90; }, true},
      {"a sprite hidden", [](Board& b, ImageSurface&) { b.memory[kSpriteQ + 5] = kHiddenSprite; },
       true},
      {"the last sprite shown",
       [](Board& b, ImageSurface&) { b.memory[kSpriteQ + kSpriteCount - 1] = 30; }, true},
      {"a tile",
       [](Board& b, ImageSurface&) {
         // This is row 1, column 1 of tile 64, the tile of every cell whose code is 0, so one
         // changed pixel alters cells all over the screen.
         b.tilePixels[64 * 64 + 9] = 2;
         b.tilesChanged();
       },
       true},
      {"frame buffer and picture cleared",
       [](Board& b, ImageSurface& s) {
         // The two are cleared together because the frame buffer records what the picture shows.
         // Clearing only one would leave the next render comparing against the wrong picture.
         b.clearFrameBuffer();
         s.clearToBlack();
       },
       true},
      {"a tile drawn by hand", [](Board& b, ImageSurface&) { b.drawTile(127, 3, 3); }, false},
      {"a sprite drawn by hand", [](Board& b, ImageSurface&) { b.drawSprite(0x02, 100, 100); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto board = boardWithNamedTiles();
    for (int i = 0; i < 128; ++i) board->tilePixels[static_cast<std::size_t>(i)] = 1;    // 0, 1
    for (int i = 128; i < 256; ++i) board->tilePixels[static_cast<std::size_t>(i)] = 2;  // 2, 3
    board->tilesChanged();
    // Entry 5 is made visible below, at columns 38 to 53 and from row 148. The last entry gets a
    // column but stays hidden until its own case gives it a row.
    for (int j = 0; j < kSpriteCount; ++j) {
      board->memory[static_cast<std::size_t>(kSpriteQ + j)] = kHiddenSprite;
    }
    board->memory[kSpriteP + 5] = 200;
    board->memory[kSpriteQ + 5] = 100;
    board->memory[kSpriteP + kSpriteCount - 1] = 150;
    ImageSurface surface;
    board->renderScreen(surface);
    c.change(*board, surface);
    // The counters must cover only the render after the change, not the first one, which plots a
    // full frame.
    surface.resetCounters();
    board->renderScreen(surface);

    // The reference board copies the inputs but not the frame buffer, so its frame cannot depend
    // on anything remembered from an earlier render. It needs its own tilesChanged call because
    // its tiles are assigned directly.
    auto fresh = std::make_unique<Board>();
    fresh->memory = board->memory;
    fresh->tilePixels = board->tilePixels;
    fresh->palette = board->palette;
    fresh->tilesChanged();
    ImageSurface freshSurface;
    fresh->renderScreen(freshSurface);
    EXPECT_EQ(board->frameBuffer[0], fresh->frameBuffer[0]);
    EXPECT_EQ(board->frameBuffer[1], fresh->frameBuffer[1]);
    for (int x = 0; x < kScreenWidth; ++x) {
      for (int y = 0; y < kScreenHeight; ++y) {
        ASSERT_EQ(surface.pixel(x, y), freshSurface.pixel(x, y)) << x << "," << y;
      }
    }
    // One refresh is due even when nothing is plotted.
    EXPECT_EQ(surface.refreshCount(), 1);
    EXPECT_EQ(surface.plotCount() > 0, c.plots) << surface.plotCount() << " plots";
  }
}

// The composed frame is the one that drawing every cell with drawTile and every visible entry with
// drawSprite gives, also after the tiles themselves change.
TEST(Plotting, ComposedFrameMatchesCellByCellDrawing) {
  // The fixed seed makes every run use the same tiles and codes, so a failing round can be
  // repeated.
  std::mt19937 random(42);
  auto byte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
  auto board = std::make_unique<Board>();
  auto reference = std::make_unique<Board>();
  for (int round = 0; round < 4; ++round) {
    for (auto& pixel : board->tilePixels) pixel = static_cast<std::uint8_t>(random() % 4);
    // The 256 tiles fill 0 to 16383, so this is the entry just past them. The loop above has
    // filled it with a random value too, and it goes back to 0.
    board->tilePixels[16384] = 0;
    board->tilesChanged();
    for (std::int32_t a = kPlayfield; a < kSpriteTableEnd; ++a)
      board->memory[static_cast<std::size_t>(a)] = byte();
    // The second pass renders with no input changed, so the frame must also stay right when there
    // is nothing new to compose.
    for (int repeat = 0; repeat < 2; ++repeat) {
      ImageSurface surface;
      board->renderScreen(surface);
      reference->tilePixels = board->tilePixels;
      std::int32_t i = kPlayfield;
      for (std::int16_t u = 0; u < kPlayfieldColumns; ++u) {
        // The codes are read in memory order, so u must be the outer loop and v must run down from
        // the bottom row. Together the cells cover the screen and so overwrite the sprites that
        // the reference kept from the pass before.
        for (auto v = static_cast<std::int16_t>(kPlayfieldRows - 1); v >= 0; --v) {
          const std::uint8_t code = board->memory[static_cast<std::size_t>(i++)];
          const int tile = (code & 0x3F) + ((code & 0x40) != 0 ? 0xC0 : 0x40);
          reference->drawTile(static_cast<std::int16_t>(tile), u, v);
        }
      }
      // The entries must be drawn in ascending order after all the cells, since later drawing wins
      // where sprites overlap.
      for (int j = 0; j < kSpriteCount; ++j) {
        const std::int16_t q = board->memory[static_cast<std::size_t>(kSpriteQ + j)];
        if (q < kHiddenSprite) {
          reference->drawSprite(board->memory[static_cast<std::size_t>(kSpriteCode + j)],
                                board->memory[static_cast<std::size_t>(kSpriteP + j)], q);
        }
      }
      ASSERT_EQ(board->frameBuffer[0], reference->frameBuffer[0]) << "round " << round;
      ASSERT_EQ(board->frameBuffer[1], board->frameBuffer[0]);
    }
  }
}

}  // namespace
}  // namespace vorlix::test
