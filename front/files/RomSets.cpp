/*
 * Keeps the running, last opened and recent folders in step with the sets that load. startUp tries
 * the given folder first and may fall back to the last one, but records only what runs. A later
 * switch takes two steps: load fills a separate machine and changes nothing here, then opened
 * records the report once that set has taken over.
 */
#include "RomSets.h"

#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <system_error>

namespace vorlix {

namespace {

// Whether folder holds none of the six ROM files: there is no set there at all.
bool holdsNoRomFile(const std::filesystem::path& folder) {
  return std::none_of(kRomFiles.begin(), kRomFiles.end(), [&](const RomFile& file) {
    std::error_code fault;
    return std::filesystem::exists(folder / file.name, fault);
  });
}

}  // namespace

void RomSets::restore(std::filesystem::path lastOpened,
                      std::vector<std::filesystem::path> recentFolders) {
  last = std::move(lastOpened);
  recent = std::move(recentFolders);
}

void RomSets::forget() {
  last.clear();
  recent.clear();
}

RomSets::Started RomSets::startUp(Machine& machine, const std::filesystem::path& folder,
                                  bool folderGiven, const WaitCursor& cursor) {
  Started started{machine.initMachine(folder, cursor)};
  // One ROM file present is enough to rule out the fallback: an incomplete set is reported as such
  // rather than hidden behind another one.
  if (!started.report.ok() && !folderGiven && !last.empty() && holdsNoRomFile(folder)) {
    StartupReport fallback = machine.initMachine(last, cursor);
    if (fallback.ok()) {
      std::fprintf(stderr,
                   "vorlix: no ROM files in the current folder; the last ROM folder opened "
                   "starts instead: %s\n",
                   fallback.folder.c_str());
      std::fflush(stderr);
      // The report is moved only after its folder has been printed.
      started = {std::move(fallback), true};
    }  // else the faults shown are the working folder's
  }
  if (started.report.ok()) running = started.report.folder;
  return started;
}

StartupReport RomSets::load(Machine& fresh, const std::filesystem::path& folder,
                            const WaitCursor& cursor) {
  return fresh.initMachine(folder, cursor);
}

void RomSets::opened(const StartupReport& report) {
  // Unlike startUp, which sets running alone, this also changes last and recent.
  running = report.folder;
  last = report.folder;
  putFirst(recent, report.folder);
}

std::optional<std::filesystem::path> RomSets::dropped(const QMimeData* data) {
  if (data == nullptr) return std::nullopt;
  for (const QUrl& url : data->urls()) {
    // The shown name is resolved to the real entry first, since folderOfDropped looks at the disk
    // to tell a file from a folder.
    if (url.isLocalFile()) return folderOfDropped(folderFromShown(folderFromUrl(url)));
  }
  return std::nullopt;
}

}  // namespace vorlix
