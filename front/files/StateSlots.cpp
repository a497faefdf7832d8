/*
 * Maps a ROM set's hash and a slot number to a file under one root folder, and saves, loads and
 * previews machine states there. The constructor settles the root once; if none is found it stays
 * empty, and every member that touches files checks for that first. A look goes through the same
 * read as a load, then decodes the bytes just far enough for a thumbnail. Faults come back as text
 * for the player, not as exceptions thrown here.
 */
#include "StateSlots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "Files.h"
#include "Hash.h"
#include "MachineState.h"
#include "Slots.h"
#include "UserFolders.h"

namespace vorlix {

StateSlots::StateSlots(QString root) : rootFolder(std::move(root)) {
  if (rootFolder.isEmpty()) {
    const UserFolder data = userDataFolder();
    if (data.folder.empty()) {
      noFolder = QString::fromStdString(data.why);
    } else {
      // Goes through the file system's bytes, the reverse of localPath, so a folder name survives
      // the trip to QString and back.
      rootFolder = QFile::decodeName(
          QByteArray::fromStdString((data.folder / "vorlix" / "states").string()));
    }
  }
}

QString StateSlots::folderOf(std::uint64_t romSetHash) const {
  if (rootFolder.isEmpty()) return {};
  return rootFolder + QLatin1Char('/') + QString::fromStdString(slotFolderName(romSetHash));
}

QString StateSlots::fileOf(std::uint64_t romSetHash, int slot) const {
  if (rootFolder.isEmpty()) return {};
  return folderOf(romSetHash) + QLatin1Char('/') + QString::fromStdString(slotFileName(slot));
}

StateSlots::Look StateSlots::look(std::uint64_t romSetHash, int slot) const {
  Look seen;
  if (rootFolder.isEmpty()) return seen;
  const QFileInfo file(fileOf(romSetHash, slot));
  if (!file.exists()) return seen;
  // Set before the read, so a damaged or unreadable file still counts as a used slot, with its
  // fault beside it.
  seen.used = true;
  seen.saved = file.lastModified();
  const Read bytes = read(romSetHash, slot);
  if (bytes.fault) {
    seen.fault = *bytes.fault;
    return seen;
  }
  const StateInfoRead info = readStateInfo(bytes.bytes);
  if (info.fault) {
    seen.fault = QString::fromStdString(*info.fault);
    return seen;
  }
  seen.thumbnail = thumbnailImage(info.info.thumbnail);
  return seen;
}

std::optional<QString> StateSlots::save(const Machine& machine, int slot) const {
  if (rootFolder.isEmpty())
    return QStringLiteral("there is no folder for the slots, since ") + noFolder;
  const QString folder = folderOf(machine.romSetHash());
  // mkpath makes missing parents too and succeeds when the folder already exists, so later saves
  // pass straight through.
  if (!QDir().mkpath(folder)) return QStringLiteral("the folder %1 cannot be made").arg(folder);
  if (auto fault = saveStateFile(machine, localPath(fileOf(machine.romSetHash(), slot)))) {
    return QString::fromStdString(*fault);
  }
  return std::nullopt;
}

StateSlots::Read StateSlots::read(std::uint64_t romSetHash, int slot) const {
  if (rootFolder.isEmpty()) return {{}, QStringLiteral("not found")};
  FileRead file = readFileBytes(localPath(fileOf(romSetHash, slot)), kMaxStateFile);
  Read got;
  if (file.fault) {
    got.fault = QString::fromStdString(*file.fault);
  } else {
    got.bytes = std::move(file.bytes);
  }
  return got;
}

std::filesystem::path localPath(const QString& file) {
  return std::filesystem::path(QFile::encodeName(file).toStdString());
}

QImage thumbnailImage(const std::vector<std::uint32_t>& packed) {
  // The loops below index by the screen's full size, so any other count, an empty list included,
  // gives a null image.
  if (packed.size() != static_cast<std::size_t>(kScreenWidth) * kScreenHeight) return {};
  QImage image(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
  for (int y = 0; y < kScreenHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::uint32_t colour =
          packed[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
      // Red sits in the lowest byte, whereas QRgb keeps it above green and blue: 0x00332211
      // becomes red 0x11, green 0x22, blue 0x33.
      row[x] = qRgb(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                    static_cast<int>((colour >> 16) & 0xFF));
    }
  }
  return image;
}

}  // namespace vorlix
