#include "Screenshot.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QStandardPaths>

#include "Files.h"
#include "StateSlots.h"  // localPath

namespace vorlix {

namespace {
constexpr int kMostSuffixes = 999;  // the same second, a thousand times over: give up
}  // namespace

// Without a home folder the standard locations fall back to the root of the file system; a
// screenshot has no place there.
QString standardPicturesFolder() {
  const QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty() || QDir::isRelativePath(home)) return {};
  return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

ScreenshotResult saveScreenshot(const QImage& image, const QString& folder, const QDateTime& when) {
  ScreenshotResult result;
  if (folder.isEmpty()) {
    result.fault = QStringLiteral(
        "The screenshot could not be saved: there is no pictures folder, since no home folder "
        "is set (HOME).");
    return result;
  }
  if (!QDir().mkpath(folder)) {
    result.fault =
        QStringLiteral("The folder %1 could not be made.").arg(QDir::toNativeSeparators(folder));
    return result;
  }
  QByteArray png;  // encoded before any file is made: a fault here leaves nothing to clear up
  QBuffer encoded(&png);
  encoded.open(QIODevice::WriteOnly);
  QImageWriter writer(&encoded, "png");
  if (!writer.write(image)) {
    result.fault =
        QStringLiteral("The screenshot could not be encoded as PNG: %1.").arg(writer.errorString());
    return result;
  }
  const QString stem = QDir(folder).filePath(QStringLiteral("vorlix-") +
                                             when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
  for (int n = 1; n <= kMostSuffixes; ++n) {
    const QString path =
        stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".png");
    // newOnly: any entry of that name, even a file made a moment ago by someone else or a link,
    // dangling or not, takes it; a file is written whole or not at all.
    const auto fault = writeFileBytes(localPath(path),
                                      {reinterpret_cast<const std::uint8_t*>(png.constData()),
                                       static_cast<std::size_t>(png.size())},
                                      WriteMode::newOnly);
    if (fault && *fault == kNameTaken) continue;
    if (fault) {
      result.fault = QStringLiteral("The screenshot could not be saved as %1: %2.")
                         .arg(QDir::toNativeSeparators(path), QString::fromStdString(*fault));
      return result;
    }
    result.path = path;
    return result;
  }
  result.fault =
      QStringLiteral("The screenshot could not be saved in %1: every name for %2 is taken.")
          .arg(QDir::toNativeSeparators(folder), when.toString(Qt::ISODate));
  return result;
}

}  // namespace vorlix
