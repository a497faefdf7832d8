/*
 * Converts between an ImageSurface, whose pixels are integers with red in the lowest byte, and PNG
 * files through QImage. Saving encodes into memory and passes the bytes to writeFileBytes, whose
 * result becomes savePng's own; loading decodes the whole file before it plots anything.
 */
#include "png.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include "Files.h"

namespace {

QString qtPath(const std::filesystem::path& file) {
  return QString::fromStdString(file.string());
}

}  // namespace

std::optional<std::string> savePng(const vorlix::ImageSurface& surface,
                                   const std::filesystem::path& file) {
  QImage image(vorlix::kScreenWidth, vorlix::kScreenHeight, QImage::Format_RGB32);
  for (int y = 0; y < vorlix::kScreenHeight; ++y) {
    for (int x = 0; x < vorlix::kScreenWidth; ++x) {
      const std::uint32_t c = surface.pixel(x, y);  // red in the lowest byte
      // For example, c = 0x030201 gives red 1, green 2 and blue 3.
      image.setPixel(x, y,
                     qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                          static_cast<int>((c >> 16) & 0xFF)));
    }
  }
  QByteArray png;  // encoded in memory first: a file is then written whole or not at all
  QBuffer encoded(&png);
  encoded.open(QIODevice::WriteOnly);
  // The format is named because a buffer has no file suffix to derive it from.
  QImageWriter writer(&encoded, "png");
  if (!writer.write(image))
    return "cannot be encoded as PNG: " + writer.errorString().toStdString();
  return vorlix::writeFileBytes(file, {reinterpret_cast<const std::uint8_t*>(png.constData()),
                                       static_cast<std::size_t>(png.size())});
}

bool loadPng(const std::filesystem::path& file, vorlix::ImageSurface& surface) {
  QImage image;
  if (!image.load(qtPath(file), "PNG")) return false;
  // Checked before the first plot, so a wrong size leaves the surface untouched.
  if (image.width() != vorlix::kScreenWidth || image.height() != vorlix::kScreenHeight) {
    return false;
  }
  for (int y = 0; y < vorlix::kScreenHeight; ++y) {
    for (int x = 0; x < vorlix::kScreenWidth; ++x) {
      const QRgb c = image.pixel(x, y);
      // The inverse of savePng's unpacking: red 1, green 2, blue 3 give 1 + 512 + 196608 =
      // 0x030201. Alpha is dropped.
      surface.plot(x, y, static_cast<std::uint32_t>(qRed(c) + 256 * qGreen(c) + 65536 * qBlue(c)));
    }
  }
  surface.resetCounters();
  return true;
}
