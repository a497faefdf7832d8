// Where the user's files go (UserFolders.cpp), from the environment as the XDG base directory
// rules say: $XDG_CONFIG_HOME and $XDG_DATA_HOME when they are absolute paths (a relative one is
// ignored), else .config and .local/share under the home folder. Without a usable home folder
// (HOME unset, empty or relative) there is none: Qt's own answer would then be the root of the
// file system, where nothing of the player's belongs. No Qt here.
#pragma once

#include <filesystem>
#include <string>

namespace vorlix {

struct UserFolder {
  std::filesystem::path folder;  // empty when there is none
  std::string why;               // then why not, to be said to the player
};

// The environment's value of a variable, or nullptr; std::getenv by default.
using EnvironmentLookup = const char* (*)(const char* name);

UserFolder userConfigFolder(EnvironmentLookup lookup = nullptr);
UserFolder userDataFolder(EnvironmentLookup lookup = nullptr);
UserFolder userHomeFolder(EnvironmentLookup lookup = nullptr);

}  // namespace vorlix
