#include "PictureBox.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace vorlix {

namespace {

// Packed red + 256 * green + 65536 * blue to the image's 0xAARRGGBB.
QRgb toRgb(std::uint32_t packed) {
  return 0xFF000000u | ((packed & 0xFFu) << 16) | (packed & 0xFF00u) | ((packed >> 16) & 0xFFu);
}

}  // namespace

PictureBox::PictureBox(QWidget* parent)
    : QWidget(parent),
      pixels(std::size_t{kScreenWidth} * kScreenHeight, 0xFF000000u),
      picture(reinterpret_cast<uchar*>(pixels.data()), kScreenWidth, kScreenHeight,
              kScreenWidth * static_cast<int>(sizeof(QRgb)), QImage::Format_RGB32) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // paintEvent covers every pixel itself
  setFocusPolicy(Qt::StrongFocus);
  // The back colour is the window text colour of the desktop's scheme, but the screen itself
  // starts black: black is what an all-zero frame shows, and the renderer relies on that.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::WindowText));
  setPalette(colours);
}

// The renderer plots only x 0 to 239 and y 0 to 255: the columns and the row beyond stay 0 in
// both planes it compares, so they never differ. A pixel plotted in the colour it has is left out
// of the repaint: a whole picture redrawn after a step back often changes few of them.
void PictureBox::plot(int x, int y, std::uint32_t colour) {
  if (colour != lastPacked) {
    lastPacked = colour;
    lastRgb = toRgb(colour);
  }
  QRgb& pixel = pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
  if (pixel == lastRgb) return;
  pixel = lastRgb;
  dirtyLeft = std::min(dirtyLeft, x);
  dirtyRight = std::max(dirtyRight, x);
  dirtyTop = std::min(dirtyTop, y);
  dirtyBottom = std::max(dirtyBottom, y);
}

void PictureBox::refresh() {
  ++refreshes;
}

// A frame of the demo changes a few pixels; repainting only their bounds keeps the window's
// painting and what it sends to the window system small.
void PictureBox::showChanges() {
  const QRect changed(QPoint(dirtyLeft, dirtyTop), QPoint(dirtyRight, dirtyBottom));
  if (changed.isValid()) {
    const Placement shown = placement();
    update(QRect(shown.origin + changed.topLeft() * shown.scale, changed.size() * shown.scale));
  }
  dirtyLeft = kScreenWidth, dirtyTop = kScreenHeight, dirtyRight = -1, dirtyBottom = -1;
}

void PictureBox::setZoom(int zoom) {
  const int chosen = zoom == kZoomToFit ? kZoomToFit : std::clamp(zoom, 1, kMaxZoom);
  if (chosen == zoomSetting) return;
  zoomSetting = chosen;
  update();
}

PictureBox::Placement PictureBox::placement() const {
  if (zoomSetting == 1) return {};
  const int fits = std::max(1, std::min(width() / kScreenWidth, height() / kScreenHeight));
  const int scale = zoomSetting == kZoomToFit ? fits : std::min(zoomSetting, fits);
  return {QPoint((width() - kScreenWidth * scale) / 2, (height() - kScreenHeight * scale) / 2),
          scale};
}

void PictureBox::clearToBlack() {
  setBackColour(Qt::black);
}

void PictureBox::setBackColour(const QColor& colour) {
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colour);
  setPalette(colours);
  std::fill(pixels.begin(), pixels.end(), colour.rgb() | 0xFF000000u);
  update();
}

// Only the region asked for is painted: a refresh asks for the picture's changed rectangle, so
// the area beyond the picture is painted only when the window system exposes it or it grows.
void PictureBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const Placement shown = placement();
  const QRect screen = shown.rect();
  for (const QRect& part : event->region()) {
    const QRect onScreen = part.intersected(screen);
    if (onScreen.isEmpty()) continue;
    // The screen's pixels that this part touches, each painted as a whole block: a whole-number
    // scale without smoothing copies every pixel into scale x scale pixels of its own colour.
    // (QPoint's own division rounds; these offsets are never negative, so / is the floor.)
    const auto pixelAt = [&](QPoint point) {
      return QPoint((point.x() - shown.origin.x()) / shown.scale,
                    (point.y() - shown.origin.y()) / shown.scale);
    };
    const QPoint first = pixelAt(onScreen.topLeft());
    const QRect source(first, pixelAt(onScreen.bottomRight()));
    if (shown.scale == 1) {
      painter.drawImage(onScreen.topLeft(), picture, source);
    } else {
      painter.drawImage(QRect(shown.origin + first * shown.scale, source.size() * shown.scale),
                        picture, source);
    }
  }
  // Whatever lies beyond the screen shows the back colour; around a zoomed picture, black.
  const QColor around = zoomSetting == 1 ? palette().color(QPalette::Window) : QColor(Qt::black);
  const QRegion beyond = event->region().subtracted(screen);
  for (const QRect& part : beyond) painter.fillRect(part, around);
}

void PictureBox::keyPressEvent(QKeyEvent* event) {
  emit keyDown(event);
}

void PictureBox::keyReleaseEvent(QKeyEvent* event) {
  emit keyUp(event);
}

bool PictureBox::focusNextPrevChild(bool) {
  return false;
}

}  // namespace vorlix
