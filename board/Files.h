// Whole files as bytes, for saved states, movies and pictures (Files.cpp): read only from a
// regular file and up to a size limit, written so that a failed write leaves an earlier file as it
// was and nothing else behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorlix {

struct FileRead {
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> fault;  // "not found", "larger than 4194304 bytes", ...
};

FileRead readFileBytes(const std::filesystem::path& file, std::size_t maxBytes);

enum class WriteMode {
  replace,  // an existing regular file of that name is replaced
  newOnly,  // any entry of that name, a link or a file made a moment ago, is left and refused
};

// What writeFileBytes says, in newOnly mode, when the name is taken.
inline constexpr const char* kNameTaken = "already exists";

// Writes a temporary file of a name no one else can take beside file (made afresh, never through
// a link), syncs it, then renames it over file. An existing file that is not a regular one (a
// folder, a FIFO, a device) or that is a symbolic link is refused and left as it is. On a fault
// the temporary file is removed; those that a killed process left in that folder are removed the
// next time it is written.
[[nodiscard]] std::optional<std::string> writeFileBytes(const std::filesystem::path& file,
                                                        std::span<const std::uint8_t> bytes,
                                                        WriteMode mode = WriteMode::replace);

// True for the name of a temporary file of writeFileBytes, and gives its maker's process id.
bool isPartName(const std::string& name, long& pid);

}  // namespace vorlix
