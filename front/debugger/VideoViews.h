// The debugger's views of the video hardware, each over the machine as it stands: the decoded tiles
// of the graphics ROM in their colours, the sprite table with each sprite drawn, the palette, and
// the playfield as a map of tile codes. Each picks an entry (a click) and says where in the board
// it comes from; the addresses it names can be shown in the memory view (showMemory).
#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>

#include "vorlix.h"

class QLabel;
class QTableWidget;

namespace vorlix {

// --- What the views draw, from the board alone (VideoViews.cpp) ----------------------------------

// A colour of the palette as the window shows it.
QRgb rgbOfPacked(std::uint32_t packed);
// Tile t (0 to 255), 8 x 8, its colour indices in the renderer's colours (palette 0 to 3).
QImage tileImage(const Board& board, int tile);
// Sprite entry j (0 to 15) as the renderer draws it, 16 x 8, mirroring included; colour index 0
// (transparent on the screen) is left transparent.
QImage spriteImage(const Board& board, int sprite);

struct SpriteEntry {
  std::uint8_t code = 0, horizontal = 0, vertical = 0;  // C, P and Q
  int leftTile = 0;                                     // t0; the right tile is t0 + 1
  bool mirrored = false;                                // bit 7 of the code
  bool shown = false;                                   // the vertical byte is below 248
  int x = 0;  // the screen column of its left edge, modulo 256
  int y = 0;  // the screen row of its top edge
};
SpriteEntry spriteEntry(const Board& board, int sprite);

// The graphics ROM's two bytes of column c of tile t, rebuilt from the decoded tiles (start-up
// clears the raw image once decoded): the low plane's byte and the high plane's.
std::array<std::uint8_t, 2> gfxRomBytes(const Board& board, int tile, int column);

// --- The views -----------------------------------------------------------------------------------

class TileView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kScale = 2;  // a tile pixel on the screen
  static constexpr int kCell = 8 * kScale + 2;
  explicit TileView(const Board& board, QWidget* parent = nullptr);
  void refresh();
  void select(int tile);
  int selected() const { return chosen; }
  // The tile's use, its decoded pixels and the graphics ROM bytes they come from (which are not
  // in the processor's address space).
  QString description() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  QSize sizeHint() const override;

 private:
  const Board& board;
  QImage sheet;  // the 256 tiles, 16 a row, unscaled
  int chosen = 0;
  QLabel* about = nullptr;
};

class SpriteView : public QWidget {
  Q_OBJECT

 public:
  explicit SpriteView(const Board& board, QWidget* parent = nullptr);
  void refresh();
  void select(int sprite);
  int selected() const { return chosen; }
  QTableWidget* table() const { return list; }
  static constexpr int kColumns = 9;

 signals:
  void showMemory(std::int32_t address);

 private:
  const Board& board;
  QTableWidget* list = nullptr;
  QLabel* drawn = nullptr;
  QLabel* about = nullptr;
  int chosen = 0;
  bool sized = false;  // the columns fitted to the first contents
};

class PaletteView : public QWidget {
  Q_OBJECT

 public:
  explicit PaletteView(const Board& board, QWidget* parent = nullptr);
  void refresh();
  void select(int entry);
  int selected() const { return chosen; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  QSize sizeHint() const override;

 private:
  static constexpr int kSwatch = 28;
  const Board& board;
  int chosen = 0;
  QLabel* about = nullptr;
};

class PlayfieldView : public QWidget {
  Q_OBJECT

 public:
  explicit PlayfieldView(const Board& board, QWidget* parent = nullptr);
  void refresh();
  // The cell at column u (0 to 29, left to right) and screen row v (0 to 31, top to bottom).
  void select(int u, int v);
  QTableWidget* table() const { return map; }
  static std::int32_t addressOf(int u, int v);  // of the cell's tile code

 signals:
  void showMemory(std::int32_t address);

 private:
  void describe(int u, int v);
  const Board& board;
  QTableWidget* map = nullptr;
  QLabel* about = nullptr;
};

}  // namespace vorlix
