// ROM folders as the window handles them: a folder's name is the file system's bytes from the
// command line, a dialog or a drop to the loads and the settings file, and shows with replacement
// characters only on screen; the folders opened from the window, most recent first.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>
#include <filesystem>
#include <optional>
#include <vector>

namespace vorlix {

// --- Names (RomFolders.cpp) ----------------------------------------------------------------------
// How the window shows a folder: bytes that are not UTF-8 become replacement characters.
QString shownName(const std::filesystem::path& folder);
// The folder a local URL names, from its percent-encoded bytes, so that a name that is not UTF-8
// arrives as it is on disk. Where such a name reached the URL already shown (a dialog that works
// with shown names), see folderFromShown. Empty for a URL that is not a local file.
std::filesystem::path folderFromUrl(const QUrl& url);
// A name as it was shown back to the folder it names: each part that names no entry but shows
// replacement characters is matched against its parent's entries as they show; the one entry
// that shows the same is taken. Without exactly one, the part stays as it was (and the folder
// is then reported as not there).
std::filesystem::path folderFromShown(const std::filesystem::path& shown);
// What a drop opens: a folder itself; one of the six ROM files, the folder that holds it; any
// other path as it is (the start-up checks then say what is wrong with it).
std::filesystem::path folderOfDropped(const std::filesystem::path& dropped);

// --- In the settings file (RomFolders.cpp) -----------------------------------------------------
// Text where the name is UTF-8 (readable and editable by hand), else its bytes.
QVariant storedFolder(const std::filesystem::path& folder);
// Text or bytes back to a folder; nothing for a value of another kind or an empty name.
std::optional<std::filesystem::path> folderFromStored(const QVariant& value);

// --- Recent folders ------------------------------------------------------------------------------
inline constexpr std::size_t kRecentFolders = 8;  // the most the submenu lists
// folder to the front of recent, any earlier mention of it taken out, the oldest beyond
// kRecentFolders dropped.
void putFirst(std::vector<std::filesystem::path>& recent, const std::filesystem::path& folder);

}  // namespace vorlix
