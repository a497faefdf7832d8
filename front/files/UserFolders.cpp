/*
 * Finds the user's folders from environment variables, through a lookup the caller may replace,
 * and hands back either an absolute path or the reason there is none.
 */
#include "UserFolders.h"

#include <cstdlib>

namespace vorlix {

namespace {

const char* fromProcess(const char* name) {
  return std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read on the one thread
}

std::filesystem::path absoluteValue(EnvironmentLookup lookup, const char* name) {
  const char* value = (lookup != nullptr ? lookup : fromProcess)(name);
  if (value == nullptr || *value == '\0') return {};
  std::filesystem::path path(value);
  return path.is_absolute() ? path : std::filesystem::path();
}

UserFolder underHome(EnvironmentLookup lookup, const char* variable,
                     const std::filesystem::path& fallback) {
  // With XDG_DATA_HOME=/data the answer is /data; with a relative "data" it falls through to HOME,
  // so /home/me gives /home/me/.local/share.
  if (std::filesystem::path set = absoluteValue(lookup, variable); !set.empty()) {
    return {set, {}};
  }
  UserFolder home = userHomeFolder(lookup);
  // Appending to an empty path would leave a relative folder that looks usable; skipping it passes
  // the home folder's reason on unchanged.
  if (!home.folder.empty()) home.folder /= fallback;
  return home;
}

}  // namespace

UserFolder userHomeFolder(EnvironmentLookup lookup) {
  // Read directly, not through absoluteValue, which would merge unset, empty and relative into one
  // empty path and lose the reason.
  const char* home = (lookup != nullptr ? lookup : fromProcess)("HOME");
  if (home == nullptr) return {{}, "no home folder is set (HOME)"};
  if (*home == '\0') return {{}, "the home folder is set empty (HOME)"};
  std::filesystem::path path(home);
  if (!path.is_absolute()) {
    return {{}, "the home folder is not an absolute path (HOME=" + std::string(home) + ")"};
  }
  return {path, {}};
}

UserFolder userConfigFolder(EnvironmentLookup lookup) {
  return underHome(lookup, "XDG_CONFIG_HOME", ".config");
}

UserFolder userDataFolder(EnvironmentLookup lookup) {
  return underHome(lookup, "XDG_DATA_HOME", std::filesystem::path(".local") / "share");
}

}  // namespace vorlix
