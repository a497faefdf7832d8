/*
 * Draws the board's tiles, sprites, palette and playfield in four widgets, each holding a const
 * reference to the board, which must outlive it. Free functions decode the board's bytes into
 * images and sprite fields, and the widgets lay these out. Nothing follows the board by itself:
 * refresh reads it again, and select only changes which entry is described. Each constructor ends
 * with refresh, so the labels and table items that refresh fills must be made before it. The
 * sprite and playfield views can also ask, through showMemory, for an address to be shown.
 */
#include "VideoViews.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vorlix {

namespace {

constexpr int kTiles = 256;
constexpr int kTilesPerRow = 16;
// One byte for each of the 8 x 8 pixels, holding a colour index; tile t starts at t * 64.
constexpr int kTilePixels = 64;  // bytes of a tile in tilePixels
// The low plane takes 8 bytes for each of 256 tiles, 0x800 in all, and the high plane follows it.
constexpr int kGfxHighPlane = 0x800;

QString hex(std::int64_t value, int digits) {
  return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QFont fixedFont() {
  return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

QLabel* aboutLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  label->setFont(fixedFont());
  return label;
}

// What a tile is drawn for: the playfield codes that give it, or the sprite code and half.
QString tileUse(int tile) {
  // Tiles 64 to 127 and 192 to 255 belong to the playfield. This undoes the sum in
  // PlayfieldView::describe: tile 200 (0xC8) gives 0x08 | 0x40 = code $48, and $48 leads back to 8
  // + 0xC0 = 200. Bit 7 of the code plays no part in that sum, hence the second code. Change the
  // two together.
  if ((tile >= 64 && tile < 128) || tile >= 192) {
    const int code = (tile & 0x3F) | (tile >= 192 ? 0x40 : 0x00);
    return QStringLiteral("playfield code $%1 (or $%2)").arg(hex(code, 2), hex(code | 0x80, 2));
  }
  const int left = tile & ~1;
  // Undoes leftTile in spriteEntry. Tile 133 is the right half of the pair at 132: 132 & 0x7F is
  // 4, and as the tile is 128 or more, bit 0 is set, giving code $05. Back again, 2 * 2 + 128 * 1
  // = 132.
  const int code = (((left & 0x7F) >> 1) << 1) | (tile >= 128 ? 1 : 0);
  return QStringLiteral("sprite code $%1 (or $%2 mirrored), its %3 half")
      .arg(hex(code, 2), hex(code | 0x80, 2),
           (tile & 1) == 0 ? QStringLiteral("left") : QStringLiteral("right"));
}

QPushButton* memoryButton(QWidget* parent, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QStringLiteral("showMemory"));
  return button;
}

}  // namespace

QRgb rgbOfPacked(std::uint32_t packed) {
  // Red is in the low byte and blue in the third, the reverse of QRgb, so the bytes cannot be
  // passed on as they are. qRgb also makes the colour opaque, which spriteImage relies on in its
  // image with alpha; the top byte is ignored.
  return qRgb(static_cast<int>(packed & 0xFF), static_cast<int>((packed >> 8) & 0xFF),
              static_cast<int>((packed >> 16) & 0xFF));
}

// The tile is not checked: callers pass 0 to 255.
QImage tileImage(const Board& board, int tile) {
  QImage image(8, 8, QImage::Format_RGB32);
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      const std::uint8_t index = board.tilePixels[static_cast<std::size_t>(tile * 64 + 8 * r + c)];
      image.setPixel(c, r, rgbOfPacked(board.palette[index]));
    }
  }
  return image;
}

SpriteEntry spriteEntry(const Board& board, int sprite) {
  SpriteEntry entry;
  entry.code = board.memory[static_cast<std::size_t>(kSpriteCode + sprite)];
  entry.horizontal = board.memory[static_cast<std::size_t>(kSpriteP + sprite)];
  entry.vertical = board.memory[static_cast<std::size_t>(kSpriteQ + sprite)];
  // Bits 1 to 5 of the code pick one of 32 pairs of tiles and bit 0 picks the upper half of the
  // tile set. The largest result is 2 * 31 + 128 = 190, so the right tile, one further on, is at
  // most 191.
  entry.leftTile = 2 * ((entry.code >> 1) & 0x1F) + 128 * (entry.code & 1);
  entry.mirrored = (entry.code & 0x80) != 0;
  entry.shown = entry.vertical < kHiddenSprite;
  // The horizontal byte counts from the right, so a larger one puts the sprite further left. The
  // mask wraps the result into 0 to 255: unmirrored with a byte of 240, 238 - 240 = -2 becomes
  // column 254.
  entry.x = ((entry.mirrored ? 239 : 238) - entry.horizontal) & 0xFF;
  // Not wrapped, unlike x: a vertical byte of 248 or more gives zero or a negative row, so y means
  // something only while shown is true.
  entry.y = 248 - entry.vertical;
  return entry;
}

// Unmirrored, the left tile's column m lies at m and the right tile's at 8 + m; mirrored, at 15 - m
// and 7 - m, as the renderer places them.
QImage spriteImage(const Board& board, int sprite) {
  const SpriteEntry entry = spriteEntry(board, sprite);
  QImage image(16, 8, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, and the loop skips those of index 0, so the fill has to
  // come first.
  image.fill(Qt::transparent);
  const int base = entry.leftTile * kTilePixels;
  for (int r = 0; r < 8; ++r) {
    for (int m = 0; m < 8; ++m) {
      const std::size_t k = static_cast<std::size_t>(base + 8 * r + m);
      const std::uint8_t left = board.tilePixels[k];
      // The right tile directly follows the left one, so the same pixel lies one tile further on.
      const std::uint8_t right = board.tilePixels[k + kTilePixels];
      const int leftAt = entry.mirrored ? 15 - m : m;
      const int rightAt = entry.mirrored ? 7 - m : 8 + m;
      if (left != 0) image.setPixel(leftAt, r, rgbOfPacked(board.palette[left]));
      if (right != 0) image.setPixel(rightAt, r, rgbOfPacked(board.palette[right]));
    }
  }
  return image;
}

// Bit r of column c's byte is row r's pixel, its low bit in the low plane, its high bit in the
// high.
std::array<std::uint8_t, 2> gfxRomBytes(const Board& board, int tile, int column) {
  std::array<std::uint8_t, 2> bytes{};
  for (int r = 0; r < 8; ++r) {
    const std::uint8_t index =
        board.tilePixels[static_cast<std::size_t>(tile * kTilePixels + 8 * r + column)];
    // If row 0 of the column has index 3, row 2 index 1 and the rest 0, the low byte becomes 0x05
    // and the high byte 0x01.
    bytes[0] = static_cast<std::uint8_t>(bytes[0] | ((index & 1) << r));
    bytes[1] = static_cast<std::uint8_t>(bytes[1] | (((index >> 1) & 1) << r));
  }
  return bytes;
}

// --- Tiles ---------------------------------------------------------------------------------------

TileView::TileView(const Board& shown, QWidget* parent)
    : QWidget(parent),
      board(shown),
      sheet(8 * kTilesPerRow, 8 * kTilesPerRow, QImage::Format_RGB32) {
  setObjectName(QStringLiteral("tileView"));
  about = aboutLabel(this, "tileAbout");
  auto* layout = new QVBoxLayout(this);
  // The grid is painted straight onto the widget, so the layout must keep its height free or the
  // label would lie over it.
  layout->addSpacing(kCell * kTilesPerRow);
  layout->addWidget(about);
  layout->addStretch(1);
  setMinimumWidth(kCell * kTilesPerRow);
  refresh();
}

QSize TileView::sizeHint() const {
  return {kCell * kTilesPerRow, kCell * kTilesPerRow + 120};
}

// Decodes all the tiles into the sheet once, so that repaints and selections need not go back to
// the board for pixels. A change to the pixels or the palette shows only after this call.
void TileView::refresh() {
  for (int t = 0; t < kTiles; ++t) {
    const QImage tile = tileImage(board, t);
    const int left = (t % kTilesPerRow) * 8;
    const int top = (t / kTilesPerRow) * 8;
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) sheet.setPixel(left + c, top + r, tile.pixel(c, r));
    }
  }
  about->setText(description());
  update();
}

void TileView::select(int tile) {
  // A tile out of range leaves the selection alone, so chosen is always a valid index for
  // description and paintEvent.
  if (tile < 0 || tile >= kTiles) return;
  chosen = tile;
  about->setText(description());
  update();
}

QString TileView::description() const {
  QString low, high, indices;
  for (int c = 0; c < 8; ++c) {
    const std::array<std::uint8_t, 2> bytes = gfxRomBytes(board, chosen, c);
    low += hex(bytes[0], 2) + QLatin1Char(' ');
    high += hex(bytes[1], 2) + QLatin1Char(' ');
  }
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c)
      indices +=
          QString::number(board.tilePixels[static_cast<std::size_t>(chosen * 64 + 8 * r + c)]);
    // Rows are parted by slashes; the space after the last one is trimmed off below.
    indices += QLatin1Char(r == 7 ? ' ' : '/');
  }
  // The addresses follow from the tile's number. For tile $41 (65), the pixels start at 65 * 64 =
  // $1040 and end at $107F, the low plane's bytes are 65 * 8 = $208 to $20F, and the high plane's
  // lie 0x800 further on, $A08 to $A0F. The first arg call fills %1 to %11 together and leaves %12
  // for the second.
  return QStringLiteral(
             "Tile $%1 (%2): %3\n"
             "decoded pixels: tilePixels $%4-$%5, rows %6\n"
             "graphics ROM $%7-$%8 (zarnoket.106): %9\n"
             "graphics ROM $%10-$%11 (zarnoket.107): %12")
      .arg(hex(chosen, 2), QString::number(chosen), tileUse(chosen), hex(chosen * kTilePixels, 4),
           hex(chosen * kTilePixels + 63, 4), indices.trimmed(), hex(chosen * 8, 3),
           hex(chosen * 8 + 7, 3), low.trimmed(), hex(kGfxHighPlane + chosen * 8, 3),
           hex(kGfxHighPlane + chosen * 8 + 7, 3))
      .arg(high.trimmed());
}

void TileView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, 0, kCell * kTilesPerRow, kCell * kTilesPerRow), Qt::darkGray);
  for (int t = 0; t < kTiles; ++t) {
    // A cell is 18 pixels wide and its tile 16, which leaves a border of one pixel all round. The
    // yellow frame is drawn in that border and so hides nothing of the chosen tile.
    const QRect cell((t % kTilesPerRow) * kCell + 1, (t / kTilesPerRow) * kCell + 1, 8 * kScale,
                     8 * kScale);
    painter.drawImage(cell, sheet, QRect((t % kTilesPerRow) * 8, (t / kTilesPerRow) * 8, 8, 8));
  }
  painter.setPen(QPen(Qt::yellow, 1));
  // drawRect with a pen one pixel wide covers one pixel more than the size given, hence the - 1.
  painter.drawRect((chosen % kTilesPerRow) * kCell, (chosen / kTilesPerRow) * kCell, kCell - 1,
                   kCell - 1);
}

void TileView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // Without the test on x, a click right of the grid would count as column 16 or more and pick a
  // tile of a later row. Inside it, a click at (40, 20) is column 2 of row 1, tile 18.
  if (at.x() < 0 || at.y() < 0 || at.x() >= kCell * kTilesPerRow || at.y() >= kCell * kTilesPerRow)
    return;
  select((at.y() / kCell) * kTilesPerRow + at.x() / kCell);
}

// --- Sprites -------------------------------------------------------------------------------------

SpriteView::SpriteView(const Board& shown, QWidget* parent) : QWidget(parent), board(shown) {
  setObjectName(QStringLiteral("spriteView"));
  list = new QTableWidget(kSpriteCount, kColumns, this);
  list->setObjectName(QStringLiteral("spriteTable"));
  list->setHorizontalHeaderLabels({QStringLiteral("code"), QStringLiteral("P"), QStringLiteral("Q"),
                                   QStringLiteral("tiles"), QStringLiteral("mirrored"),
                                   QStringLiteral("shown"), QStringLiteral("x"),
                                   QStringLiteral("y"), QStringLiteral("sprite")});
  list->setFont(fixedFont());
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->verticalHeader()->setDefaultSectionSize(8 * 2 + 6);
  QStringList numbers;  // the entries as the program numbers them
  for (int j = 0; j < kSpriteCount; ++j) numbers << QString::number(j);
  list->setVerticalHeaderLabels(numbers);
  list->setIconSize(QSize(16 * 2, 8 * 2));
  // refresh writes through item() without testing for null, so each cell needs its item now.
  for (int j = 0; j < kSpriteCount; ++j) {
    for (int column = 0; column < kColumns; ++column)
      list->setItem(j, column, new QTableWidgetItem);
  }
  drawn = new QLabel(this);
  drawn->setObjectName(QStringLiteral("spriteDrawn"));
  drawn->setFixedSize(16 * 8 + 4, 8 * 8 + 4);
  drawn->setStyleSheet(QStringLiteral("background: #404040"));
  drawn->setAlignment(Qt::AlignCenter);
  about = aboutLabel(this, "spriteAbout");
  auto* show = memoryButton(this, QStringLiteral("Show the sprite table in memory"));
  // chosen is read when the button is clicked, so the address is that of the current sprite's code
  // byte.
  connect(show, &QPushButton::clicked, this, [this] { emit showMemory(kSpriteCode + chosen); });

  auto* below = new QHBoxLayout;
  below->addWidget(drawn);
  auto* words = new QVBoxLayout;
  words->addWidget(about);
  words->addWidget(show);
  words->addStretch(1);
  below->addLayout(words, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list, 1);
  layout->addLayout(below);
  // The table reports row -1 when it has no current cell; select ignores that and keeps the last
  // sprite.
  connect(list, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { select(row); });
  refresh();
}

void SpriteView::refresh() {
  for (int j = 0; j < kSpriteCount; ++j) {
    const SpriteEntry entry = spriteEntry(board, j);
    const QString texts[kColumns - 1] = {
        QStringLiteral("$") + hex(entry.code, 2),
        QStringLiteral("$") + hex(entry.horizontal, 2),
        QStringLiteral("$") + hex(entry.vertical, 2),
        QStringLiteral("%1, %2").arg(entry.leftTile).arg(entry.leftTile + 1),
        entry.mirrored ? QStringLiteral("yes") : QStringLiteral("no"),
        entry.shown ? QStringLiteral("yes") : QStringLiteral("no"),
        QString::number(entry.x),
        QString::number(entry.y)};
    for (int column = 0; column < kColumns - 1; ++column) {
      // Setting only texts that differ spares the table needless change signals and repaints when
      // few sprites have moved.
      if (list->item(j, column)->text() != texts[column])
        list->item(j, column)->setText(texts[column]);
    }
    list->item(j, kColumns - 1)
        ->setIcon(QIcon(QPixmap::fromImage(spriteImage(board, j).scaled(32, 16))));
  }
  // Fitted once, with real contents in place; fitting on each refresh would make the columns jump
  // and undo widths set by hand.
  if (!sized) {
    list->resizeColumnsToContents();
    sized = true;
  }
  // The picture and text below the table show the chosen sprite's bytes, so they are rebuilt along
  // with the rows.
  select(chosen);
}

// Updates the picture and the text but does not move the table's current row.
void SpriteView::select(int sprite) {
  if (sprite < 0 || sprite >= kSpriteCount) return;
  chosen = sprite;
  const SpriteEntry entry = spriteEntry(board, sprite);
  drawn->setPixmap(QPixmap::fromImage(spriteImage(board, sprite).scaled(16 * 8, 8 * 8)));
  // Each arg call fills the lowest placeholders still open, so the calls must stay in the order of
  // the numbers. The last column wraps as x does: a sprite at x = 250 covers columns 250 to 9.
  about->setText(
      QStringLiteral("Sprite %1: code $%2 at $%3, horizontal $%4 at $%5, vertical $%6 at $%7\n"
                     "tiles %8 and %9%10; %11")
          .arg(sprite)
          .arg(hex(entry.code, 2), hex(kSpriteCode + sprite, 4), hex(entry.horizontal, 2),
               hex(kSpriteP + sprite, 4), hex(entry.vertical, 2), hex(kSpriteQ + sprite, 4))
          .arg(entry.leftTile)
          .arg(entry.leftTile + 1)
          .arg(entry.mirrored ? QStringLiteral(", mirrored") : QString(),
               entry.shown ? QStringLiteral("columns %1 to %2, rows %3 to %4 (mod 256)")
                                 .arg(entry.x)
                                 .arg((entry.x + 15) & 0xFF)
                                 .arg(entry.y)
                                 .arg(entry.y + 7)
                           : QStringLiteral("hidden (vertical byte 248 or more)")));
}

// --- Palette -------------------------------------------------------------------------------------

PaletteView::PaletteView(const Board& shown, QWidget* parent) : QWidget(parent), board(shown) {
  setObjectName(QStringLiteral("paletteView"));
  about = aboutLabel(this, "paletteAbout");
  auto* layout = new QVBoxLayout(this);
  // Keeps the strip of swatches, which paintEvent draws directly, clear of the label.
  layout->addSpacing(kSwatch + 4);
  layout->addWidget(about);
  layout->addStretch(1);
  refresh();
}

QSize PaletteView::sizeHint() const {
  return {kSwatch * static_cast<int>(Board{}.palette.size()), kSwatch + 60};
}

void PaletteView::refresh() {
  select(chosen);
  update();
}

void PaletteView::select(int entry) {
  // Also catches clicks to the right of the last swatch, which mousePressEvent passes on
  // unchecked.
  if (entry < 0 || entry >= static_cast<int>(board.palette.size())) return;
  chosen = entry;
  const std::uint32_t packed = board.palette[static_cast<std::size_t>(entry)];
  about->setText(QStringLiteral("Palette entry %1: red %2, green %3, blue %4 (packed $%5)%6")
                     .arg(entry)
                     .arg(packed & 0xFF)
                     .arg((packed >> 8) & 0xFF)
                     .arg((packed >> 16) & 0xFF)
                     .arg(hex(packed, 6))
                     .arg(entry < 4
                              ? QStringLiteral("; the renderer's colour index %1").arg(entry)
                              : QStringLiteral("; set at start-up, not drawn by the renderer")));
  update();
}

void PaletteView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (std::size_t i = 0; i < board.palette.size(); ++i) {
    const QRect swatch(static_cast<int>(i) * kSwatch + 2, 2, kSwatch - 4, kSwatch - 4);
    // The colours are read from the board at each repaint, so unlike the tiles they need no stored
    // image.
    painter.fillRect(swatch, QColor(rgbOfPacked(board.palette[i])));
    painter.setPen(static_cast<int>(i) == chosen ? QPen(Qt::yellow, 2) : QPen(Qt::gray, 1));
    painter.drawRect(swatch.adjusted(-1, -1, 0, 0));
  }
}

void PaletteView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (at.y() < 0 || at.y() >= kSwatch) return;
  // A click at x = 60 gives 60 / 28 = 2, the third entry.
  select(at.x() / kSwatch);
}

// --- Playfield -----------------------------------------------------------------------------------

PlayfieldView::PlayfieldView(const Board& shown, QWidget* parent) : QWidget(parent), board(shown) {
  setObjectName(QStringLiteral("playfieldView"));
  map = new QTableWidget(kPlayfieldRows, kPlayfieldColumns, this);
  map->setObjectName(QStringLiteral("playfieldMap"));
  QFont small = fixedFont();
  // Smaller type and sections just wide enough for three digits keep the whole map compact.
  small.setPointSizeF(small.pointSizeF() * 0.8);
  map->setFont(small);
  map->setEditTriggers(QAbstractItemView::NoEditTriggers);
  map->setSelectionMode(QAbstractItemView::SingleSelection);
  map->horizontalHeader()->setDefaultSectionSize(
      QFontMetrics(small).horizontalAdvance(QStringLiteral("000")));
  map->verticalHeader()->setDefaultSectionSize(QFontMetrics(small).height() + 1);
  map->horizontalHeader()->setFont(small);
  map->verticalHeader()->setFont(small);
  QStringList columns, rows;  // cells numbered from 0, as the screen's columns u and rows v
  for (int u = 0; u < kPlayfieldColumns; ++u) columns << QString::number(u);
  for (int v = 0; v < kPlayfieldRows; ++v) rows << QString::number(v);
  map->setHorizontalHeaderLabels(columns);
  map->setVerticalHeaderLabels(rows);
  // As in the sprite table, refresh expects an item in each cell.
  for (int v = 0; v < kPlayfieldRows; ++v) {
    for (int u = 0; u < kPlayfieldColumns; ++u) {
      auto* item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignCenter);
      map->setItem(v, u, item);
    }
  }
  about = aboutLabel(this, "playfieldAbout");
  auto* show = memoryButton(this, QStringLiteral("Show the cell's code in memory"));
  connect(show, &QPushButton::clicked, this, [this] {
    // Without a current cell the table gives -1 for both, and the button then shows the top left
    // cell.
    emit showMemory(addressOf(std::max(map->currentColumn(), 0), std::max(map->currentRow(), 0)));
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(map, 1);
  layout->addWidget(about);
  layout->addWidget(show);
  // Qt passes the row first, while the methods here take the column u first, so the two are
  // swapped.
  connect(map, &QTableWidget::currentCellChanged, this,
          [this](int row, int column, int, int) { describe(column, row); });
  refresh();
}

// Each column of cells is a run of 32 codes, its first byte the bottom cell.
std::int32_t PlayfieldView::addressOf(int u, int v) {
  // Addresses rise up the screen and then move one column right. In column 2, the bottom cell (v =
  // 31) is at kPlayfield + 64 and the top one (v = 0) at kPlayfield + 95.
  return kPlayfield + kPlayfieldRows * u + (kPlayfieldRows - 1 - v);
}

void PlayfieldView::refresh() {
  for (int v = 0; v < kPlayfieldRows; ++v) {
    for (int u = 0; u < kPlayfieldColumns; ++u) {
      const QString text = hex(board.memory[static_cast<std::size_t>(addressOf(u, v))], 2);
      QTableWidgetItem* item = map->item(v, u);
      // Only cells whose code changed are touched, which matters with 32 rows of 30 cells to go
      // through.
      if (item->text() != text) item->setText(text);
    }
  }
  // The current cell's code may have changed without the selection moving, so its description is
  // renewed too.
  if (map->currentRow() >= 0) describe(map->currentColumn(), map->currentRow());
}

void PlayfieldView::select(int u, int v) {
  map->setCurrentCell(v, u);
  // setCurrentCell sends no signal if the cell is already current, so the text is written here in
  // any case.
  describe(u, v);
}

void PlayfieldView::describe(int u, int v) {
  if (u < 0 || v < 0 || u >= kPlayfieldColumns || v >= kPlayfieldRows) return;
  const std::int32_t address = addressOf(u, v);
  const std::uint8_t code = board.memory[static_cast<std::size_t>(address)];
  // Codes $00 to $3F give tiles 64 to 127 and $40 to $7F give tiles 192 to 255; bit 7 is left out,
  // so $85 shows the same tile as $05, tile 69. tileUse does the reverse.
  const int tile = (code & 0x3F) + ((code & 0x40) != 0 ? 0xC0 : 0x40);
  about->setText(QStringLiteral("Cell %1, %2 at $%3: code $%4, tile %5; pixels x %6-%7, y %8-%9")
                     .arg(u)
                     .arg(v)
                     .arg(hex(address, 4), hex(code, 2))
                     .arg(tile)
                     .arg(8 * u)
                     .arg(8 * u + 7)
                     .arg(8 * v)
                     .arg(8 * v + 7));
}

}  // namespace vorlix
