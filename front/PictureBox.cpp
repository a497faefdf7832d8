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
// both planes it compares, so they never differ.
void PictureBox::plot(int x, int y, std::uint32_t colour) {
  if (colour != lastPacked) {
    lastPacked = colour;
    lastRgb = toRgb(colour);
  }
  pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)] = lastRgb;
}

void PictureBox::refresh() {
  ++refreshes;
  update();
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

void PictureBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.drawImage(0, 0, picture);
  // Whatever lies beyond the screen's 240 x 256 shows the back colour.
  const QRegion beyond =
      QRegion(event->rect()).subtracted(QRect(0, 0, kScreenWidth, kScreenHeight));
  for (const QRect& part : beyond) painter.fillRect(part, palette().color(QPalette::Window));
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
