/*
 * Reads the INI file into a checked Remembered and writes changes back through QSettings. When the
 * file as a whole can't be read, read() clears writable, which stops each later write(); a single
 * bad entry goes through warnBadEntry and leaves its default in place. The save functions turn
 * values into forms that read() accepts and hand them to write(). read() has to run before the
 * first save, since only it finds out that the file is unreadable.
 */
#include "Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "RomFolders.h"
#include "UserFolders.h"

namespace vorlix {

namespace {

constexpr QSize kLargestWindow(32767, 32767);  // what the window system can make

QString fromView(std::string_view text) {
  // A string_view need not end in a NUL, so its length is passed along.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A value as the file spells it, for a warning.
QString spelt(const QVariant& value) {
  if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
    QStringList parts;
    for (const QVariant& part : value.toList()) parts << part.toString();
    return parts.join(QStringLiteral(", "));
  }
  // QVariant has no text form for a QRect, so toString would leave the warning without the value.
  if (value.typeId() == QMetaType::QRect) {
    const QRect rect = value.toRect();
    return QStringLiteral("@Rect(%1 %2 %3 %4)")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
  }
  return value.toString();
}

std::optional<bool> switchValue(const QVariant& value) {
  // Entries of an INI file normally arrive as strings; lists and other kinds are refused here
  // before toString could make something of them.
  if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Bool) return {};
  const QString text = value.toString().trimmed().toLower();
  if (text == QLatin1String("true")) return true;
  if (text == QLatin1String("false")) return false;
  return {};
}

std::optional<int> rangeValue(const Range& range, const QVariant& value) {
  if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Int) return {};
  bool whole = false;
  // whole stays false for empty text, "1.5" and numbers too large for an int, so none of these
  // passes as 0.
  const int number = value.toString().trimmed().toInt(&whole);
  if (!whole || !range.holds(number)) return {};
  return number;
}

QString boolText(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

QString Settings::userFile() {
  const UserFolder config = userConfigFolder();
  // An empty name gives a Settings whose enabled() is false: it neither reads nor writes.
  if (config.folder.empty()) return {};
  return QFile::decodeName(
      QByteArray::fromStdString((config.folder / "vorlix" / "vorlix.ini").string()));
}

QString Settings::keyOf(std::string_view choiceKey) {
  return QStringLiteral("options/") + fromView(choiceKey);
}

void Settings::warnBadEntry(const QString& key, const QString& why, const QString& instead) const {
  // Each fault is printed, but its key is listed once, however many entries of a list are bad.
  if (!badKeys.contains(key)) badKeys << key;
  warn(QStringLiteral("%1: %2: %3; %4.").arg(path, key, why, instead));
}

void Settings::warn(const QString& text) const {
  std::fprintf(stderr, "vorlix: %s\n", text.toLocal8Bit().constData());
  std::fflush(stderr);
}

Remembered Settings::read() {
  Remembered got;
  if (!enabled()) return got;
  const QFileInfo info(path);
  if (!info.exists()) return got;

  auto unreadable = [&](const QString& fault) {
    writable = false;  // writing it over would lose what it holds
    warn(QStringLiteral("the settings in %1 could not be read (%2): the defaults are used, and "
                        "nothing is saved there in this run.")
             .arg(path, fault));
    // No entry has been taken over at this point, so got still holds the defaults.
    return got;
  };
  // Looked at before anything opens it: opening a FIFO would wait for a writer.
  if (!info.isFile()) return unreadable(QStringLiteral("not a regular file"));
  QFile file(path);
  // Opened only to learn whether it can be read and, if not, the system's reason; QSettings would
  // say no more than that access failed.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    return unreadable(file.errorString());
  }
  QSettings store(path, QSettings::IniFormat);
  store.allKeys();  // the file is read at the first question
  if (store.status() == QSettings::FormatError) {
    return unreadable(QStringLiteral("not in INI form"));
  }
  if (store.status() == QSettings::AccessError) return unreadable(QStringLiteral("access denied"));

  auto bad = [this](const QString& key, const QString& why, const QString& instead) {
    warnBadEntry(key, why, instead);
  };
  // Runs once for each choice with the member of Options it belongs to. The member's type decides
  // the branch: a bool is read as a switch, anything else as a range. A missing key leaves the
  // default already in got.choices.
  forEachChoiceMember([&](const auto& choice, auto member) {
    const QString key = keyOf(choice.key);
    if (!store.contains(key)) return;
    const QVariant value = store.value(key);
    auto& target = got.choices.*member;
    if constexpr (std::is_same_v<std::decay_t<decltype(target)>, bool>) {
      if (const std::optional<bool> on = switchValue(value)) {
        target = *on;
      } else {
        bad(key,
            QStringLiteral("%1 must be true or false, not '%2'")
                .arg(fromView(choice.words), spelt(value)),
            QStringLiteral("the default, %1, is used").arg(boolText(choice.byDefault)));
      }
    } else {
      if (const std::optional<int> number = rangeValue(choice, value)) {
        target = *number;
      } else {
        QString refusal = QString::fromStdString(choice.refusal(spelt(value).toStdString()));
        refusal.chop(1);  // its full stop
        bad(key, refusal, QStringLiteral("the default, %1, is used").arg(choice.byDefault));
      }
    }
  });

  if (store.contains(QLatin1String(kWindowKey))) {
    const QVariant value = store.value(QLatin1String(kWindowKey));
    const QRect rect = value.toRect();
    // toRect gives an empty rectangle for a value of another kind, so the type is checked as well
    // as the size. A width of 32767 passes and 32768 does not; the place, x and y, is not checked
    // here.
    if (value.typeId() == QMetaType::QRect && rect.width() > 0 && rect.height() > 0 &&
        rect.width() <= kLargestWindow.width() && rect.height() <= kLargestWindow.height()) {
      got.window = rect;
    } else {
      bad(QLatin1String(kWindowKey),
          QStringLiteral("not a size and place, @Rect(x y width height), but '%1'")
              .arg(spelt(value)),
          QStringLiteral("the window opens where it would without it"));
    }
  }
  if (store.contains(QLatin1String(kMaximisedKey))) {
    const QVariant value = store.value(QLatin1String(kMaximisedKey));
    if (const std::optional<bool> on = switchValue(value)) {
      got.maximised = *on;
    } else {
      bad(QLatin1String(kMaximisedKey),
          QStringLiteral("must be true or false, not '%1'").arg(spelt(value)),
          QStringLiteral("the default, false, is used"));
    }
  }

  // A folder kept by hand must be a name the file system can take, and absolute: a relative
  // one would mean another folder from every working folder.
  auto folderOf = [](const QVariant& value) -> std::optional<std::filesystem::path> {
    std::optional<std::filesystem::path> folder = folderFromStored(value);
    if (!folder || !folder->is_absolute()) return std::nullopt;
    // "/roms/a/../b" becomes "/roms/b", so two spellings of one folder are found as repeats below.
    // Only the text is worked on: the folder need not exist, and links are not followed.
    return folder->lexically_normal();
  };
  if (store.contains(QLatin1String(kLastFolderKey))) {
    const QVariant value = store.value(QLatin1String(kLastFolderKey));
    if (const auto folder = folderOf(value)) {
      got.lastFolder = *folder;
    } else {
      bad(QLatin1String(kLastFolderKey),
          QStringLiteral("not the absolute name of a folder, '%1'").arg(spelt(value)),
          QStringLiteral("it is not used"));
    }
  }
  if (store.contains(QLatin1String(kRecentFoldersKey))) {
    const QVariant value = store.value(QLatin1String(kRecentFoldersKey));
    const bool list =
        value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList;
    // A single folder stands in the file as a plain value, not a list, and is treated here as a
    // list of one.
    const QVariantList entries = list ? value.toList() : QVariantList{value};
    // Repeats are looked for among the kept ones only, at most kRecentFolders of them: a
    // hand-edited list of thousands is read in one pass.
    std::size_t beyond = 0;
    for (const QVariant& entry : entries) {
      const auto folder = folderOf(entry);
      if (!folder) {
        bad(QLatin1String(kRecentFoldersKey),
            QStringLiteral("not the absolute name of a folder, '%1'").arg(spelt(entry)),
            QStringLiteral("that entry is left out"));
      } else if (std::find(got.recentFolders.begin(), got.recentFolders.end(), *folder) ==
                 got.recentFolders.end()) {
        if (got.recentFolders.size() < kRecentFolders) {
          got.recentFolders.push_back(*folder);
        } else {
          // With ten different folders in the file, eight are kept and beyond ends at 2, so the
          // warning says 10 folders, more than 8. A repeat of a folder that was not kept is
          // counted again.
          ++beyond;
        }
      }
    }
    if (beyond > 0) {
      bad(QLatin1String(kRecentFoldersKey),
          QStringLiteral("%1 folders, more than %2")
              .arg(got.recentFolders.size() + beyond)
              .arg(kRecentFolders),
          QStringLiteral("the first %1 are used").arg(kRecentFolders));
    }
  }

  // Inside the group, childKeys gives names without "controls/", which is the form Remembered
  // holds; the warning below has to put the group back in front.
  store.beginGroup(QLatin1String(kControlsGroup));
  for (const QString& control : store.childKeys()) {
    const QVariant value = store.value(control);
    // An unquoted comma in a hand-edited entry makes QSettings return a list, which is refused
    // here. Text written by saveControl is quoted where needed and comes back as one string.
    if (value.typeId() == QMetaType::QString) {
      got.controls.emplace_back(control.toStdString(), value.toString());
    } else {
      bad(QStringLiteral("%1/%2").arg(QLatin1String(kControlsGroup), control),
          QStringLiteral("not a list of inputs, '%1'").arg(spelt(value)),
          QStringLiteral("that control's default is used"));
    }
  }
  store.endGroup();
  return got;
}

void Settings::write(const std::vector<std::pair<QString, QVariant>>& entries) {
  if (!enabled()) return;
  if (!writable) {
    // unsavedSaid is shared by all three ways a save can fail, so the player gets one warning and
    // not one for each change. Only remove() clears it.
    if (!unsavedSaid) {
      warn(QStringLiteral("the change is not saved: %1 could not be read when Vorlix started, "
                          "and saving would write over it.")
               .arg(path));
    }
    unsavedSaid = true;
    return;
  }
  // Qt saves the file whole through a temporary file and a rename, and follows a link to a
  // regular file; anything else that has taken the name since the start (a FIFO, a device, a
  // folder) is left as it is.
  const QFileInfo target(path);
  if (target.exists() && !target.isFile()) {
    if (!unsavedSaid) {
      warn(QStringLiteral("the settings are not saved: %1 is not a regular file.").arg(path));
    }
    unsavedSaid = true;
    return;
  }
  // The store is opened afresh for each call and only the given keys are touched, so other entries
  // in the file stay.
  QSettings store(path, QSettings::IniFormat);
  for (const auto& [key, value] : entries) {
    // An invalid QVariant is the sign to take the key out; saveFolders uses it for an empty last
    // folder and an empty recent list.
    if (value.isValid()) {
      store.setValue(key, value);
    } else {
      store.remove(key);
    }
  }
  // Forces the write now, so that status() below tells how it went; otherwise the destructor would
  // write after the check.
  store.sync();
  if (store.status() != QSettings::NoError && !unsavedSaid) {
    unsavedSaid = true;
    warn(QStringLiteral("the settings could not be saved in %1.").arg(path));
  }
}

void Settings::save(const Switch& choice, bool value) {
  // Written as the word that switchValue looks for, "true" or "false".
  write({{keyOf(choice.key), boolText(value)}});
}

void Settings::save(const Range& choice, int value) {
  write({{keyOf(choice.key), value}});
}

void Settings::saveWindow(const QRect& normal, bool maximised) {
  // Both entries go in one call, so the file is saved once and the two stay together.
  write({{QLatin1String(kWindowKey), normal}, {QLatin1String(kMaximisedKey), boolText(maximised)}});
}

void Settings::saveFolders(const std::filesystem::path& last,
                           const std::vector<std::filesystem::path>& recent) {
  QVariantList folders;
  // Each element is text or a byte array, depending on the folder's name, which is why read()
  // accepts both a string list and a variant list.
  for (const std::filesystem::path& folder : recent) folders << storedFolder(folder);
  // One folder is written as a plain value: as a list of one, it would be a binary blob.
  const QVariant recentValue = folders.isEmpty()     ? QVariant()
                               : folders.size() == 1 ? folders.front()
                                                     : QVariant(folders);
  write({{QLatin1String(kLastFolderKey), last.empty() ? QVariant() : storedFolder(last)},
         {QLatin1String(kRecentFoldersKey), recentValue}});
}

void Settings::saveControl(const std::string& control, const QString& text) {
  // The control "fire" is stored under "controls/fire", where read() finds it through the group.
  write(
      {{QStringLiteral("%1/%2").arg(QLatin1String(kControlsGroup), QString::fromStdString(control)),
        text}});
}

void Settings::remove() {
  if (!enabled() || !QFileInfo::exists(path)) return;
  if (QFile::remove(path)) {
    // With the unreadable file gone there is nothing left to lose, so saving is allowed again. If
    // removal fails, both flags stay as they were and an unreadable file remains protected.
    writable = true;  // the player chose to start afresh
    unsavedSaid = false;
  } else {
    warn(QStringLiteral("the settings file %1 could not be removed.").arg(path));
  }
}

}  // namespace vorlix
