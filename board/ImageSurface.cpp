// The in-memory picture surface.
#include "vorlix.h"

namespace vorlix {

namespace {
bool onPicture(int x, int y) {
  return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}
}  // namespace

ImageSurface::ImageSurface() : pixels(static_cast<std::size_t>(kScreenWidth * kScreenHeight)) {}

// Counts a call even where the point is off the picture and its colour is dropped. Pixels lie row
// by row, so x = 5, y = 2 goes to position 2 * kScreenWidth + 5.
void ImageSurface::plot(int x, int y, std::uint32_t colour) {
  ++plots;
  if (onPicture(x, y)) pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = colour;
}

void ImageSurface::clearToBlack() {
  ++clears;
  std::fill(pixels.begin(), pixels.end(), 0u);
}

std::uint32_t ImageSurface::pixel(int x, int y) const {
  return onPicture(x, y) ? pixels[static_cast<std::size_t>(y * kScreenWidth + x)] : 0;
}

}  // namespace vorlix
