// The faulty-folder helper: a temporary ROM folder whose six entries can each be made a file of
// any length or one of the ways a ROM file goes wrong: missing, a directory, a FIFO, a link to a
// device, a dangling link. Link targets live in a sibling folder, so the ROM folder itself holds
// only the six names and whatever decoys a test adds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "vorlix.h"

namespace vorlix::test {

enum class Entry : std::uint8_t {
  file,             // a regular file holding the content
  linkToFile,       // a link to such a file
  linkToLarge,      // a link to a 1 GiB sparse file that starts with the content
  missing,          // nothing of that name
  directory,        // an empty directory in its place
  fifo,             // a named pipe that nobody writes: opening or reading it would block
  linkToDevice,     // a link to /dev/zero: reading it would never end
  linkToDirectory,  // a link to a directory
  danglingLink,     // a link to nothing
  linkLoop,         // a link to itself
  count
};

const char* entryName(Entry kind);

class RomFolder {
 public:
  RomFolder();  // makes a fresh pair of folders in a TempFolder
  RomFolder(const RomFolder&) = delete;
  RomFolder& operator=(const RomFolder&) = delete;

  const std::filesystem::path& folder() const { return roms; }
  const std::filesystem::path& targetFolder() const { return targets; }  // where links point

  // Replaces whatever is at folder() / name by an entry of the given kind; content is used by
  // the kinds that hold bytes.
  void make(const std::string& name, Entry kind, std::span<const std::uint8_t> content = {});
  void remove(const std::string& name);

  // What start-up should report for such an entry of the ROM file, e.g. "not found" or
  // "1000 bytes, 4096 expected"; empty when the file loads. For linkLoop only the start of the
  // text is fixed (the rest is the system's wording of the error).
  static std::string expectedFault(Entry kind, std::size_t contentSize, const RomFile& file);

 private:
  TempFolder root;                // holds both folders
  std::filesystem::path roms;     // the ROM folder
  std::filesystem::path targets;  // what links point at
};

// The first bytes of content that a ROM file of that range loads, zero-padded as a link to the
// large file would give them.
std::vector<std::uint8_t> loadedBytes(Entry kind, std::span<const std::uint8_t> content,
                                      const RomFile& file);

}  // namespace vorlix::test
