// A fresh, empty folder for file fixtures, removed with everything in it. Every one lives under
// the build folder's tmp/ (root()), which the test and fuzz scripts clear at the start of a run,
// so that a process killed mid-test leaves nothing behind elsewhere.
#pragma once

#include <filesystem>
#include <string_view>

namespace vorlix::test {

class TempFolder {
 public:
  // <root>/<label>-XXXXXX, made with a unique suffix.
  explicit TempFolder(std::string_view label = "folder");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder all temporary folders are made in; created when missing.
  static std::filesystem::path root();

  std::filesystem::path path;
};

}  // namespace vorlix::test
