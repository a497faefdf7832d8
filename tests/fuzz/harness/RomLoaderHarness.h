// Start-up from a ROM folder whose six entries are each a file of some length or a faulty entry,
// checked against what start-up must make of it: the faults it reports (every faulty file, in
// loading order, with what was expected and found), the folder named in the message, the machine
// ready exactly when all six load, and then the same memory and tiles as start-up from the same
// bytes in memory. Shared by the fuzz target and the tests of faulty folders.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "RomFolder.h"

namespace vorlix::fuzz {

using test::Entry;
using test::RomFolder;

struct FolderCase {
  std::array<Entry, 6> kinds{};                       // in the order of kRomFiles
  std::array<std::vector<std::uint8_t>, 6> contents;  // bytes of the entries that hold any
};

FolderCase decodeFolderCase(std::span<const std::uint8_t> data);

// Lays the case out in folder, runs start-up from it and checks the outcome; returns a
// description of the first broken check, or nothing.
std::optional<std::string> runFolderCase(RomFolder& folder, const FolderCase& folderCase);

// The fuzz input form: one folder per process, laid out afresh for every input.
std::optional<std::string> runRomLoaderInput(std::span<const std::uint8_t> data);

}  // namespace vorlix::fuzz
