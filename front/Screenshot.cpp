/*
 * Saves an image as a PNG in a folder, under a name built from a time, without overwriting a file
 * already there. The folder is made first if needed, and a taken name leads to further tries with
 * a rising number. The result carries either the path written or a message fit to show the user.
 */
#include "Screenshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QStandardPaths>

namespace vorlix {

namespace {
constexpr int kMostSuffixes = 999;  // the same second, a thousand times over: give up
}  // namespace

QString standardPicturesFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

ScreenshotResult saveScreenshot(const QImage& image, const QString& folder, const QDateTime& when) {
  ScreenshotResult result;
  if (folder.isEmpty()) {
    result.fault =
        QStringLiteral("The screenshot could not be saved: there is no pictures folder.");
    return result;
  }
  if (!QDir().mkpath(folder)) {
    result.fault =
        QStringLiteral("The folder %1 could not be made.").arg(QDir::toNativeSeparators(folder));
    return result;
  }
  const QString stem = QDir(folder).filePath(QStringLiteral("vorlix-") +
                                             when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
  // The first try has no suffix, so the second picture of one second ends in -2 and the last name
  // tried in -999.
  for (int n = 1; n <= kMostSuffixes; ++n) {
    const QString path =
        stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".png");
    QFile file(path);
    // NewOnly fails when the name is taken, even by a file made a moment ago by someone else.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      // Only a taken name is worth another try; any other fault, such as a missing permission, is
      // reported at once.
      if (QFileInfo::exists(path)) continue;
      result.fault = QStringLiteral("The screenshot could not be saved as %1: %2.")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
      return result;
    }
    QImageWriter writer(&file, "png");
    // Flushing here brings a late write error to light while it can still be reported.
    const bool written = writer.write(image) && file.flush();
    if (!written) {
      const QString reason =
          writer.error() != QImageWriter::UnknownError ? writer.errorString() : file.errorString();
      // A partly written picture must not stay behind and hold the name.
      file.remove();
      result.fault = QStringLiteral("The screenshot could not be saved as %1: %2.")
                         .arg(QDir::toNativeSeparators(path), reason);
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
