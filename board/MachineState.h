// A machine's state, everything that decides what the board does next, written field by field as
// tagged sections (MachineState.cpp): as plain sections for the rewind ring and the hash that
// movies check, and as a state file (header, zstd-compressed sections, a thumbnail). A state that
// is refused leaves the machine exactly as it was. docs/saved-files.md describes the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vorlix.h"

namespace vorlix {

// --- Sections ------------------------------------------------------------------------------------

inline constexpr std::uint16_t kStateFormat = 1;        // the format this build writes
inline constexpr std::uint16_t kOldestStateFormat = 1;  // the oldest format it still reads

// The keyState entries the board reads, each once: one per cabinet control.
inline constexpr std::size_t kCabinetCodes = kCabinetControls.size();

// Each section is a 4-letter tag, its length (32 bits) and its bytes; all numbers little-endian.
inline constexpr std::size_t kSectionHead = 8;
inline constexpr std::size_t kCpuSection = 25;                                    // "CPU "
inline constexpr std::size_t kMemorySection = m6502::kMemorySize;                 // "MEMO"
inline constexpr std::size_t kRandomSection = 8 * MersenneTwister64::kWords + 2;  // "RAND"
inline constexpr std::size_t kFramesSection = 9;                                  // "FRAM"
inline constexpr std::size_t kKeysSection = 2 * kCabinetCodes;                    // "KEYS"
inline constexpr std::size_t kPlanesSection = sizeof(Board::frameBuffer);         // "VIDE"
inline constexpr std::size_t kRenderSection = 1 + kSpriteTableEnd - kPlayfield;   // "REND"
inline constexpr std::size_t kRawStateSize = 7 * kSectionHead + kCpuSection + kMemorySection +
                                             kRandomSection + kFramesSection + kKeysSection +
                                             kPlanesSection + kRenderSection;

// Writes the machine's sections into out, allocating nothing.
void writeRawState(const Machine& machine, std::span<std::uint8_t, kRawStateSize> out);
// Restores a machine from sections of the given state format: in any order, every one of
// writeRawState's that the format has present once, others skipped; a section newer than the
// format gets its default (MachineState.cpp, defaultSection). The machine must be started; its
// ROM set is not checked here. On a fault the machine is untouched and the fault says why.
// Allocates nothing.
[[nodiscard]] std::optional<std::string> readRawState(Machine& machine,
                                                      std::span<const std::uint8_t> sections,
                                                      std::uint16_t format = kStateFormat);
// The hash that movies of format 1 check (FNV-1a, 64 bits, of the sections as format 1 wrote
// them): every section but the held keys, which the movie's own lines give. Allocates nothing.
std::uint64_t stateHash(const Machine& machine);
// The hash that movies of format 2 on check (XXH3, 64 bits): a fixed list of what decides the
// game's future (the processor's fields, memory, the generator, the frame counter and frame
// skip), not the state's layout, so that a state that grows keeps the movies. Allocates nothing.
std::uint64_t futureHash(const Machine& machine);

// --- State files ---------------------------------------------------------------------------------

inline constexpr std::size_t kMaxStateFile = 4 << 20;  // larger files are refused unread
// A file's sections before compression: the machine's and the thumbnail's ("PICT").
inline constexpr std::size_t kStateFileSections =
    kRawStateSize + kSectionHead + 4 + 3 * kScreenWidth * kScreenHeight;

// Plane 1 in the palette's colours, row by row (kScreenWidth x kScreenHeight).
std::vector<std::uint32_t> thumbnail(const Board& board);

std::vector<std::uint8_t> saveState(const Machine& machine);
// The file around given sections: header, compression and checksum (saveState's, and tests').
std::vector<std::uint8_t> stateFile(std::uint64_t romSetHash,
                                    std::span<const std::uint8_t> sections);
// Refuses a file of another ROM set, of a newer format, damaged or truncated, with the reason;
// then the machine is untouched. After a load the surface still shows the old picture: redraw it
// with board.redrawSurface.
[[nodiscard]] std::optional<std::string> loadState(Machine& machine,
                                                   std::span<const std::uint8_t> file);

// What a state file says of itself, read without a machine.
struct StateInfo {
  std::uint16_t format = 0;
  std::string program;  // the version of the build that wrote it
  std::uint64_t romSetHash = 0;
  std::int64_t frameCount = 0;
  std::vector<std::uint32_t> thumbnail;  // as thumbnail() gives it
};
struct StateInfoRead {
  std::optional<std::string> fault;
  StateInfo info;
};
StateInfoRead readStateInfo(std::span<const std::uint8_t> file);

[[nodiscard]] std::optional<std::string> saveStateFile(const Machine& machine,
                                                       const std::filesystem::path& file);
[[nodiscard]] std::optional<std::string> loadStateFile(Machine& machine,
                                                       const std::filesystem::path& file);

}  // namespace vorlix
