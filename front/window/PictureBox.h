// The picture control of the main window: a widget that keeps the emulated screen in an image of
// the screen's own size and repaints itself from it, so that nothing drawn is lost when the
// window shrinks or is covered. The renderer draws on it through the PictureSurface interface, in
// the screen's own coordinates whatever the zoom: the zoom changes only how the image is shown.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "Choices.h"
#include "vorlix.h"

namespace vorlix {

class PictureBox : public QWidget, public PictureSurface {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent = nullptr);

  // --- Drawing by the renderer -------------------------------------------------------------------
  void plot(int x, int y, std::uint32_t colour) override;
  // Ends a rendered frame: what it plotted is repainted by the next showChanges, which the frame
  // loop calls as often as the display can show it.
  void refresh() override;
  // Schedules a repaint of the rectangle that the plots since the last call touched; nothing when
  // nothing was plotted.
  void showChanges();
  void clearToBlack() override;  // back colour black, which erases the picture

  // The back colour: shown where the widget is larger than the screen. Setting it erases what
  // was drawn, as setting a picture surface's back colour does.
  void setBackColour(const QColor& colour);

  // --- How the screen is shown ------------------------------------------------------------------
  // Zoom 1 shows the screen pixel for pixel at the widget's top left corner, the back colour
  // beyond it. Zoom 2 to 4 scales it by that whole number, at most by as much as fits (but at
  // least 1), centred, black around it; kZoomToFit takes the largest whole number that fits.
  static constexpr int kZoomToFit = 0;
  static constexpr int kMaxZoom = kZoom.last;
  void setZoom(int zoom);
  int zoom() const { return zoomSetting; }
  // Where the screen appears in the widget and how large one of its pixels is there.
  struct Placement {
    QPoint origin;
    int scale = 1;
    QRect rect() const { return {origin, QSize(kScreenWidth * scale, kScreenHeight * scale)}; }
  };
  Placement placement() const;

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
  // Tab and Backtab are keys like any other here (Tab held is fast forward), not a way to move
  // the focus.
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
  int zoomSetting = 1;
  // The bounds of the plots not yet repainted; empty (left > right) when there are none.
  int dirtyLeft = kScreenWidth, dirtyTop = kScreenHeight, dirtyRight = -1, dirtyBottom = -1;
};

}  // namespace vorlix
