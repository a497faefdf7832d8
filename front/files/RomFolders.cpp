/*
 * Converts folder names between the file system's bytes, Qt text, URLs and settings values. The
 * bytes are the form that counts: Qt's decoding puts replacement characters where bytes are not
 * UTF-8, so text alone can't always lead back to the folder. folderFromShown therefore searches
 * the disk for the entry that was meant, and storedFolder falls back to raw bytes. putFirst keeps
 * the recent list free of repeats and within its limit.
 */
#include "RomFolders.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <system_error>

#include "vorlix.h"

namespace vorlix {

namespace {

QByteArray bytesOf(const std::filesystem::path& path) {
  return QByteArray::fromStdString(path.native());
}

std::filesystem::path pathOf(const QByteArray& bytes) {
  return std::filesystem::path(bytes.toStdString());
}

bool entryExists(const std::filesystem::path& path) {
  std::error_code fault;
  // The link itself is looked at, so a dangling one exists; a fault other than not found, such as
  // denied access, also counts as existing.
  return std::filesystem::symlink_status(path, fault).type() !=
         std::filesystem::file_type::not_found;
}

// The one entry of folder that shows as name shows; empty when none or several do.
std::filesystem::path entryShownAs(const std::filesystem::path& folder, const QString& name) {
  std::error_code fault;
  std::filesystem::directory_iterator entries(folder, fault);
  std::filesystem::path found;
  for (; !fault && entries != std::filesystem::directory_iterator(); entries.increment(fault)) {
    const std::filesystem::path entry = entries->path().filename();
    if (QFile::decodeName(bytesOf(entry)) != name) continue;
    // A second match makes the name ambiguous, and guessing could open the wrong folder.
    if (!found.empty()) return {};
    found = entry;
  }
  return found;
}

}  // namespace

QString shownName(const std::filesystem::path& folder) {
  return QFile::decodeName(bytesOf(folder));
}

std::filesystem::path folderFromUrl(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  // The fully encoded path is plain ASCII, so toLatin1 loses nothing; %E9 comes out as the single
  // byte E9.
  return pathOf(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

std::filesystem::path folderFromShown(const std::filesystem::path& shown) {
  if (entryExists(shown)) return shown;
  std::filesystem::path resolved;
  for (const std::filesystem::path& part : shown) {
    const std::filesystem::path next = resolved / part;
    // The first part, "/" in an absolute path, is taken unchecked, as there is no parent to search
    // yet.
    if (!resolved.empty() && !entryExists(next)) {
      const QString name = QFile::decodeName(bytesOf(part));
      if (name.contains(QChar::ReplacementCharacter)) {
        const std::filesystem::path entry = entryShownAs(resolved, name);
        if (!entry.empty()) {
          resolved /= entry;
          continue;
        }
      }
    }
    resolved = next;
  }
  return resolved;
}

std::filesystem::path folderOfDropped(const std::filesystem::path& dropped) {
  std::error_code fault;
  if (!std::filesystem::is_regular_file(dropped, fault)) return dropped;
  const bool romFile = std::any_of(kRomFiles.begin(), kRomFiles.end(), [&](const RomFile& file) {
    return dropped.filename() == file.name;
  });
  return romFile ? dropped.parent_path() : dropped;
}

QVariant storedFolder(const std::filesystem::path& folder) {
  const QByteArray bytes = bytesOf(folder);
  const QString text = QFile::decodeName(bytes);
  // The byte E9 alone decodes to U+FFFD, which encodes as EF BF BD: the two differ, so the bytes
  // are stored.
  if (QFile::encodeName(text) == bytes) return text;
  return bytes;
}

std::optional<std::filesystem::path> folderFromStored(const QVariant& value) {
  QByteArray bytes;
  if (value.typeId() == QMetaType::QByteArray) {
    bytes = value.toByteArray();
  } else if (value.typeId() == QMetaType::QString) {
    bytes = QFile::encodeName(value.toString());
  } else {
    return std::nullopt;
  }
  if (bytes.isEmpty() || bytes.contains('\0')) return std::nullopt;
  return pathOf(bytes);
}

void putFirst(std::vector<std::filesystem::path>& recent, const std::filesystem::path& folder) {
  // folder must not refer to an element of recent, because the erase moves elements about before
  // folder is inserted.
  std::erase(recent, folder);
  recent.insert(recent.begin(), folder);
  if (recent.size() > kRecentFolders) recent.resize(kRecentFolders);
}

}  // namespace vorlix
