// Screenshots: the emulated screen saved as a PNG file of its own size and exact colours, named
// after the date and time, in a new file that never replaces one already there.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

namespace vorlix {

struct ScreenshotResult {
  QString path;   // the file written, when it was
  QString fault;  // why nothing was written; empty when the file was
  bool ok() const { return fault.isEmpty(); }
};

// The user's pictures folder as Qt's standard locations give it; empty when there is none, and
// when no home folder is set (HOME unset or not an absolute path).
QString standardPicturesFolder();

// Writes image into folder (made when missing) as "vorlix-YYYYMMDD-HHMMSS.png" after `when`, or,
// when that name is taken, with "-2", "-3" and so on before ".png". A failed write leaves no file.
ScreenshotResult saveScreenshot(const QImage& image, const QString& folder, const QDateTime& when);

}  // namespace vorlix
