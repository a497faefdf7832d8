// The board's address space by region, for the debugger's memory view: each address of the
// processor's 64 KB named after what the board makes of it, from the addresses of BoardMap.h. No
// window type is known here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "BoardMap.h"
#include "CpuState.h"

namespace vorlix {

struct MemoryRegion {
  std::int32_t first;  // both ends included
  std::int32_t last;
  std::string_view name;
};

inline constexpr std::int32_t kAddressSpace = 0x10000;  // what the processor's addresses reach

// In address order, one after the other, covering 0x0000 to 0xFFFF.
// clang-format off
inline constexpr std::array<MemoryRegion, 29> kMemoryRegions{{
    {0x0000, 0x00FF, "zero page"},
    {0x0100, 0x01FF, "stack"},
    {0x0200, kRandomA - 1, "RAM"},
    {kRandomA, kRandomALast, "random block A (reads give fresh bytes)"},
    {kRandomALast + 1, kRandomB - 1, "RAM"},
    {kRandomB, kRandomBLast, "random block B (reads give fresh bytes)"},
    {kRandomBLast + 1, kPlayfield - 1, "RAM"},
    {kPlayfield, kPlayfieldEnd - 1, "playfield: 30 columns of 32 tile codes"},
    {kSpriteCode, kSpriteP - 1, "sprite table: code bytes"},
    {kSpriteP, kSpriteQ - 1, "sprite table: horizontal bytes"},
    {kSpriteQ, kSpriteTableEnd - 1, "sprite table: vertical bytes"},
    {kSpriteTableEnd, kPortIn0 - 1, "RAM"},
    {kPortIn0, kPortIn0, "input port: start 1, fire, frame signal"},
    {kPortIn1, kPortIn1, "input port: start 2, fire"},
    {kPortIn1 + 1, kPortStick - 1, "RAM"},
    {kPortStick, kPortStick, "input port: stick, start 3"},
    {kPortStick2, kPortStick2, "input port: stick"},
    {kPortStick2 + 1, kClearCountWrite - 1, "RAM"},
    {kClearCountWrite, kClearCountWrite, "interrupt counter cleared by a write"},
    {kClearCountWrite + 1, kClearCountRead - 1, "RAM"},
    {kClearCountRead, kClearCountRead, "interrupt counter cleared by a read"},
    {kClearCountRead + 1, kProgramRom - 1, "RAM"},
    {kProgramRom, kResetVector - 1, "program ROM"},
    {kResetVector, kResetVector + 1, "reset vector"},
    {kInterruptVector, kInterruptVector + 1, "interrupt vector"},
    {kMirror, kMirror + kPlayfield - 1, "read mirror of $0000-$0FFF"},
    {kMirror + kPlayfield, kMirror + kPortIn0 - 1, "read mirror of the video memory"},
    {kMirror + kPortIn0, kMirror + kProgramRom - 1, "read mirror of $2000-$3FFF (no ports)"},
    {kMirror + kProgramRom, kAddressSpace - 1, "read mirror of the program ROM"},
}};
// clang-format on

constexpr bool regionsCoverTheSpace() {
  std::int32_t next = 0;
  for (const MemoryRegion& region : kMemoryRegions) {
    if (region.first != next || region.last < region.first) return false;
    next = region.last + 1;
  }
  return next == kAddressSpace;
}
static_assert(regionsCoverTheSpace(), "a gap or an overlap between two memory regions");
static_assert(kInterruptVector == kResetVector + 2 && kInterruptVector + 2 == kMirror);

// The region that holds address (0x0000 to 0xFFFF; others belong to the last).
constexpr const MemoryRegion& regionOf(std::int32_t address) {
  for (const MemoryRegion& region : kMemoryRegions) {
    if (address <= region.last) return region;
  }
  return kMemoryRegions.back();
}

// A byte as a read of the processor finds it stored: the mirror applied, no port composed and
// nothing changed.
inline std::uint8_t storedByte(const m6502::Memory& memory, std::int32_t address) {
  return memory[static_cast<std::size_t>(address >= kMirror ? address & kMirrorMask : address)];
}

}  // namespace vorlix
