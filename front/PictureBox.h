// The picture control of the main window: a widget that keeps the emulated screen in an image of
// the screen's own size and repaints itself from it, so that nothing drawn is lost when the
// window shrinks or is covered. The renderer draws on it through the PictureSurface interface.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "vorlix.h"

namespace vorlix {

class PictureBox : public QWidget, public PictureSurface {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent = nullptr);

  // --- Drawing by the renderer -------------------------------------------------------------------
  void plot(int x, int y, std::uint32_t colour) override;
  // Schedules a repaint of the rectangle that the plots since the last refresh touched; nothing
  // when nothing was plotted.
  void refresh() override;
  void clearToBlack() override;  // back colour black, which erases the picture

  // The back colour: shown where the widget is larger than the screen. Setting it erases what
  // was drawn, as the picture's back colour always has.
  void setBackColour(const QColor& colour);

  // The live picture: it shares the pixels that plot writes, so a copy of it changes with them.
  const QImage& image() const { return picture; }
  std::int64_t refreshCount() const { return refreshes; }  // rendered frames shown since start

 signals:
  void keyDown(QKeyEvent* event);
  void keyUp(QKeyEvent* event);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // Tab and Backtab are cabinet keys here, not a way to move the focus.
  bool focusNextPrevChild(bool next) override;

 private:
  // kScreenWidth x kScreenHeight, allocated once. Written only here, row by row, never through
  // QImage calls, so that no copy-on-write can move the pixels away from under plot.
  std::vector<QRgb> pixels;
  QImage picture;  // a view of pixels for painting
  // The packed colour plotted last and its image form: the renderer plots runs of few colours,
  // so most pixels skip the conversion.
  std::uint32_t lastPacked = 0;
  QRgb lastRgb = 0xFF000000u;
  std::int64_t refreshes = 0;
  // The bounds of the plots since the last refresh; empty (left > right) when there were none.
  int dirtyLeft = kScreenWidth, dirtyTop = kScreenHeight, dirtyRight = -1, dirtyBottom = -1;
};

}  // namespace vorlix
