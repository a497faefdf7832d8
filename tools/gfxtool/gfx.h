// Graphics drawings: the text form in which our ROM sets keep their tiles and sprites, and the
// two bit-plane images that the board's graphics ROM is made of.
//
// A drawing file holds blocks; everything outside a block is blank lines or '#' comments.
//
//   tile <n> [name]      8 rows of 8 pixels follow: tile n (0 to 255)
//   sprite <n> [name]    8 rows of 16 pixels follow: tile n on the left, n + 1 on the right;
//                        n is even and lies in 0 to 62 or 128 to 190 (the sprite tile pairs)
//
// A pixel is one character: '.' or '0' for colour index 0, '1', '2' or '3' for the others. Rows
// run top to bottom and pixels left to right as they appear on the screen. Inside a block no
// blank or comment line may interrupt the rows; a '#' comment may end a block's first line or,
// after a space, a row. Tiles that no block draws stay blank.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace gfx {

inline constexpr int kTiles = 256;
inline constexpr int kPlaneBytes = 2048;  // one bit plane: 8 column bytes per tile

struct Sheet {
  // pixels[t][r][c]: colour index of row r, column c of tile t.
  std::array<std::array<std::array<std::uint8_t, 8>, 8>, kTiles> pixels{};
  std::array<bool, kTiles> drawn{};
  // Where each tile was drawn ("file:line"), to name the first drawing in a duplicate's message.
  std::array<std::string, kTiles> origin{};
  std::map<std::string, int> tileNames;    // name -> tile of a named tile block
  std::map<std::string, int> spriteNames;  // name -> left tile of a named sprite block
};

// Reads one drawing file's text into sheet. Returns an error "file:line: message" and leaves the
// sheet partly filled at the first malformed line.
std::optional<std::string> parseDrawing(std::string_view text, const std::string& fileName,
                                        Sheet& sheet);

// The two images of the graphics ROM: low plane ("zarnoket.106") and high plane ("zarnoket.107").
// Byte 8t + c of a plane holds column c of tile t, bit r being row r.
struct Planes {
  std::array<std::uint8_t, kPlaneBytes> low{};
  std::array<std::uint8_t, kPlaneBytes> high{};
};
Planes encodePlanes(const Sheet& sheet);

// The code byte that shows a tile: a playfield code for tiles 64-127 and 192-255, a sprite code
// (unmirrored) for a left tile of a sprite pair.
std::uint8_t playfieldCode(int tile);
std::uint8_t spriteCode(int leftTile);

// An assembler include naming the codes of the named blocks: "PF_<name> = $xx" for tiles in the
// playfield ranges, "SP_<name> = $xx" for sprites.
std::string symbolInclude(const Sheet& sheet);

}  // namespace gfx
