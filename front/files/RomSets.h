// Which ROM set the window runs and which it offers next: the running set's folder, the last one
// opened from the window and the recent ones (most recent first), start-up's choice of a folder,
// and a new set loaded into a machine of its own before it may take the running one's place.
// The window keeps the menus, the message boxes and the machine's course around a switch.
#pragma once

#include <QMimeData>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "RomFolders.h"
#include "vorlix.h"

namespace vorlix {

class RomSets {
 public:
  using WaitCursor = std::function<void(bool busy)>;

  // What the settings file held.
  void restore(std::filesystem::path last, std::vector<std::filesystem::path> recentFolders);
  // The defaults: nothing opened before.
  void forget();

  // Start-up's set into machine: folder (the working one unless given); only where that folder
  // holds no ROM file at all, and a folder was opened from the window before, that one instead
  // (fellBack then names it). The running folder is the one that loaded.
  struct Started {
    StartupReport report;
    bool fellBack = false;
  };
  Started startUp(Machine& machine, const std::filesystem::path& folder, bool folderGiven,
                  const WaitCursor& cursor);
  // Another set loaded into fresh, a machine of its own, so that the running one is not touched
  // unless every file loaded.
  static StartupReport load(Machine& fresh, const std::filesystem::path& folder,
                            const WaitCursor& cursor);
  // The set of report now runs: it is the running, the last opened and the most recent folder.
  void opened(const StartupReport& report);
  void clearRecent() { recent.clear(); }

  // Where the folder dialog opens: beside the last set opened, else the running one.
  const std::filesystem::path& dialogStart() const { return last.empty() ? running : last; }
  // The folder that dropped data names: its first local file, or the folder of a ROM file.
  static std::optional<std::filesystem::path> dropped(const QMimeData* data);

  const std::filesystem::path& runningFolder() const { return running; }  // absolute
  const std::filesystem::path& lastFolder() const { return last; }
  const std::vector<std::filesystem::path>& recentFolders() const { return recent; }

 private:
  std::filesystem::path running;              // the running set's folder, absolute
  std::filesystem::path last;                 // the last folder opened from the window
  std::vector<std::filesystem::path> recent;  // most recent first
};

}  // namespace vorlix
