#include "TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace vorlix::test {

namespace fs = std::filesystem;

fs::path TempFolder::root() {
  const fs::path folder = VORLIX_TEMP_ROOT;
  fs::create_directories(folder);
  return folder;
}

TempFolder::TempFolder(std::string_view label) {
  std::string pattern = (root() / (std::string(label) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path = pattern;
  // mkdtemp makes it private; tests that drop privileges to check file permissions look inside.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

TempFolder::~TempFolder() {
  std::error_code error;
  // Fixtures may have taken permissions away; give them back so that removal succeeds. Links are
  // left alone: what they point at (a device, say) is not ours.
  for (const auto& entry : fs::recursive_directory_iterator(path, error)) {
    if (entry.is_symlink(error)) continue;
    fs::permissions(entry.path(), fs::perms::owner_all,
                    fs::perm_options::add | fs::perm_options::nofollow, error);
  }
  fs::remove_all(path, error);
}

}  // namespace vorlix::test
