// The drawing tool: its planes are what the board's tile decoder reads, a drawing shows on the
// screen the way it is drawn, and a malformed drawing is refused with its file and line.
#include <gtest/gtest.h>

#include <string>

#include "CaseName.h"
#include "gfx.h"
#include "vorlix.h"

namespace {

// A board whose tiles were decoded from the planes of sheet.
std::unique_ptr<vorlix::Board> boardFrom(const gfx::Sheet& sheet) {
  auto board = std::make_unique<vorlix::Board>();
  const gfx::Planes planes = gfx::encodePlanes(sheet);
  // One bit per pixel makes 8 bytes a tile, so 256 tiles fill 0x800 bytes in each plane. These
  // checks are EXPECT because an ASSERT, which returns without a value, does not compile in a
  // function that returns the board.
  EXPECT_EQ(board->loadGfxRom(planes.low, 0x000, 0x800), std::nullopt);
  EXPECT_EQ(board->loadGfxRom(planes.high, 0x800, 0x1000), std::nullopt);
  // Decoding comes after both loads, since each pixel takes one bit from either plane.
  board->decodeTiles();
  board->setPalette();
  return board;
}

// Fills every tile with values 0 to 3, sends them through boardFrom and compares each pixel, so
// swapped planes or a reversed bit order would show.
TEST(GfxPlanes, DecodeToTheDrawnPixels) {
  gfx::Sheet sheet;
  std::uint32_t seed = 12345;
  for (auto& tile : sheet.pixels) {
    for (auto& row : tile) {
      for (auto& pixel : row) {
        // Unsigned arithmetic wraps, so the fixed seed gives the same pixels on every run. The
        // value is taken from bits 16 and 17 because the lowest bits of such a generator repeat
        // after a few steps.
        seed = seed * 1103515245u + 12345u;
        pixel = static_cast<std::uint8_t>((seed >> 16) & 3);
      }
    }
  }
  const auto board = boardFrom(sheet);
  for (int t = 0; t < gfx::kTiles; ++t) {
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) {
        // tilePixels is flat, 64 entries a tile and 8 a row: tile 2, row 3, column 5 is entry 128
        // + 24 + 5 = 157. ASSERT stops at the first mismatch instead of reporting thousands.
        ASSERT_EQ(board->tilePixels[static_cast<std::size_t>(64 * t + 8 * r + c)],
                  sheet.pixels[t][r][c])
            << "tile " << t << " row " << r << " column " << c;
      }
    }
  }
}

TEST(GfxPlanes, CodesSelectTheirTiles) {
  for (int t = 0; t < gfx::kTiles; ++t) {
    // Playfield tiles lie in 64 to 127 and 192 to 255; the other two ranges hold sprites, which
    // take two tiles each, so odd numbers there have no code.
    if ((t >= 64 && t <= 127) || t >= 192) {
      const int code = gfx::playfieldCode(t);
      // Bit 6 picks the upper range and the low six bits the tile in it: tile 200 is 0xC0 + 8, so
      // its code is 0x48.
      EXPECT_EQ((code & 0x3F) + ((code & 0x40) ? 0xC0 : 0x40), t);
    } else if (t % 2 == 0) {
      const int code = gfx::spriteCode(t);
      // Bits 1 to 5 hold the tile pair and bit 0 the upper bank: tile 130 is 2 * 1 + 128, so its
      // code is 3.
      EXPECT_EQ(2 * ((code >> 1) & 0x1F) + 128 * (code & 1), t);
      EXPECT_EQ(code & 0xC0, 0);  // unmirrored
    }
  }
}

// An asymmetric sprite and tile, drawn as text, then shown by the renderer: every pixel lands
// where the drawing has it.
TEST(GfxDrawing, ShowsOnScreenAsDrawn) {
  const std::string text =
      "sprite 130 probe\n"
      "3...............\n"
      ".1.............2\n"
      "..2............1\n"
      "...3...........3\n"
      "................\n"
      "........1.......\n"
      ".........2......\n"
      "3.2.1.....3....3\n"
      "tile 65 corner\n"
      "33......\n"
      "3.......\n"
      "........\n"
      "........\n"
      "........\n"
      "........\n"
      ".......1\n"
      "......12\n";
  gfx::Sheet sheet;
  ASSERT_EQ(gfx::parseDrawing(text, "probe.gfx", sheet), std::nullopt);
  const auto board = boardFrom(sheet);
  // The tile in the top-left cell (column 0, row 0: byte 0x101F), the sprite with its top-left
  // corner at (100, 50).
  board->memory[vorlix::kPlayfield + 0x1F] = gfx::playfieldCode(65);
  // This hides slot 0 too, so it has to run before that slot's position is set below.
  for (int j = 0; j < vorlix::kSpriteCount; ++j) board->memory[vorlix::kSpriteQ + j] = 0xFF;
  board->memory[vorlix::kSpriteCode] = gfx::spriteCode(130);
  // Both coordinates count down as the sprite moves right or down: x = 100 is stored as 138, y =
  // 50 as 198.
  board->memory[vorlix::kSpriteP] = 238 - 100;
  board->memory[vorlix::kSpriteQ] = 248 - 50;
  vorlix::ImageSurface surface;
  board->renderScreen(surface);
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 16; ++c) {
      // The sprite's left half is tile 130 and its right half 131: row 1, column 15 reads tile
      // 131, column 7, drawn as 2. Dots are compared as well, as colour 0.
      const int colour = sheet.pixels[130 + c / 8][r][c % 8];
      EXPECT_EQ(surface.pixel(100 + c, 50 + r), board->palette[colour]) << r << "," << c;
    }
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(surface.pixel(c, r), board->palette[sheet.pixels[65][r][c]]) << r << "," << c;
    }
  }
  // The symbols carry the codes that the program stores, not tile numbers: 3 for sprite 130, 1 for
  // tile 65.
  EXPECT_EQ(gfx::symbolInclude(sheet).find("SP_probe = $03\n") != std::string::npos, true);
  EXPECT_EQ(gfx::symbolInclude(sheet).find("PF_corner = $01\n") != std::string::npos, true);
}

struct Malformed {
  const char* what;
  const char* text;
  const char* error;
};

class GfxMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(GfxMalformed, IsRefusedWithFileAndLine) {
  gfx::Sheet sheet;
  // Line 1 always draws tile 64, so that duplicates have something to collide with.
  const std::string text = std::string("tile 64 first\n") + std::string(8, '.') + "\n" +
                           "........\n........\n........\n........\n........\n........\n"
                           "........\n" +
                           GetParam().text;
  // The whole message must match; text that is accepted gives nullopt and fails too.
  EXPECT_EQ(gfx::parseDrawing(text, "art.gfx", sheet), std::string(GetParam().error));
}

const std::string kRows7 = "........\n........\n........\n........\n........\n........\n........\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, GfxMalformed,
    ::testing::Values(
        Malformed{"MisspelledKeyword", "\n# fine so far\nsprit 0\n",
                  "art.gfx:12: expected 'tile <n> [name]' or 'sprite <n> [name]', found 'sprit'"},
        Malformed{"TileWithoutNumber", "tile\n", "art.gfx:10: expected 'tile <n> [name]'"},
        Malformed{"TileWithTwoNames", "tile 1 a b\n", "art.gfx:10: expected 'tile <n> [name]'"},
        Malformed{"TileNumberTooLarge", "tile 256\n",
                  "art.gfx:10: tile number '256' is not 0 to 255"},
        Malformed{"TileNumberNotANumber", "tile x1\n",
                  "art.gfx:10: tile number 'x1' is not 0 to 255"},
        Malformed{"SpriteAtAnOddTile", "sprite 3\n",
                  "art.gfx:10: sprite 3: a sprite starts at an even tile in 0 to 62 or 128 to 190"},
        Malformed{
            "SpriteInTheWrongBank", "sprite 64\n",
            "art.gfx:10: sprite 64: a sprite starts at an even tile in 0 to 62 or 128 to 190"},
        Malformed{"TileDrawnTwice", "tile 0x40\n",
                  "art.gfx:10: tile 64 is already drawn at art.gfx:1"},
        Malformed{"NameUsedTwice", "tile 70 first\n", "art.gfx:10: name 'first' is already used"},
        Malformed{"NameNotAnIdentifier", "tile 70 2nd\n",
                  "art.gfx:10: name '2nd' is not an identifier"},
        Malformed{"TileRowTooShort", "tile 70\n........\n.......\n",
                  "art.gfx:12: row 1 has 7 pixels, 8 expected"},
        Malformed{"SpriteRowTooShort", "sprite 0\n................\n........\n",
                  "art.gfx:12: row 1 has 8 pixels, 16 expected"},
        Malformed{"PixelNotAColour", "tile 70\n...4....\n",
                  "art.gfx:11: pixel '4' in row 0 is not '.', '0', '1', '2' or '3'"},
        Malformed{"TextAfterARow", "tile 70\n........ x\n",
                  "art.gfx:11: unexpected text after the pixels of row 0"},
        Malformed{"EmptyRow", "tile 70\n........\n\n",
                  "art.gfx:12: row 1 has 0 pixels, 8 expected"},
        Malformed{"DrawingEndsEarly", "tile 70\n........\n........\n",
                  "art.gfx:12: drawing of tile 70 ends after 2 of 8 rows"}),
    vorlix::test::CaseNameOf());

TEST(GfxDrawing, AcceptsCommentsAndBothZeroes) {
  gfx::Sheet sheet;
  const std::string text =
      "# heading\n\ntile 200 ring  # a ring\n" + std::string("0123.321 # row 0\n") + kRows7;
  ASSERT_EQ(gfx::parseDrawing(text, "ok.gfx", sheet), std::nullopt);
  EXPECT_EQ(sheet.pixels[200][0][1], 1);
  EXPECT_EQ(sheet.pixels[200][0][3], 3);
  EXPECT_EQ(sheet.pixels[200][0][0], 0);
  EXPECT_TRUE(sheet.drawn[200]);
  // The drawn flag is set only for tiles that have a drawing, which tells an untouched tile from
  // one drawn blank.
  EXPECT_FALSE(sheet.drawn[201]);
}

}  // namespace
