// Whole files as bytes, for saved states and movies (Files.cpp): read only from a regular file and
// up to a size limit, written so that a failed write leaves an earlier file as it was.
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

// Writes a temporary file beside file and renames it over file once it is complete.
[[nodiscard]] std::optional<std::string> writeFileBytes(const std::filesystem::path& file,
                                                        std::span<const std::uint8_t> bytes);

}  // namespace vorlix
