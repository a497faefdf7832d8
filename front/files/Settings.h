// The player's settings between runs: an INI file read once at start-up and written one entry at
// a time, only when the player changes that entry. A file that is missing is the defaults; one
// that cannot be read is the defaults and is never written over in that run; a bad value is
// warned about on standard error, naming its key, and only that key takes its default. Entries
// this program does not know, and bad ones it leaves alone, stay in the file as they were.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Choices.h"

namespace vorlix {

// What the file gave, every value checked.
struct Remembered {
  Options choices;                   // the defaults where the file has no entry or a bad one
  std::optional<QRect> window;       // the window's size and place when neither maximised nor full
  bool maximised = false;            // the window filled the desktop
  std::filesystem::path lastFolder;  // the last ROM folder opened; empty: none
  std::vector<std::filesystem::path> recentFolders;  // most recent first, kRecentFolders at most
  // The control bindings' text forms as the file holds them, by the control's key ("fire");
  // the bindings read and check them.
  std::vector<std::pair<std::string, QString>> controls;
};

class Settings {
 public:
  // A store that reads nothing and writes nothing (--no-settings, and every window made without
  // a store of its own).
  Settings() = default;
  // A store in file, which need not exist yet.
  explicit Settings(QString file) : path(std::move(file)) {}
  // The user's file: vorlix/vorlix.ini in the configuration folder (~/.config, or
  // $XDG_CONFIG_HOME). Needs the application object.
  static QString userFile();

  bool enabled() const { return !path.isEmpty(); }
  const QString& fileName() const { return path; }

  // --- Reading (Settings.cpp) --------------------------------------------------------------------
  // Everything the file holds, checked; each fault is warned about on standard error.
  Remembered read();

  // --- Writing (Settings.cpp): each call writes its entry to the file at once ------------------
  void save(const Switch& choice, bool value);
  void save(const Range& choice, int value);
  void saveWindow(const QRect& normal, bool maximised);
  void saveFolders(const std::filesystem::path& last,
                   const std::vector<std::filesystem::path>& recent);
  void saveControl(const std::string& control, const QString& text);
  // Reset settings: the file is removed; a later change starts a new one.
  void remove();

  // A bad entry on standard error: the file, its key, what is wrong and what is used instead
  // ("options/zoom: the zoom must be ...; the default, 1, is used.").
  void warnBadEntry(const QString& key, const QString& why, const QString& instead) const;
  // The keys of the bad entries warned about so far, each once, in the order found.
  const QStringList& badEntries() const { return badKeys; }

  // Where a setting's entry sits in the file.
  static QString keyOf(std::string_view choiceKey);  // "options/zoom"
  static constexpr const char* kWindowKey = "window/geometry";
  static constexpr const char* kMaximisedKey = "window/maximised";
  static constexpr const char* kLastFolderKey = "folders/last";
  static constexpr const char* kRecentFoldersKey = "folders/recent";
  static constexpr const char* kControlsGroup = "controls";

 private:
  void write(const std::vector<std::pair<QString, QVariant>>& entries);
  void warn(const QString& text) const;

  QString path;                 // empty: no store
  bool writable = true;         // false once the file could not be read: it is never written over
  bool unsavedSaid = false;     // the first change that could not be saved has been warned about
  mutable QStringList badKeys;  // what warnBadEntry named, for the window's note
};

}  // namespace vorlix
